// The session workspace's saved data across host runs, and commands through
// the host's command processor, with the test plug-in of TestPrefsPlugin.h.

#include "host/TestPrefsPlugin.h"
#include "support/TempDir.h"

#include <pagehost/Host.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/MemoryStream.h>
#include <pagehost/SavedDataFormat.h>
#include <pagehost/TaskScheduler.h>
#include <sdk/IDataBase.h>
#include <sdk/ISession.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

using namespace pagehost;
using namespace testprefs;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how persistent records of the session workspace reach the saved file and come back, by
// starting and stopping hosts on one temporary folder and reading or replacing the file's bytes in
// between. Volume changes go through a command and counter changes are made directly; both only
// mark a record dirty, and the write comes when the test moves the host's clock or stops the host.
// Other tests follow a command through its states, errors and notifications. Expected records are
// built with the same stream calls that the plug-in uses, so they can be compared byte for byte.
Bytes ReadBytes(const std::string& path)
{
    // A file that can't be opened reads as no bytes at all, without an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream closes at the end of the statement, so a host started next
// sees all the bytes.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/** The record that TestPrefs writes for `volume`. */
Bytes PrefsRecord(int32 volume)
{
    // Must follow TestPrefs::ReadWrite in order and widths, or every comparison with a saved
    // record fails. The transfer calls work on variables, since the same calls fill them when
    // reading, so the constants get names here.
    MemoryStream out = MemoryStream::ForWriting();
    int16 version = 1;
    uint32 reserved = 0;
    out.XferInt16(version);
    out.XferInt32(volume);
    out.XferUInt32(reserved);
    return out.Written();
}

class SessionDataTest : public ::testing::Test {
protected:
    // Also runs after a failed assertion, so the host is shut down while the data folder and the
    // diagnostics still exist.
    void TearDown() override { StopHost(); }

    /** Starts a host on the test's data folder with the test plug-in declared. */
    void StartHost(bool withCounter = true)
    {
        // The old host must finish first, because its shut-down may write the file that the new
        // one reads. Clearing the text afterwards limits DiagnosticLines to the current run,
        // including that run's own shut-down.
        StopHost();
        diagnostics.str("");
        host = std::make_unique<Host>(HostOptions{"", data.Root().string()}, diagnostics);
        Declare(host->Objects(), withCounter);
        ASSERT_TRUE(host->Start());
    }
    // May be called with no host running, so tests can stop a host themselves and TearDown can
    // still call it.
    void StopHost()
    {
        if (host)
            host->Shutdown();
        host.reset();
    }

    /** The workspace's interfaces; a missing one fails the test instead of crashing it. */
    InterfacePtr<ITestPrefs> Prefs() const { return Present(InterfacePtr<ITestPrefs>(host->Workspace())); }
    // Throws in a run started without the counter; such a test has to ask the workspace directly.
    InterfacePtr<ITestCounter> Counter() const { return Present(InterfacePtr<ITestCounter>(host->Workspace())); }
    template <class T>
    static InterfacePtr<T> Present(InterfacePtr<T> found)
    {
        if (!found)
            throw std::logic_error("the session workspace lacks an interface of the test plug-in");
        return found;
    }

    /** Lets the host's clock run on by `ms`, as an idle host's does. */
    void Idle(std::uint64_t ms = 1000) { host->Scheduler().Advance(ms); }

    // Builds a new command for each call. The volume travels in the command's own scratch record,
    // and the item list names the workspace as the target.
    ErrorCode SetVolume(int32 volume)
    {
        return CmdUtils::ProcessCommand(MakeSetVolumeCmd(Prefs().get(), volume));
    }

    std::string SavedFile() const { return data.Path("session.pmdata"); }
    SavedRecords SavedRecordsNow() const
    {
        // A fault is recorded without ending the test, so the caller's comparison still runs and
        // shows what was decoded.
        const SavedDataContents contents = DecodeSavedData(ReadBytes(SavedFile()));
        EXPECT_EQ(contents.fault, SavedDataFault::kNone);
        return contents.records;
    }
    std::vector<std::string> DiagnosticLines() const
    {
        // Empty text gives no lines, so an empty result means that the host reported nothing.
        std::vector<std::string> lines;
        std::istringstream in(diagnostics.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Members are destroyed in reverse order, so the host goes before the stream it writes to and
    // the folder it saves in.
    TempDir data;
    std::ostringstream diagnostics;
    std::unique_ptr<Host> host;
};

TEST_F(SessionDataTest, PreferencesComeBackInTheNextRun)
{
    StartHost();
    EXPECT_EQ(Prefs()->GetVolume(), kDefaultVolume);
    EXPECT_EQ(SetVolume(77), kSuccess);
    Counter()->SetCount(5); // dirty outside a command: saved at shut-down
    StopHost();
    EXPECT_TRUE(DiagnosticLines().empty()) << "a missing file gives the defaults silently";

    StartHost();
    EXPECT_EQ(Prefs()->GetVolume(), 77);
    EXPECT_EQ(Counter()->GetCount(), 5);
    EXPECT_TRUE(DiagnosticLines().empty()) << diagnostics.str();
}

// The clock moves only through Idle, which makes the one-second spacing exact.
TEST_F(SessionDataTest, ACommandIsSavedWhenTheHostIsIdleAtMostOnceASecond)
{
    StartHost();
    ASSERT_EQ(SetVolume(60), kSuccess);
    EXPECT_FALSE(std::filesystem::exists(SavedFile())) << "the command does not wait for the disk";
    Idle(0);
    EXPECT_EQ(SavedRecordsNow(), (SavedRecords{{kPrefsImpl, PrefsRecord(60)}}))
        << "the next turn of the clock saves, and only what was marked";
    EXPECT_EQ(data.Entries(), (std::vector<std::string>{"session.pmdata"})) << "no temporary file is left";

    // Changes within the second after a save go into one save, at its end.
    ASSERT_EQ(SetVolume(61), kSuccess);
    Idle(400);
    ASSERT_EQ(SetVolume(62), kSuccess);
    // 400 + 599 is 999 ms since the last save, one short of the second, so the file still holds
    // 60. The next millisecond writes 62, and 61 never reaches the file.
    Idle(599);
    EXPECT_EQ(SavedRecordsNow(), (SavedRecords{{kPrefsImpl, PrefsRecord(60)}}));
    Idle(1);
    EXPECT_EQ(SavedRecordsNow(), (SavedRecords{{kPrefsImpl, PrefsRecord(62)}}));

    // A change after a quiet while is saved at the next turn again; shut-down saves what is still due.
    Idle(5000);
    ASSERT_EQ(SetVolume(63), kSuccess);
    Idle(0);
    EXPECT_EQ(SavedRecordsNow(), (SavedRecords{{kPrefsImpl, PrefsRecord(63)}}));
    // This falls within the second after the save of 63 and the clock doesn't move again, so only
    // shut-down can write 64.
    ASSERT_EQ(SetVolume(64), kSuccess);
    StopHost();
    EXPECT_EQ(SavedRecordsNow(), (SavedRecords{{kPrefsImpl, PrefsRecord(64)}}));
}

TEST_F(SessionDataTest, NothingDirtyWritesNothing)
{
    StartHost();
    ASSERT_EQ(SetVolume(60), kSuccess);
    std::filesystem::remove(SavedFile());

    EXPECT_EQ(SetVolume(60), kSuccess) << "the same volume again changes nothing";
    Dirty(Prefs().get(), kPrefsImpl, kTrue);
    Dirty(Prefs().get(), kPrefsImpl, kFalse);
    // TestPrefs::SetVolume returns early when the value is unchanged, so the command succeeds
    // without marking the record dirty.
    EXPECT_EQ(SetVolume(60), kSuccess);
    StopHost();
    EXPECT_FALSE(std::filesystem::exists(SavedFile()));
}

TEST_F(SessionDataTest, TheWorkspaceIsPersistentAndACommandIsNot)
{
    StartHost();
    const UIDRef ref = GetUIDRef(Prefs().get());
    EXPECT_TRUE(ref.ExistsInDB());
    EXPECT_EQ(ref.GetDataBase(), host->DataBase());
    InterfacePtr<IWorkspace> instantiated(
        static_cast<IWorkspace*>(ref.GetDataBase()->Instantiate(ref.GetUID(), IID_IWORKSPACE)));
    // Instantiating the workspace by its UID yields the object already in use, not a second copy.
    EXPECT_EQ(instantiated.get(), host->Workspace());
    EXPECT_EQ(ref.GetDataBase()->Instantiate(ref.GetUID(), PMIID{0x9999}), nullptr);
    EXPECT_EQ(GetUIDRef(Counter().get()), ref) << "every interface of the boss has the boss's reference";

    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSetVolumeCmdBoss));
    // A command's boss is not in a database, so its reference equals an empty one.
    EXPECT_EQ(GetUIDRef(command.get()), UIDRef());
}

TEST_F(SessionDataTest, CommandsAreCreatedByClassAndNamedOnceTheyRan)
{
    StartHost();
    EXPECT_EQ(CmdUtils::CreateCommand(ClassID{0x7E5FF}), nullptr) << "no such class";
    EXPECT_EQ(CmdUtils::CreateCommand(kApplicationBoss), nullptr) << "a class without a command";
    EXPECT_EQ(CmdUtils::ProcessCommand(nullptr), kFailure);

    InterfacePtr<ICommand> command = MakeSetVolumeCmd(Prefs().get(), 61);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->GetUndoability(), ICommand::kAutoUndo);
    EXPECT_EQ(command->GetCommandState(), ICommand::kNotDone);
    EXPECT_TRUE(command->GetName().IsEmpty());
    // The counter is static and shared by all commands of this class, so it is reset before each
    // count.
    SetVolumeCmd::notifications = 0;

    EXPECT_EQ(CmdUtils::ProcessCommand(command), kSuccess);
    EXPECT_EQ(command->GetCommandState(), ICommand::kDone);
    EXPECT_EQ(SetVolumeCmd::notifications, 1);
    // The name was empty until now; it comes from CreateName, which supplies one when none was
    // set.
    EXPECT_EQ(command->GetName(), PMString("Set Test Volume"));
    EXPECT_EQ(command->GetName().GetTranslationSpecifier(), PMString::kDontTranslateDuringCall);
    EXPECT_EQ(command->GetUndoability(), ICommand::kAutoUndo);
    EXPECT_EQ(Prefs()->GetVolume(), 61);

    InterfacePtr<ICommand> named = MakeSetVolumeCmd(Prefs().get(), 62);
    ASSERT_TRUE(named);
    named->SetName(PMString("Given", PMString::kNoTranslate));
    EXPECT_EQ(CmdUtils::ProcessCommand(named), kSuccess);
    EXPECT_EQ(named->GetName(), PMString("Given")) << "a name that was set stands";
}

TEST_F(SessionDataTest, ADoStepThatFailsLeavesItsErrorAndNotifiesNobody)
{
    StartHost();
    IDataBase* db = host->DataBase();
    const UID workspace = GetUIDRef(Prefs().get()).GetUID();
    // An absent value means that SetItemList is never called, which is a different case from
    // setting an empty list.
    struct Case {
        const char* what;
        std::optional<UIDList> items;
    };
    auto listOf = [](IDataBase* dataBase, UID uid) {
        UIDList list(dataBase);
        list.Insert(uid, 0);
        return list;
    };
    // The first two cases stop at the check for missing or empty items in SetVolumeCmd::Do. The
    // other three have an item, but its reference doesn't exist in a database.
    const Case cases[] = {
        {"no item list", std::nullopt},
        {"an empty list", UIDList(db)},
        {"kInvalidUID", listOf(db, kInvalidUID)},
        {"a UID the database does not know", listOf(db, UID{workspace.Get() + 100})},
        {"no database", listOf(nullptr, workspace)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSetVolumeCmdBoss));
        ASSERT_TRUE(command);
        // 99 differs from the default of 50, so a command that wrote in spite of its error would
        // show up in the workspace's volume.
        InterfacePtr<ITestPrefs>(command.get())->SetVolume(99);
        if (c.items)
            command->SetItemList(*c.items);
        SetVolumeCmd::notifications = 0;
        EXPECT_EQ(CmdUtils::ProcessCommand(command), kFailure);
        EXPECT_EQ(command->GetErrorCode(), kFailure);
        EXPECT_EQ(command->GetCommandState(), ICommand::kFailed);
        EXPECT_EQ(SetVolumeCmd::notifications, 0);
        EXPECT_EQ(Prefs()->GetVolume(), kDefaultVolume);
    }
    EXPECT_FALSE(std::filesystem::exists(SavedFile()));
}

TEST_F(SessionDataTest, EveryCutOrDamagedFileGivesTheDefaultsAndIsKeptBeside)
{
    StartHost();
    ASSERT_EQ(SetVolume(77), kSuccess);
    Counter()->SetCount(5);
    StopHost();
    const Bytes valid = ReadBytes(SavedFile());
    // Both records must be there, so that the cuts below run through a file with more than one
    // record.
    ASSERT_EQ(DecodeSavedData(valid).records.size(), 2u);

    std::vector<std::pair<std::string, Bytes>> damaged;
    // Stops one byte short of the whole file. Size 0 is an empty file that exists, and unlike a
    // missing one it has to be reported.
    for (std::size_t size = 0; size < valid.size(); ++size)
        damaged.emplace_back("cut to " + std::to_string(size) + " bytes",
                             Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(size)));
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    Bytes noise(valid.size());
    for (std::uint8_t& b : noise)
        b = std::uint8_t(random());
    damaged.emplace_back("random bytes", noise);
    Bytes flipped = valid;
    // Changes one bit and leaves the length alone, so the damage can't be noticed by size.
    flipped[valid.size() / 2] ^= 0x40;
    damaged.emplace_back("a flipped bit", flipped);

    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        WriteBytes(SavedFile(), bytes);
        StartHost();
        EXPECT_EQ(Prefs()->GetVolume(), kDefaultVolume);
        EXPECT_EQ(Counter()->GetCount(), 0);
        const std::vector<std::string> entries = data.Entries();
        // Ends the test on a mismatch, because the lines below use the first entry.
        ASSERT_EQ(entries.size(), 1u) << "the bad file is moved aside, nothing written in its place";
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(entries[0].rfind("session.pmdata.bad-", 0), 0u) << entries[0];
        EXPECT_EQ(ReadBytes(data.Path(entries[0])), bytes);
        const std::vector<std::string> lines = DiagnosticLines();
        ASSERT_EQ(lines.size(), 1u) << diagnostics.str();
        EXPECT_NE(lines[0].find(entries[0]), std::string::npos) << lines[0];
        StopHost();
        // Empties the folder again, so that the next case can count on finding exactly one entry.
        std::filesystem::remove(data.Path(entries[0]));
    }

    // The same bad bytes twice in a row: the kept copies need different names even when their
    // content is equal. Nothing was dirty, so the two copies are all that the folder holds.
    for (int run = 0; run < 2; ++run) {
        WriteBytes(SavedFile(), noise);
        StartHost();
        StopHost();
    }
    EXPECT_EQ(data.Entries().size(), 2u) << "a second bad file does not replace the first";
}

TEST_F(SessionDataTest, ARecordShorterThanItsImplementationReadsFailsOnlyThatOne)
{
    Bytes cut = PrefsRecord(77);
    // Only the reserved value at the end runs short. Version and volume can still be read, so 77
    // was available and must be dropped with the rest of the record.
    cut.resize(cut.size() - 1);
    // The counter's two bytes hold 9 with the low byte first.
    const Bytes file = EncodeSavedData({{kPrefsImpl, cut}, {kCounterImpl, {9, 0}}});
    WriteBytes(SavedFile(), file);

    StartHost();
    EXPECT_EQ(Prefs()->GetVolume(), kDefaultVolume) << "not the 77 read before the record ran out";
    EXPECT_EQ(Counter()->GetCount(), 9);
    const std::vector<std::string> lines = DiagnosticLines();
    ASSERT_EQ(lines.size(), 1u) << diagnostics.str();
    // This is the ID of the preferences implementation, the one whose record failed.
    EXPECT_NE(lines[0].find("0x7E501"), std::string::npos) << lines[0];
    StopHost();
    EXPECT_EQ(data.Entries(), (std::vector<std::string>{"session.pmdata"}));
    EXPECT_EQ(ReadBytes(SavedFile()), file) << "nothing dirty: the file stays as it was";
}

TEST_F(SessionDataTest, DataOfAnImplementationMissingForARunSurvivesItsSaves)
{
    StartHost();
    Counter()->SetCount(5);
    StopHost();
    // Kept as raw bytes, to show later that a host without the counter passes them on unchanged.
    const Bytes counterRecord = SavedRecordsNow().at(kCounterImpl);

    StartHost(/*withCounter=*/false);
    // Asks the workspace directly, since Counter() would throw here.
    ASSERT_FALSE(InterfacePtr<ITestCounter>(host->Workspace()));
    ASSERT_EQ(SetVolume(60), kSuccess);
    Idle();
    EXPECT_EQ(SavedRecordsNow(), (SavedRecords{{kPrefsImpl, PrefsRecord(60)}, {kCounterImpl, counterRecord}}));
    StopHost();

    StartHost();
    EXPECT_EQ(Counter()->GetCount(), 5);
    EXPECT_EQ(Prefs()->GetVolume(), 60);
}

} // namespace

namespace {

// Must match TestCounter::ReadWrite, which transfers nothing but the 16-bit count.
Bytes CounterRecord(uint16 count)
{
    MemoryStream out = MemoryStream::ForWriting();
    out.XferUInt16(count);
    return out.Written();
}

} // namespace

TEST_F(SessionDataTest, ASaveKeepsWhatAnotherHostOfTheFolderSavedMeanwhile)
{
    // No implementation is registered under this ID, so the host can only carry such a record
    // along as bytes.
    constexpr ImplementationID kOtherPluginsImpl{0x7E5FF};
    StartHost();
    ASSERT_EQ(SetVolume(60), kSuccess);

    // Each step: what another host on the same folder saved, then this host's change and save.
    const struct {
        const char* what;
        SavedRecords theirs;
        // Returns nothing because the fatal assertions used in the steps are allowed only in
        // functions without a result.
        std::function<void()> mine;
        SavedRecords expected;
    } steps[] = {
        {"another host's new records stay beside this host's change",
         {{kPrefsImpl, PrefsRecord(60)}, {kCounterImpl, CounterRecord(7)}, {kOtherPluginsImpl, {1, 2, 3}}},
         [&] { ASSERT_EQ(SetVolume(61), kSuccess); },
         {{kPrefsImpl, PrefsRecord(61)}, {kCounterImpl, CounterRecord(7)}, {kOtherPluginsImpl, {1, 2, 3}}}},
        {"an implementation changed by both: this host's later save wins for it alone",
         {{kPrefsImpl, PrefsRecord(99)}, {kCounterImpl, CounterRecord(8)}, {kOtherPluginsImpl, {4}}},
         [&] {
             // Only the counter is dirty in this step. The host itself still has volume 61, yet
             // the other host's 99 stays in the file. SaveData writes at once, without waiting for
             // the clock.
             Counter()->SetCount(5);
             ASSERT_TRUE(host->SaveData());
         },
         {{kPrefsImpl, PrefsRecord(99)}, {kCounterImpl, CounterRecord(5)}, {kOtherPluginsImpl, {4}}}},
        {"a record the other file lacks is kept as this host knows it",
         {{kPrefsImpl, PrefsRecord(42)}},
         [&] { ASSERT_EQ(SetVolume(43), kSuccess); },
         {{kPrefsImpl, PrefsRecord(43)}, {kCounterImpl, CounterRecord(5)}, {kOtherPluginsImpl, {4}}}},
    };
    // The steps build on each other in one running host. In the last one the file offers only the
    // preferences, so the count of 5 and the bytes {4} must come from what the host kept after the
    // step before.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        WriteBytes(SavedFile(), EncodeSavedData(s.theirs));
        s.mine();
        // A full second passes, which is enough for a save even right after the previous one.
        Idle();
        EXPECT_EQ(SavedRecordsNow(), s.expected);
    }
    EXPECT_TRUE(DiagnosticLines().empty()) << diagnostics.str();

    // A file that became unusable meanwhile is kept beside; this host's records are written.
    WriteBytes(SavedFile(), {'j', 'u', 'n', 'k'});
    ASSERT_EQ(SetVolume(44), kSuccess);
    Idle();
    // The unreadable file contributes nothing, so the volume is the new 44 and the other two
    // records are those that the host already knew.
    EXPECT_EQ(SavedRecordsNow(), (SavedRecords{{kPrefsImpl, PrefsRecord(44)}, {kCounterImpl, CounterRecord(5)},
                                               {kOtherPluginsImpl, {4}}}));
    const std::vector<std::string> lines = DiagnosticLines();
    // Exactly one line, although the steps before ran in the same host: they reported nothing.
    ASSERT_EQ(lines.size(), 1u) << diagnostics.str();
    EXPECT_NE(lines[0].find("has become not saved data of this host"), std::string::npos) << lines[0];
    EXPECT_EQ(data.Entries().size(), 2u) << "the file and the one kept beside it";
}
