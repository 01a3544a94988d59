// Log records through the maker's shared services, and the log level's refresh.

#include "support/RecordingObserver.h"
#include "support/TestHost.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "utils/VMXUtils.h"

#include <sdk/CObserver.h>
#include <sdk/ISubject.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// The name is relative to the host's data folder: tests hand it to DataFileLines or DataFile and
// never open it directly.
constexpr const char* kLogFile = "velmar.log";
constexpr const char* kSettingsFile = "velmar-log-settings.json";

class LoggingTest : public ::testing::Test {
protected:
    // The level is set through a free function and not through a TestHost, so a value left behind
    // could reach the next test. It goes to 0, which lets neither record of LogBoth through, both
    // before and after each test.
    void SetUp() override { VMXSetLogLevel(0); }
    void TearDown() override { VMXSetLogLevel(0); }

    // Writes one error record and then one info record. Level 30 lets both through, 20 the info
    // record alone, and 10 or 0 neither. The tests tell the records apart by source path; the line
    // numbers 101 and 202 are made up.
    static void LogBoth()
    {
        VMXLogRecord(kVMXLogLevelError, "melodex/utils/VMXUtils.cpp", 101, kNullString);
        VMXLogRecord(kVMXLogLevelInfo, "melodex/prefs/VMXSetPrefsCmd.cpp", 202,
                     PMString("Invalid UIDRef", PMString::kNoTranslate));
    }
};

TEST_F(LoggingTest, NothingIsLoggedBeforeTheFirstRefresh)
{
    TestHost test;
    // Built by hand, so that no start-up service has fetched the level.
    ASSERT_TRUE(test.Start());
    // Start can fetch a level of its own, as the next test shows, so 0 is put back before logging.
    // The records are then held back by the level.
    VMXSetLogLevel(0);
    LogBoth();
    EXPECT_TRUE(test.DataFileLines(kLogFile).empty());
}

TEST_F(LoggingTest, RecordsPassTheLevelFetchedAtStartUp)
{
    // One start-up: the settings file's content, the level expected after Start, and the source
    // paths expected in the log, in the order LogBoth writes them.
    struct Case {
        const char* settings; // null: no settings file
        uint16 level;
        std::vector<std::string> sources;
    };
    // With no file the level is 30. An entry for this product beats the general level, so 30 with
    // a product entry of 20 gives 20 and drops the error record. An entry for another product
    // changes nothing, which leaves the last row at 0.
    const Case cases[] = {
        {nullptr, 30, {"melodex/utils/VMXUtils.cpp", "melodex/prefs/VMXSetPrefsCmd.cpp"}},
        {R"({"level": 30})", 30, {"melodex/utils/VMXUtils.cpp", "melodex/prefs/VMXSetPrefsCmd.cpp"}},
        {R"({"level": 30, "products": {"VM-01-I000010": 20}})", 20, {"melodex/prefs/VMXSetPrefsCmd.cpp"}},
        {R"({"level": 10})", 10, {}},
        {R"({"level": 0, "products": {"OTHER": 30}})", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "no settings file");
        // Without this reset a row could pass on the level of the row before: the first two both
        // expect 30.
        VMXSetLogLevel(0);
        TestHost test;
        if (c.settings)
            test.WriteDataFile(kSettingsFile, c.settings);
        // The settings must be written before this call, because the level is fetched during it.
        ASSERT_TRUE(test.Start());
        EXPECT_EQ(VMXGetLogLevel(), c.level);
        LogBoth();
        const auto lines = test.DataFileLines(kLogFile);
        // Has to be fatal, since the loop below uses an index into lines on c.sources as well. It
        // also relies on each new host beginning with an empty log.
        ASSERT_EQ(lines.size(), c.sources.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find("\tVM-01-I000010\t4.0.6\t" + c.sources[i] + "\t"), std::string::npos) << lines[i];
    }
}

TEST_F(LoggingTest, RecordHoldsTimeLevelProductVersionSourceLineAndMessage)
{
    TestHost test;
    test.WriteDataFile(kSettingsFile, R"({"level": 20})");
    ASSERT_TRUE(test.Start());
    // The message holds a newline and a tab, the two characters that separate records and fields
    // in the log.
    VMXLogRecord(kVMXLogLevelInfo, "melodex/prefs/VMXSetPrefsCmd.cpp", 77,
                 PMString("The itemList is nil or empty\n\tsecond line", PMString::kNoTranslate));
    const auto lines = test.DataFileLines(kLogFile);
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> fields;
    std::stringstream line(lines[0]);
    for (std::string field; std::getline(line, field, '\t');)
        fields.push_back(field);
    // A tab written as it is would make eight fields here, and a raw newline would already have
    // failed the check for one line.
    ASSERT_EQ(fields.size(), 7u) << lines[0];
    // The time differs on every run, so just its length is compared: 24 characters, with
    // milliseconds and a closing Z.
    EXPECT_EQ(fields[0].size(), std::string("2026-12-23T04:41:03.123Z").size());
    EXPECT_EQ(fields[1], "20");
    EXPECT_EQ(fields[2], "VM-01-I000010");
    EXPECT_EQ(fields[3], "4.0.6");
    EXPECT_EQ(fields[4], "melodex/prefs/VMXSetPrefsCmd.cpp");
    EXPECT_EQ(fields[5], "77");
    EXPECT_EQ(fields[6], "The itemList is nil or empty\\n\\tsecond line") << "one record stays one line";
}

TEST_F(LoggingTest, WithoutTheSiblingNothingIsLoggedAndNothingFails)
{
    TestHost test(TestHostOptions::WithoutSibling());
    ASSERT_TRUE(test.Start());
    EXPECT_EQ(VMXQueryVelmarCommon(), nullptr);
    EXPECT_EQ(VMXGetLogLevel(), 0);
    // Raised to 30 so that both records would pass the level. That no log file appears is then due
    // to the missing sibling.
    VMXSetLogLevel(30);
    LogBoth();
    VMXUtils::RefreshLogLevel();
    EXPECT_EQ(VMXGetLogLevel(), 30) << "without the sibling the level stays as it was";
    EXPECT_FALSE(std::filesystem::exists(test.DataFile(kLogFile)));
    test.Shutdown();
    // A reference kept on the way out of a failed query would leave an object alive after
    // shut-down and show up here.
    EXPECT_EQ(test.host->Objects().LiveBossCount(), 0u);
}

TEST_F(LoggingTest, ChangedSettingsReachTheLevelWhileTheHostRuns)
{
    TestHost test;
    test.WriteDataFile(kSettingsFile, R"({"level": 30})");
    ASSERT_TRUE(test.Start());
    ASSERT_EQ(VMXGetLogLevel(), 30);

    test.WriteDataFile(kSettingsFile, R"({"level": 20})");
    // Time is simulated, so nothing waits. One second is enough for the watcher to notice the new
    // file and for the level to follow.
    test.host->Scheduler().Advance(1000);
    EXPECT_EQ(VMXGetLogLevel(), 20);

    // Malformed settings leave the level as it was.
    test.WriteDataFile(kSettingsFile, R"({"level": "loud"})");
    test.host->Scheduler().Advance(1000);
    EXPECT_EQ(VMXGetLogLevel(), 20);

    // A valid file after the malformed one shows that the watcher went on running and did not give
    // up at the error.
    test.WriteDataFile(kSettingsFile, R"({"level": 30})");
    test.host->Scheduler().Advance(1000);
    EXPECT_EQ(VMXGetLogLevel(), 30);

    test.Shutdown();
    EXPECT_TRUE(test.host->Scheduler().Empty()) << "the watcher stops at shut-down";
}

TEST_F(LoggingTest, RefreshAnnouncesItselfAndIgnoresItsOwnAnnouncement)
{
    TestHost test;
    ASSERT_TRUE(test.Start());
    RecordingObserver observer;
    InterfacePtr<ISubject> subject(test.host->Workspace(), IID_ISUBJECT);
    // Attached after Start, so announcements made while starting are not counted and exactly one
    // is expected below.
    subject->AttachObserver(&observer, IID_IVELMARCOMMON, IID_IOBSERVER);

    // The plug-in's own observer is attached too: if it answered its own
    // announcement, this would never return.
    VMXUtils::RefreshLogLevel();
    ASSERT_EQ(observer.seen.size(), 1u);
    EXPECT_EQ(observer.seen[0].change, kVMXLogLevelRefreshMessage);
    EXPECT_EQ(observer.seen[0].protocol, IID_IVELMARCOMMON);
    // The observer is a local that goes before the host does, so the workspace's subject must let
    // go of it first.
    subject->DetachObserver(&observer, IID_IVELMARCOMMON, IID_IOBSERVER);
}

TEST_F(LoggingTest, ObserverRefreshesOnlyOnTheSharedServicesProtocol)
{
    TestHost test;
    test.WriteDataFile(kSettingsFile, R"({"level": 30})");
    ASSERT_TRUE(test.Start());
    // A further instance of the start-up class, called directly below so that protocol and change
    // can be varied one at a time.
    InterfacePtr<IObserver> observer(
        static_cast<IObserver*>(test.host->Objects().CreateBoss(kVMXStartupShutdownBoss, IID_IOBSERVER)));
    ASSERT_TRUE(observer);

    // The watcher reads the new settings, and the running service's observer follows them.
    test.WriteDataFile(kSettingsFile, R"({"level": 20})");
    test.host->Scheduler().Advance(1000);
    ASSERT_EQ(VMXGetLogLevel(), 20);

    // 5 is in neither settings file, so a refresh shows as a jump to 20, the level the services
    // hold by now.
    VMXSetLogLevel(5);
    observer->HandleChange(kVelmarLogSettingsChangedMessage, nullptr, IID_IVMXPrefs, nullptr);
    EXPECT_EQ(VMXGetLogLevel(), 5) << "another protocol is ignored";
    observer->HandleChange(MessageID{0x1234}, nullptr, IID_IVELMARCOMMON, nullptr);
    EXPECT_EQ(VMXGetLogLevel(), 5) << "another change is ignored";
    observer->HandleChange(kVelmarLogSettingsChangedMessage, nullptr, IID_IVELMARCOMMON, nullptr);
    EXPECT_EQ(VMXGetLogLevel(), 20);
}

TEST_F(LoggingTest, EveryRecordNamesTheFileAndLineOfItsSite)
{
    // Without the preferences record and without the about dialog (locale index 250), so that many modules log.
    TestHostOptions options;
    // No settings file is written, so the level is 30 and both errors and infos are recorded.
    options.withPrefs = false;
    options.editResources = [](pmres::ResourceSet& resources) {
        std::erase_if(resources.resources, [](const pmres::Resource& resource) {
            const auto* index = std::get_if<pmres::LocaleIndex>(&resource);
            return index && index->type == pmres::kViewRsrcType && index->id == RsrcID{250};
        });
    };
    TestHost test(options);
    ASSERT_TRUE(test.Start());
    test.host->Actions().Invoke(kVMXDetail2ActionID); // no panel yet
    test.host->Actions().Invoke(kVMXAboutActionID);
    test.host->Actions().Invoke(kVMXAlwaysStartInactiveActionID);
    ASSERT_EQ(test.host->Menus().Choose("Window:Velmar:Velmar Melodex"), pagehost::MenuManager::Choice::kChosen);

    std::set<std::string> files;
    for (const std::string& record : test.DataFileLines(kLogFile)) {
        std::vector<std::string> fields;
        std::stringstream line(record);
        for (std::string field; std::getline(line, field, '\t');)
            fields.push_back(field);
        // Fields 4 and 5, the source path and the line number, are read below and must exist.
        ASSERT_GE(fields.size(), 6u) << record; // (an empty message gives no seventh)
        const std::string& file = fields[4];
        files.insert(file);
        ASSERT_FALSE(file.empty() || file[0] == '/') << "a path in the repository: " << record;
        std::ifstream source(std::string(MELODEX_SOURCE_DIR) + "/" + file);
        ASSERT_TRUE(source) << record;
        std::string text;
        // Reads as many lines as the record's number says, so text ends up holding that line: for
        // 3, the third line, counting from 1.
        for (int n = std::stoi(fields[5]); n > 0 && std::getline(source, text); --n)
            ;
        EXPECT_NE(text.find("VMX_LOG_"), std::string::npos) << "line " << fields[5] << " of " << file << ": " << text;
    }
    // Guards against an empty pass: with no records the loop above would check nothing. Each of
    // these modules must have logged at least once.
    for (const char* module : {"melodex/actions/VMXActionComponent.cpp", "melodex/utils/VMXAboutBox.cpp",
                               "melodex/utils/VMXPrefsAccess.cpp", "melodex/panel/VMXPanelContent.cpp"})
        EXPECT_EQ(files.count(module), 1u) << module;
}

} // namespace
