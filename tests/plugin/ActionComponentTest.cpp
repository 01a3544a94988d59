// The action component, the about box and the string tables as the host
// reaches them.

#include "support/ComSandbox.h"
#include "support/RecordingObserver.h"
#include "support/TestHost.h"

#include "plugin/VMXID.h"
#include "prefs/IVMXPrefs.h"
#include "utils/VMXUtils.h"

#include <pagehost/Dialogs.h>
#include <sdk/CObserver.h>
#include <sdk/IActionComponent.h>
#include <sdk/IActionStateList.h>
#include <sdk/ISubject.h>

#include <gtest/gtest.h>

namespace {

// The sandbox is declared before the host, so it is in place when the host is built and is taken
// down after it. With no player to connect to, each player action in these tests ends in the
// bridge's connection alert.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log settings have to be on disk before the start. Level 30 matters because the
        // records that the tests look for carry that level.
        test.WriteDataFile("velmar-log-settings.json", R"({"level": 30})");
        ASSERT_TRUE(test.Start());
        // Alerts shown during the start are dropped, so a test that counts alerts sees just its
        // own.
        test.host->Headless().ClearAlerts();
    }

    // The count is read afresh on each call. Without the preferences it is 0, so a test expecting
    // a higher number also shows that they are there.
    uint32 Operations()
    {
        InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
        return prefs ? prefs->GetSessionOpCount() : 0;
    }
    int16 CheckMark() { return test.host->Actions().State(kVMXAlwaysStartInactiveActionID); }
    std::size_t LogRecords() { return test.DataFileLines("velmar.log").size(); }

    // The player is not registered anywhere in the sandbox.
    comtest::ComSandbox sandbox;
    TestHost test;
};

TEST_F(ActionTest, EveryInvocationCountsOneOperationAndTheStateUpdateNone)
{
    const ActionID actions[] = {kVMXAboutActionID, kVMXPopupAboutThisActionID, kVMXAlwaysStartInactiveActionID,
                                kVMXPlayPauseActionID, kVMXDetail3ActionID};
    uint32 expected = Operations();
    for (ActionID action : actions) {
        test.host->Actions().Invoke(action);
        // The expected value is raised and compared in one step, starting from whatever the start
        // itself had counted. Each action must add exactly one.
        EXPECT_EQ(Operations(), ++expected) << action.Get();
    }
    CheckMark();
    EXPECT_EQ(Operations(), expected) << "the state update counts nothing";
}

TEST_F(ActionTest, AnUndeclaredActionDoesNothingButTheCount)
{
    // The component is created and called directly, which bypasses the host's action manager and
    // lets identifiers reach it that the host would not offer.
    InterfacePtr<IActionComponent> component(static_cast<IActionComponent*>(
        test.host->Objects().CreateBoss(kVMXActionComponentBoss, IID_IACTIONCOMPONENT)));
    ASSERT_TRUE(component);
    const std::size_t records = LogRecords();
    for (ActionID action : {kVMXPanelWidgetActionID, kVMXSeparator1ActionID, ActionID{0xA82FF}})
        component->DoAction(action);
    // Three calls, three operations: even an identifier the component does not handle is counted.
    EXPECT_EQ(Operations(), 3u);
    EXPECT_EQ(LogRecords(), records);
    EXPECT_TRUE(test.host->Headless().Alerts().empty());
    EXPECT_TRUE(test.host->Dialogs().Dialogs().empty());
}

TEST_F(ActionTest, AlwaysStartTurnedOffFlipsItsPreferenceAndCheckMark)
{
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    // The check mark is the opposite of the preference: 0 in GetStartActive shows as checked and 1
    // as unchecked. Two invocations bring both back to where they began.
    EXPECT_EQ(CheckMark(), kEnabledAction | kSelectedAction) << "fresh preferences: checked";
    test.host->Actions().Invoke(kVMXAlwaysStartInactiveActionID);
    EXPECT_EQ(prefs->GetStartActive(), 1);
    EXPECT_EQ(CheckMark(), kEnabledAction);
    test.host->Actions().Invoke(kVMXAlwaysStartInactiveActionID);
    EXPECT_EQ(prefs->GetStartActive(), 0);
    EXPECT_EQ(CheckMark(), kEnabledAction | kSelectedAction);
}

TEST_F(ActionTest, PlayerActionsShowTheBridgeAlertThenTellThePanel)
{
    RecordingObserver counter;
    InterfacePtr<ISubject> subject(test.host->Workspace(), IID_ISUBJECT);
    // Messages go out through the workspace's subject, and the observer just hears those sent
    // under the preferences' protocol.
    subject->AttachObserver(&counter, IID_IVMXPrefs, IID_IOBSERVER);
    const std::pair<ActionID, const char*> actions[] = {{kVMXPlayPauseActionID, "ERROR Line: 867"},
                                                        {kVMXPreviousActionID, "ERROR Line: 925"},
                                                        {kVMXForwardActionID, "ERROR Line: 942"},
                                                        {kVMXRefreshActionID, "ERROR Line: 795"},
                                                        {kVMXMuteActionID, "ERROR Line: 1315"}};
    for (const auto& [action, alert] : actions) {
        // Both records are emptied in each round, so the single alert and the single refresh
        // message must come from this action. The message has to arrive even though the connection
        // failed.
        test.host->Headless().ClearAlerts();
        counter.seen.clear();
        test.host->Actions().Invoke(action);
        EXPECT_EQ(test.host->Headless().AlertTexts(), std::vector<std::string>{alert});
        EXPECT_EQ(counter.Count(kVMXRefreshPanelMessage, IID_IVMXPrefs), 1);
    }
    // The observer is a local and is destroyed before the host, so it must be detached while it
    // still exists.
    subject->DetachObserver(&counter, IID_IVMXPrefs, IID_IOBSERVER);
}

TEST_F(ActionTest, ViewLevelsWithoutAPanelAreLogged)
{
    // "Cycle views" is declared nowhere: only the component itself can be asked.
    InterfacePtr<IActionComponent> component(static_cast<IActionComponent*>(
        test.host->Objects().CreateBoss(kVMXActionComponentBoss, IID_IACTIONCOMPONENT)));
    for (ActionID action : {kVMXDetail2ActionID, kVMXDetail5ActionID, kVMXDetailActionID}) {
        const std::size_t records = LogRecords();
        component->DoAction(action);
        const auto log = test.DataFileLines("velmar.log");
        // Each call must add one record, no more; the last line of the log is then the one that
        // belongs to this action.
        ASSERT_EQ(log.size(), records + 1) << action.Get();
        EXPECT_NE(log.back().find("\t30\tVM-01-I000010\t4.0.6\tmelodex/actions/VMXActionComponent.cpp\t"),
                  std::string::npos);
    }
}

TEST_F(ActionTest, BothAboutItemsOpenTheSameAboutBox)
{
    for (ActionID action : {kVMXAboutActionID, kVMXPopupAboutThisActionID}) {
        test.host->Actions().Invoke(action);
        const auto dialogs = test.host->Dialogs().Dialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        pagehost::HostDialog& dialog = *dialogs.front();
        EXPECT_TRUE(dialog.IsOpen());
        EXPECT_EQ(dialog.Title(), "About Velmar Melodex");
        ASSERT_EQ(dialog.Texts().size(), 1u);
        // rfind with position 0 can only match at the very start, so this tests the beginning of
        // the text and leaves the rest open.
        EXPECT_EQ(dialog.Texts()[0].rfind("\nVelmar Melodex, version 4.0.6\n\n", 0), 0u)
            << "the name and version stand on the text's second line";
        ASSERT_EQ(dialog.Pictures().size(), 1u);
        EXPECT_EQ(dialog.Pictures()[0].width, 190);
        EXPECT_EQ(dialog.Pictures()[0].height, 70);
        EXPECT_EQ(dialog.Buttons(), std::vector<std::string>{"OK"});
        EXPECT_TRUE(dialog.Press("OK"));
        // The closed dialog is removed from the list, so the second round again finds exactly one.
        test.host->Dialogs().Purge();
    }
}

TEST(ActionsWithoutPrefs, TheCheckMarkShowsAndInvokingOnlyLogs)
{
    TestHostOptions options;
    options.withPrefs = false;
    TestHost test(options);
    test.WriteDataFile("velmar-log-settings.json", R"({"level": 30})");
    ASSERT_TRUE(test.Start());
    EXPECT_EQ(test.host->Actions().State(kVMXAlwaysStartInactiveActionID), kEnabledAction | kSelectedAction);
    // Only the component's own records are counted, recognised by the source path between the
    // tabs. Other code logs during the same call, so a plain line count would be too high.
    auto componentRecords = [&test] {
        const auto log = test.DataFileLines("velmar.log");
        return std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.find("\t30\tVM-01-I000010\t4.0.6\tmelodex/actions/VMXActionComponent.cpp\t") != std::string::npos;
        });
    };
    // This is taken after the state query above, so anything logged by that query is not charged
    // to the invocation.
    const auto before = componentRecords();
    test.host->Actions().Invoke(kVMXAlwaysStartInactiveActionID);
    // (The operation count, finding no record either, logs on its own account.)
    EXPECT_EQ(componentRecords(), before + 1);
}

TEST(Locales, EveryLanguageShowsTheEnglishTexts)
{
    // The language is an option of the host, so every one of the 13 locales needs a host of its
    // own. The trace adds the number to a failure message.
    for (uint32 locale = 1; locale <= 13; ++locale) {
        SCOPED_TRACE(locale);
        TestHostOptions options;
        options.withSibling = false;
        options.locale = locale;
        TestHost test(options);
        ASSERT_TRUE(test.Start());
        // The last pair expects its own key back: a string with no translation stays as it is.
        for (const auto& [key, text] : {std::pair{"0xA8230kVMXPanelTitleKey", "Velmar Melodex"},
                                        std::pair{"0xA8230kVMXForwardMenuItemKey", "Next Song"},
                                        std::pair{"0x64F00kVelmarStringKey", "Velmar"},
                                        std::pair{"0xA8230kVMXInternalPopupMenuNameKey",
                                                  "0xA8230kVMXInternalPopupMenuNameKey"}}) {
            PMString s(key);
            s.Translate();
            EXPECT_EQ(s.GetUTF8String(), text);
        }
    }
}

} // namespace
