// The preferences record, the set-preferences command, the operation count and
// the start-up service with its first-run greeting.

#include "support/TestHost.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "plugin/VMXPlugIn.h"
#include "prefs/IVMXPrefs.h"
#include "prefs/VMXPersistPrefs.h"
#include "utils/VMXUtils.h"

#include <pagehost/MemoryStream.h>
#include <pagehost/SavedDataFormat.h>
#include <sdk/CmdUtils.h>
#include <sdk/ICommand.h>
#include <sdk/IStartupShutdown.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using pagehost::MemoryStream;
using Bytes = std::vector<std::uint8_t>;

// Compared as the start of the alert text, so the rest of the greeting can change without touching
// the tests.
constexpr const char* kGreetingFirstLine = "Welcome to Melodex";

/** A boss for a record built outside the object model. */
struct LoneBoss : IPMUnknown {
    // The record stands alone, so a request for another interface finds nothing.
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    // Counting references would serve no purpose: the boss is a local variable, declared before
    // the record so that it outlives it, and must not be deleted by a release.
    void AddRef() const override {}
    void Release() const override {}
};

// ReadWrite serves both directions, and the kind of stream passed in decides which. This helper
// saves the record and Read below loads it.
Bytes Written(VMXPersistPrefs& prefs)
{
    MemoryStream out = MemoryStream::ForWriting();
    prefs.ReadWrite(&out, kVMXPersistPrefsImpl);
    return out.Written();
}

void Read(VMXPersistPrefs& prefs, const Bytes& bytes)
{
    MemoryStream in = MemoryStream::ForReading(bytes);
    prefs.ReadWrite(&in, kVMXPersistPrefsImpl);
}

// Fixes the stored layout of 20 bytes, low byte first: a 2-byte version, ReservedA in 2,
// StartCount and SessionOpCount in 4 each, ActiveState and StartActive in 2 each, and ReservedB in
// 4. Changing it would break data already saved.
TEST(PersistPrefs, WritesVersionFiveFieldsAndReservedB)
{
    LoneBoss boss;
    VMXPersistPrefs prefs(&boss);
    EXPECT_EQ(Written(prefs), (Bytes{1, 0, /*ReservedA*/ 1, 0, /*StartCount*/ 0, 0, 0, 0, /*SessionOpCount*/ 0, 0, 0,
                                     0, /*ActiveState*/ 0, 0, /*StartActive*/ 0, 0, /*ReservedB*/ 0, 0, 0, 0}));

    // Each field gets a different pattern or position to expose a swapped order: 0x34, 0x12 reads
    // as 0x1234, and 3, 1, 0, 0 as 3 + 256 = 259.
    const Bytes stored = {1, 0, 0x34, 0x12, 7, 0, 0, 0, 3, 1, 0, 0, 1, 0, 1, 0, 0xEF, 0xBE, 0xAD, 0xDE};
    Read(prefs, stored);
    EXPECT_EQ(prefs.GetReservedA(), 0x1234);
    EXPECT_EQ(prefs.GetStartCount(), 7u);
    EXPECT_EQ(prefs.GetSessionOpCount(), 259u);
    EXPECT_EQ(prefs.GetActiveState(), 1);
    EXPECT_EQ(prefs.GetStartActive(), 1);
    EXPECT_EQ(Written(prefs), stored) << "ReservedB is kept for the stream";
}

TEST(PersistPrefs, NegativeVersionLeavesTheFieldsAndVersionZeroHasNoReservedB)
{
    LoneBoss boss;
    VMXPersistPrefs prefs(&boss);
    // The first two bytes are -1 as a signed 16-bit version. The nines after it must not reach the
    // fields, so the next line still finds the defaults, with ReservedA at 1.
    Read(prefs, {0xFF, 0xFF, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(Written(prefs), (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // ReservedB is set to 5 first, because the 16-byte version 0 record that follows can show that
    // it leaves the value alone only if that value is not the default.
    Read(prefs, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}); // ReservedB 5
    Read(prefs, {0, 0, 2, 0, 4, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0});             // version 0
    EXPECT_EQ(prefs.GetReservedA(), 2);
    EXPECT_EQ(prefs.GetStartCount(), 4u);
    EXPECT_EQ(prefs.GetSessionOpCount(), 6u);
    EXPECT_EQ(prefs.GetActiveState(), 1);
    EXPECT_EQ(prefs.GetStartActive(), 0);
    // Whatever version was read, the record is written back as version 1, with all 20 bytes.
    EXPECT_EQ(Written(prefs), (Bytes{1, 0, 2, 0, 4, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}))
        << "version 0 supplies no ReservedB, which keeps its value";
}

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test.Start());
        // Drops the first-run greeting, so alerts seen later come from the test itself.
        test.host->Headless().ClearAlerts();
        // The start-up's count, saved by the host once idle.
        test.host->Scheduler().Advance(0);
        // The smart pointer takes over the reference the query returns and releases it with the
        // fixture.
        stored.reset(VMXQueryWorkspacePrefs());
        ASSERT_TRUE(stored);
    }

    bool Dirty() { return test.host->Data().HasDirty(); }

    InterfacePtr<ICommand> NewCommand() { return InterfacePtr<ICommand>(VMXUtils::CreateSetPrefsCmd()); }

    // Declared before the stored pointer on purpose: members are destroyed in reverse, so the
    // record is released while the host still exists.
    TestHost test;
    InterfacePtr<IVMXPrefs> stored;
};

TEST_F(PrefsTest, StoredRecordIsMarkedForSavingOnlyByRealChanges)
{
    // Relies on the idle save in SetUp. Without it the start-up's own count would still be waiting
    // to be saved, and the checks below would prove nothing.
    ASSERT_FALSE(Dirty());
    EXPECT_EQ(stored->HasStartActive(), 0);
    stored->SetSessionOpCount(stored->GetSessionOpCount());
    stored->SetStartActive(stored->GetStartActive());
    EXPECT_FALSE(Dirty()) << "setting a field to its value marks nothing";
    stored->SetActiveState(1);
    EXPECT_TRUE(Dirty());
    // Saving clears the mark, so the next check sees the effect of the increment alone.
    ASSERT_TRUE(test.host->SaveData());
    stored->IncrementStartCount();
    EXPECT_TRUE(Dirty()) << "raising StartCount always marks";
}

TEST_F(PrefsTest, ScratchRecordMarksWhatIsSetAndReadingClearsTheMark)
{
    InterfacePtr<ICommand> command(NewCommand());
    ASSERT_TRUE(command);
    InterfacePtr<IVMXPrefs> scratch(command, IID_IVMXPrefs);
    ASSERT_TRUE(scratch);
    EXPECT_NE(static_cast<IVMXPrefs*>(scratch), static_cast<IVMXPrefs*>(stored)) << "the command has its own record";

    EXPECT_EQ(scratch->HasActiveState(), 0);
    scratch->IncrementStartCount();
    // Asking is itself a read that clears the mark, so the same question answers 1 and then 0.
    EXPECT_EQ(scratch->HasStartCountIncrement(), 1);
    EXPECT_EQ(scratch->HasStartCountIncrement(), 0);
    scratch->SetActiveState(1);
    EXPECT_EQ(scratch->HasActiveState(), 1);
    EXPECT_EQ(scratch->GetActiveState(), 1);
    EXPECT_EQ(scratch->HasActiveState(), 0);
    scratch->IncrementStartCount();
    // Two increments were made, yet the value is 1: the scratch record does not add them up.
    // Fetching the value also clears the mark, as the next line shows.
    EXPECT_EQ(scratch->GetStartCount(), 1u);
    EXPECT_EQ(scratch->HasStartCountIncrement(), 0);
}

TEST_F(PrefsTest, CommandAppliesExactlyTheMarkedFieldsOnce)
{
    // Taken as a baseline because the start-up has already raised the count.
    const uint32 starts = stored->GetStartCount();
    InterfacePtr<ICommand> command(NewCommand());
    InterfacePtr<IVMXPrefs> scratch(command, IID_IVMXPrefs);
    ASSERT_TRUE(scratch);
    scratch->SetStartActive(1);
    scratch->IncrementStartCount();
    EXPECT_EQ(CmdUtils::ProcessCommand(command), kSuccess);
    EXPECT_EQ(stored->GetStartActive(), 1);
    EXPECT_EQ(stored->GetStartCount(), starts + 1);
    EXPECT_EQ(stored->GetActiveState(), 0) << "unmarked fields stay";
    EXPECT_EQ(command->GetName().GetUTF8String(), "Set PRoX Prefs");
    EXPECT_EQ(command->GetUndoability(), ICommand::kAutoUndo);

    // The first run read the marks and so cleared them. Processing the command again finds none,
    // and the count is not raised twice.
    CmdUtils::ProcessCommand(command);
    EXPECT_EQ(stored->GetStartCount(), starts + 1) << "a second do step applies nothing";
}

TEST_F(PrefsTest, CommandWithoutMarksChangesAndMarksNothing)
{
    std::error_code ec;
    // The file's write time is compared before and after, to show that an empty command does not
    // cause a save either.
    const auto saved = std::filesystem::last_write_time(test.DataFile("session.pmdata"), ec);
    InterfacePtr<ICommand> command(NewCommand());
    CmdUtils::ProcessCommand(command);
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(std::filesystem::last_write_time(test.DataFile("session.pmdata"), ec), saved);
}

TEST_F(PrefsTest, CountOperationRaisesTheSessionCountByOne)
{
    ASSERT_EQ(stored->GetSessionOpCount(), 0u);
    VMXUtils::CountOperation();
    VMXUtils::CountOperation();
    EXPECT_EQ(stored->GetSessionOpCount(), 2u);
}

TEST(PrefsCommand, WithoutItemListChangesNothingAndSaysSo)
{
    TestHost test;
    // Written before Start, so the setting is in place when the plug-in comes up and messages of
    // level 20 reach the log.
    test.WriteDataFile("velmar-log-settings.json", R"({"level": 20})");
    ASSERT_TRUE(test.Start());
    InterfacePtr<IVMXPrefs> stored(VMXQueryWorkspacePrefs());
    // Created straight from its boss id instead of through CreateSetPrefsCmd, which leaves the
    // item list empty.
    InterfacePtr<ICommand> bare(CmdUtils::CreateCommand(kVMXSetPrefsCmdBoss));
    ASSERT_TRUE(bare);
    // A field is marked, so the unchanged value below is due to the empty item list and not to a
    // lack of marks.
    InterfacePtr<IVMXPrefs>(bare, IID_IVMXPrefs)->SetActiveState(1);
    CmdUtils::ProcessCommand(bare);
    EXPECT_EQ(stored->GetActiveState(), 0);
    const auto log = test.DataFileLines("velmar.log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\t20\tVM-01-I000010\t4.0.6\tmelodex/prefs/VMXSetPrefsCmd.cpp\t"), std::string::npos);
    EXPECT_NE(log[0].find("\tThe itemList is nil or empty"), std::string::npos);
}

TEST(StartUp, GreetsOnceAndCountsTheStarts)
{
    // Lives outside the loop, so the second host starts on the data the first one saved.
    TempDir data;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        TestHost test(TestHostOptions().InDataFolder(data.Root().string()));
        ASSERT_TRUE(test.Start());
        const auto alerts = test.host->Headless().AlertTexts();
        if (run == 1) {
            ASSERT_EQ(alerts.size(), 1u);
            // rfind with position 0 tests for a prefix: it gives 0 only if the text starts with
            // the greeting line.
            EXPECT_EQ(alerts[0].rfind(kGreetingFirstLine, 0), 0u);
            EXPECT_EQ(test.host->Headless().Alerts()[0].buttons, std::vector<std::string>{"OK"});
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        InterfacePtr<IVMXPrefs> stored(VMXQueryWorkspacePrefs());
        EXPECT_EQ(stored->GetStartCount(), uint32(run));
        EXPECT_EQ(stored->GetSessionOpCount(), 0u);
        // Leaves a count of 1 behind in the first run, so the 0 expected in the second shows that
        // starting resets it.
        VMXUtils::CountOperation(); // reset by the next start
    }
}

TEST(StartUp, WithoutSessionNothingIsShownOrCreated)
{
    TestHost test;
    ASSERT_TRUE(test.Start());
    test.host->Headless().ClearAlerts();
    InterfacePtr<IStartupShutdown> service(
        static_cast<IStartupShutdown*>(test.host->Objects().CreateBoss(kVMXStartupShutdownBoss, IID_ISTARTUPSHUTDOWN)));
    ASSERT_TRUE(service);
    // Counted after the service is created, so the service's own boss is part of the baseline.
    const std::size_t bosses = test.host->Objects().LiveBossCount();
    ISession* session = gHostSession;
    // With the global session cleared, each call below must return quietly without creating or
    // showing anything.
    gHostSession = nullptr;
    service->Startup();
    EXPECT_EQ(VMXUtils::CreateSetPrefsCmd(), nullptr);
    VMXUtils::CountOperation();
    service->Shutdown();
    // Must be put back before the host shuts down. The check in between is an EXPECT, which does
    // not return early, so this line is reached even when it fails.
    gHostSession = session;
    EXPECT_TRUE(test.host->Headless().Alerts().empty());
    EXPECT_EQ(test.host->Objects().LiveBossCount(), bosses);
}

TEST(StartUp, SavedDataHoldsTheCountsAfterTwoRuns)
{
    TempDir data;
    for (int run = 0; run < 2; ++run) {
        // Each host is destroyed at the end of its pass, so the file is read below only after both
        // runs have ended.
        TestHost test(TestHostOptions::WithoutSibling().InDataFolder(data.Root().string()));
        ASSERT_TRUE(test.Start());
    }
    std::ifstream in(data.Path("session.pmdata"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto contents = pagehost::DecodeSavedData(file);
    ASSERT_EQ(contents.fault, pagehost::SavedDataFault::kNone);
    // at() throws if the file has no record under this id, which fails the test instead of
    // comparing an empty one.
    const Bytes& record = contents.records.at(kVMXPersistPrefsImpl);
    // StartCount is 2 after two starts, and the other fields hold the defaults of a new record.
    EXPECT_EQ(record, (Bytes{1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace
