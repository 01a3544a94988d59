// The panel, opened in the host's widget model, driven by presses and choices
// against the in-process player.

#include "support/FaultyPlayer.h"
#include "support/TestHost.h"

#include "plugin/VMXID.h"
#include "prefs/IVMXPrefs.h"
#include "utils/VMXUtils.h"

#include <pagehost/Panels.h>
#include <sdk/IActionComponent.h>
#include <sdk/IControlView.h>
#include <sdk/IPanelDetailController.h>
#include <sdk/LocaleSetting.h>
#include <sdk/ResourceLocator.h>

#include <gtest/gtest.h>

namespace {

using player::test::FaultyPlayer;

/** Opens the plug-in's panel as the Window menu does: its view through locale index 700. */
pagehost::HostPanel* OpenPanel(pagehost::Host& host)
{
    // The host keeps the panel, also after it is hidden, so callers hold a plain pointer and
    // release nothing. They check it for null before use.
    return host.Panels().Show(
        ResourceLocator(WLocaleSetting::GetLocale(), kVMXPluginID, RsrcType{501}, RsrcID{700}, kTrue));
}

// Gives each test its own host and player. The helpers read the panel through widget interfaces,
// so the tests check what the panel shows as well as what the player was told.
class PanelTest : public ::testing::Test {
protected:
    // Alerts raised while starting are dropped because some tests compare the whole list of alert
    // texts.
    void SetUp() override
    {
        ASSERT_TRUE(test.Start());
        test.host->Headless().ClearAlerts();
    }

    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a reference.
    pagehost::HostPanel& Open()
    {
        pagehost::HostPanel* panel = OpenPanel(*test.host);
        EXPECT_NE(panel, nullptr);
        return *panel;
    }

    // The buttons show their state by the icon resource they carry, so the resource ID is the
    // state. A missing widget gives a default ID.
    RsrcID Icon(pagehost::HostPanel& panel, WidgetID id)
    {
        InterfacePtr<IControlView> view(panel.QueryWidget(id));
        return view ? view->GetRsrcID() : RsrcID{};
    }
    // A missing widget counts as disabled too.
    bool Enabled(pagehost::HostPanel& panel, WidgetID id)
    {
        InterfacePtr<IControlView> view(panel.QueryWidget(id));
        return view && view->IsEnabled();
    }
    // Gives 0 when the panel has no level controller; the levels themselves run from 1 to 5.
    int16 Level(pagehost::HostPanel& panel)
    {
        InterfacePtr<IPanelDetailController> levels(panel.Boss(), IID_IPANELDETAILCONTROLLER);
        return levels ? levels->GetDetailLevel() : int16(0);
    }
    // The session's running total. Tests that have already pressed something take a value first
    // and compare the difference.
    uint32 Operations()
    {
        InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
        return prefs->GetSessionOpCount();
    }

    // Both members are built before SetUp runs, so the player already exists when the host starts.
    TestHost test{TestHostOptions::WithoutSibling()};
    FaultyPlayer player;
};

TEST_F(PanelTest, AFreshPanelComesUpSwitchedOff)
{
    pagehost::HostPanel& panel = Open();
    EXPECT_EQ(Icon(panel, kVMXOnOffButtonWidgetID), kVMXOffIconID);
    EXPECT_EQ(Icon(panel, kVMXShuffleButtonWidgetID), kVMXShuffleOffIconID);
    EXPECT_EQ(Icon(panel, kVMXPlaylistModeButtonWidgetID), kVMXRepeatOffIconID);
    EXPECT_TRUE(Enabled(panel, kVMXOnOffButtonWidgetID));
    // The on/off button stays enabled, as it is the way out of this state; the controls that need
    // a running player are locked.
    for (WidgetID id : {kVMXPlayPauseButtonWidgetID, kVMXShuffleButtonWidgetID, kVMXMuteButtonWidgetID,
                        kVMXPlaylistDropDownWidgetID, kVMXTrackListDropDownWidgetID})
        EXPECT_FALSE(Enabled(panel, id)) << id.Get();
    // Level 1 shows the control cluster and hides the playlist cluster.
    EXPECT_EQ(Level(panel), 1);
    EXPECT_TRUE(panel.IsShown(kVMXControlClusterWidgetID));
    EXPECT_FALSE(panel.IsShown(kVMXPlaylistClusterWidgetID));
    EXPECT_EQ(player.Model().State(), player::PlayerState::Stopped);
}

TEST_F(PanelTest, OnOffSwitchesPlaysAndStoresTheState)
{
    pagehost::HostPanel& panel = Open();
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    ASSERT_TRUE(panel.Press(kVMXOnOffButtonWidgetID));
    EXPECT_EQ(Icon(panel, kVMXOnOffButtonWidgetID), kVMXOnIconID);
    EXPECT_EQ(prefs->GetActiveState(), 1);
    EXPECT_EQ(player.Model().State(), player::PlayerState::Playing) << "switching on starts playback";
    EXPECT_EQ(Level(panel), 5);
    EXPECT_TRUE(Enabled(panel, kVMXPlayPauseButtonWidgetID));
    // The entries count from 0 with the library first, so a later choice of 2 means "Late Night".
    EXPECT_EQ(panel.Entries(kVMXPlaylistDropDownWidgetID),
              (std::vector<std::string>{"Library", "Focus", "Late Night", "Empty"}));
    EXPECT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>("Morning Light"));

    ASSERT_TRUE(panel.Press(kVMXOnOffButtonWidgetID));
    EXPECT_EQ(Icon(panel, kVMXOnOffButtonWidgetID), kVMXOffIconID);
    EXPECT_EQ(prefs->GetActiveState(), 0);
    EXPECT_EQ(player.Model().State(), player::PlayerState::Playing) << "switching off leaves the player playing";
    // Compared as an optional, so that an emptied text is not confused with no text at all.
    EXPECT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>(""));
    EXPECT_EQ(Level(panel), 1);
    // The session began at 0 and had two presses. The refreshes that follow a press add nothing.
    EXPECT_EQ(Operations(), 2u) << "each press is one operation";
}

TEST_F(PanelTest, ModeButtonsKeepTheirStateInTheirIcons)
{
    pagehost::HostPanel& panel = Open();
    ASSERT_TRUE(panel.Press(kVMXOnOffButtonWidgetID));
    // A fresh panel shows repeat off, so three presses go through all and one and back to off.
    // Each pair holds the icon and the mode the player must have after the same press.
    const std::pair<RsrcID, player::RepeatMode> cycle[] = {{kVMXRepeatAllIconID, player::RepeatMode::All},
                                                           {kVMXRepeatOneIconID, player::RepeatMode::One},
                                                           {kVMXRepeatOffIconID, player::RepeatMode::Off}};
    for (const auto& [icon, mode] : cycle) {
        ASSERT_TRUE(panel.Press(kVMXPlaylistModeButtonWidgetID));
        EXPECT_EQ(Icon(panel, kVMXPlaylistModeButtonWidgetID), icon);
        EXPECT_EQ(player.Model().Repeat(0), mode);
    }
    ASSERT_TRUE(panel.Press(kVMXShuffleButtonWidgetID));
    EXPECT_EQ(Icon(panel, kVMXShuffleButtonWidgetID), kVMXShuffleOnIconID);
    EXPECT_TRUE(player.Model().Shuffle(0));

    // With the player unreachable the icon still changes, and the bridge says why.
    player.Plan().Fail("factory", "CreateInstance", REGDB_E_CLASSNOTREG);
    ASSERT_TRUE(panel.Press(kVMXShuffleButtonWidgetID));
    EXPECT_EQ(Icon(panel, kVMXShuffleButtonWidgetID), kVMXShuffleOffIconID);
    // The whole list is compared, so this also proves that the earlier presses raised no alert.
    EXPECT_EQ(test.host->Headless().AlertTexts(), std::vector<std::string>{"ERROR Line: 1194"});
}

TEST_F(PanelTest, ChoosingAPlaylistListsItsTracksAndChoosingATrackPlaysIt)
{
    pagehost::HostPanel& panel = Open();
    ASSERT_TRUE(panel.Press(kVMXOnOffButtonWidgetID));
    // Switching on has already counted as an operation, hence a starting value and not a fixed
    // number.
    const uint32 operations = Operations();
    ASSERT_TRUE(panel.Choose(kVMXPlaylistDropDownWidgetID, 2)); // Late Night
    EXPECT_EQ(Operations(), operations + 1) << "a choice is one operation; the refill that follows none";
    // The escaped bytes form one four-byte UTF-8 character, which takes two UTF-16 units, so the
    // titles also test text conversion beyond the 16-bit range.
    EXPECT_EQ(panel.Entries(kVMXTrackListDropDownWidgetID),
              (std::vector<std::string>{"Café Noir", "\xF0\x9D\x84\x9E Overture"}))
        << "the missing track is left out";
    EXPECT_EQ(player.Model().CurrentPlaylist(), std::optional<std::size_t>(0)) << "listing plays nothing";
    // Position 1 counts within the list as shown, after the missing track was dropped. Playing
    // from it moves the player from playlist 0 to playlist 2.
    ASSERT_TRUE(panel.Choose(kVMXTrackListDropDownWidgetID, 1));
    EXPECT_EQ(player.Model().CurrentPlaylist(), std::optional<std::size_t>(2));
    EXPECT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>("\xF0\x9D\x84\x9E Overture"));
}

TEST_F(PanelTest, SongDetailsClearAfterTwentySecondsAndBroadcastsRefreshThePanel)
{
    pagehost::HostPanel& panel = Open();
    ASSERT_TRUE(panel.Press(kVMXOnOffButtonWidgetID));
    ASSERT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>("Morning Light"));
    // Stops one millisecond short of the limit; the single step after it reaches 20000 and pins
    // the exact moment of clearing.
    test.host->Scheduler().Advance(19999);
    EXPECT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>("Morning Light"));
    test.host->Scheduler().Advance(1);
    EXPECT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>(""));
    EXPECT_EQ(panel.Entries(kVMXPlaylistDropDownWidgetID).size(), 4u) << "the lists keep their entries";

    // The Next Song action refreshes the open panel through the workspace's broadcast.
    test.host->Actions().Invoke(kVMXForwardActionID);
    // The title had been cleared above, so a new one can have come only from a refresh after the
    // action.
    EXPECT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>("Blue Hour"));
}

TEST_F(PanelTest, OpeningAfterAnOperationChangesNothing)
{
    // Raises the session's count to 1 before the panel exists. With a count of 0, as in the
    // fresh-panel test, opening disables the play button; here it must stay enabled.
    VMXUtils::CountOperation();
    pagehost::HostPanel& panel = Open();
    EXPECT_EQ(Icon(panel, kVMXOnOffButtonWidgetID), kVMXOffIconID) << "as created";
    EXPECT_TRUE(Enabled(panel, kVMXPlayPauseButtonWidgetID)) << "the set-up did not switch it off";
}

TEST(PanelStart, ResumesTheStoredOnStateOnlyWhenStartActive)
{
    // Both rounds store the on state and differ only in the start-active setting, so any
    // difference in icon or playback comes from that. Each round needs a host of its own, as the
    // panel reads the setting when it opens.
    for (const bool startActive : {false, true}) {
        SCOPED_TRACE(startActive);
        TestHost test(TestHostOptions::WithoutSibling());
        ASSERT_TRUE(test.Start());
        FaultyPlayer player;
        {
            // Must come after Start, which provides the workspace's preferences, and before the
            // panel opens. The block lets go of them before then.
            InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
            prefs->SetActiveState(1);
            prefs->SetStartActive(startActive ? 1 : 0);
        }
        pagehost::HostPanel* panel = OpenPanel(*test.host);
        ASSERT_NE(panel, nullptr);
        InterfacePtr<IControlView> onOff(panel->QueryWidget(kVMXOnOffButtonWidgetID));
        EXPECT_EQ(onOff->GetRsrcID(), startActive ? kVMXOnIconID : kVMXOffIconID);
        EXPECT_EQ(player.Model().State(),
                  startActive ? player::PlayerState::Playing : player::PlayerState::Stopped);
    }
}

} // namespace

namespace {

/** The panel's class without its timer, as a host without that implementation would build it. */
void WithoutPanelTimer(pmres::ResourceSet& resources)
{
    // Changes the resources in place. Entries that are not class tables are passed over, and of
    // the classes only the panel's loses a binding, so the rest of the plug-in works as declared.
    for (pmres::Resource& resource : resources.resources)
        if (auto* table = std::get_if<pmres::ClassTable>(&resource))
            for (pmres::ClassDeclaration& c : table->classes)
                if (c.id == kVMXPanelWidgetBoss)
                    std::erase_if(c.interfaces, [](const pmres::InterfaceBinding& b) { return b.iid == IID_IPANELTIMER; });
}

TEST_F(PanelTest, ClosingThePanelBeforeTheTimerFiresChangesAndLogsNothing)
{
    pagehost::HostPanel& panel = Open();
    ASSERT_TRUE(panel.Press(kVMXOnOffButtonWidgetID));
    ASSERT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>("Morning Light"));
    // Hiding closes the panel but does not destroy it, so the reference can still be read below.
    ASSERT_TRUE(test.host->Panels().Hide(kVMXPanelWidgetID));
    const uint32 operations = Operations();
    // The full twenty seconds, after which an open panel would have lost its title.
    test.host->Scheduler().Advance(20000);
    EXPECT_EQ(panel.Text(kVMXTitleTextWidgetID), std::optional<std::string>("Morning Light"))
        << "the broadcast reaches no closed panel";
    EXPECT_EQ(Operations(), operations) << "broadcasts are not counted";
    EXPECT_TRUE(test.DataFileLines("velmar.log").empty());
    EXPECT_TRUE(test.host->Headless().Alerts().empty());
}

TEST_F(PanelTest, ViewLevelActionsAndCycleViewsStepThroughTheLevels)
{
    pagehost::HostPanel& panel = Open();
    ASSERT_TRUE(panel.Press(kVMXOnOffButtonWidgetID));
    ASSERT_EQ(Level(panel), 5);
    test.host->Actions().Invoke(kVMXDetail4ActionID);
    EXPECT_EQ(Level(panel), 4);
    EXPECT_TRUE(panel.IsShown(kVMXSongDetailsClusterWidgetID));
    EXPECT_FALSE(panel.IsShown(kVMXTrackListClusterWidgetID));
    // The first round goes from 4 to 5; the second chooses the level already shown.
    for (int round = 0; round < 2; ++round) {
        test.host->Actions().Invoke(kVMXDetail5ActionID);
        EXPECT_EQ(Level(panel), 5) << "choosing it again changes nothing";
    }
    // "Cycle views", declared nowhere, reached through the component: 5, 4, 3, 2, then back to 5.
    InterfacePtr<IActionComponent> component(static_cast<IActionComponent*>(
        test.host->Objects().CreateBoss(kVMXActionComponentBoss, IID_IACTIONCOMPONENT)));
    std::vector<int16> levels;
    // Four steps from level 5 make a full round. Level 1, which belongs to the switched-off panel,
    // is left out.
    for (int i = 0; i < 4; ++i) {
        component->DoAction(kVMXDetailActionID);
        levels.push_back(Level(panel));
    }
    EXPECT_EQ(levels, (std::vector<int16>{4, 3, 2, 5}));
}

TEST(PanelWithoutTimer, ARefreshWithASongShowsTheAlertFailed)
{
    // The linked plug-in's declarations, less the panel's timer.
    pmres::ResourceSet resources = pagehost::ReadPluginResources(MELODEX_LIBRARY_PATH);
    WithoutPanelTimer(resources);
    TestHostOptions options = TestHostOptions::WithoutSibling();
    // Keeps the host from loading the plug-in with its full declarations, as it is added by hand
    // below with the reduced ones.
    options.withMelodex = false;
    TestHost bare(options);
    // Has to happen before Start. The code is the linked plug-in's own entry point; just the
    // declarations differ.
    bare.host->AddLinkedPlugin({"melodex", &GetPlugIn, std::move(resources)});
    ASSERT_TRUE(bare.Start());
    bare.host->Headless().ClearAlerts();
    FaultyPlayer player;
    pagehost::HostPanel* panel = OpenPanel(*bare.host);
    ASSERT_NE(panel, nullptr);
    // Switching on starts a song, and showing its details needs the timer that clears them later.
    // Without it the refresh raises the alert.
    ASSERT_TRUE(panel->Press(kVMXOnOffButtonWidgetID));
    EXPECT_EQ(bare.host->Headless().AlertTexts(), std::vector<std::string>{"failed"});
    EXPECT_EQ(bare.host->Headless().Alerts()[0].buttons, std::vector<std::string>{"OK"});
}

} // namespace
