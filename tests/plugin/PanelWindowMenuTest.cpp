// The panel through the host's Window menu: its item and check, the show/hide
// action the host carries out, the levels from the plug-in's resource, and the
// open panels the host's settings bring back in the next run.

#include "support/TestHost.h"

#include "plugin/VMXID.h"

#include <pagehost/Menus.h>
#include <pagehost/Panels.h>
#include <sdk/IPanelDetailController.h>
#include <sdk/LocaleSetting.h>
#include <sdk/ResourceLocator.h>

#include <gtest/gtest.h>

namespace {

// Menu paths are joined with colons. The item's path is this one plus the item's name, so the two
// constants must change together.
constexpr const char* kSubMenu = "Window:Velmar";
constexpr const char* kItem = "Window:Velmar:Velmar Melodex";

// Find looks a panel up by this locator, so it has to match the one the host opens the panel with
// when the menu item is chosen.
ResourceLocator PanelIndex()
{
    return ResourceLocator(WLocaleSetting::GetLocale(), kVMXPluginID, RsrcType{501}, RsrcID{700}, kTrue);
}

/** The Window menu's panel item as shown; fails the test when it is missing. */
pagehost::ShownMenuItem PanelItem(pagehost::Host& host)
{
    // Read anew on each call: an item returned earlier keeps its old check mark, so the tests call
    // this again after every choice.
    const auto items = host.Menus().Items(kSubMenu);
    EXPECT_TRUE(items.has_value()) << "no menu " << kSubMenu;
    if (items)
        for (const pagehost::ShownMenuItem& item : *items)
            if (item.name == "Velmar Melodex")
                return item;
    // Also reached when the menu itself is missing. The default item returned next has no check,
    // and this failure keeps a test that expects it unchecked from passing.
    ADD_FAILURE() << "no item Velmar Melodex in " << kSubMenu;
    return {};
}

TEST(PanelWindowMenu, OffersThePanelCheckedWhileItIsShown)
{
    TestHost test(TestHostOptions::WithoutSibling());
    ASSERT_TRUE(test.Start());
    const auto window = test.host->Menus().Items("Window");
    ASSERT_TRUE(window.has_value());
    // The plug-in adds a single submenu to the Window menu, and the panel's item sits inside it.
    ASSERT_EQ(window->size(), 1u);
    EXPECT_EQ((*window)[0].name, "Velmar");
    EXPECT_TRUE((*window)[0].submenu);

    pagehost::ShownMenuItem item = PanelItem(*test.host);
    EXPECT_EQ(item.action, kVMXPanelWidgetActionID);
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.checked);
    EXPECT_EQ(test.host->Panels().Find(PanelIndex()), nullptr) << "no panel before it is asked for";

    // The item is a toggle: this choice shows the panel, the next one hides it, and the action
    // invoked later shows it again.
    ASSERT_EQ(test.host->Menus().Choose(kItem), pagehost::MenuManager::Choice::kChosen);
    pagehost::HostPanel* panel = test.host->Panels().Find(PanelIndex());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->ID(), kVMXPanelWidgetID);
    EXPECT_TRUE(PanelItem(*test.host).checked);

    ASSERT_EQ(test.host->Menus().Choose(kItem), pagehost::MenuManager::Choice::kChosen);
    // The pointer found earlier stays good, because hiding leaves the panel object in place.
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_FALSE(PanelItem(*test.host).checked);

    ASSERT_TRUE(test.host->Actions().Invoke(kVMXPanelWidgetActionID));
    EXPECT_TRUE(panel->IsOpen()) << "the action shows the hidden panel again";
    EXPECT_EQ(test.host->Panels().Panels().size(), 1u) << "the panel is kept, not built again";
    // The host's own messages carry this prefix, so finding none means it had nothing to report.
    EXPECT_EQ(test.diagnostics.str().find("pagehost:"), std::string::npos) << test.diagnostics.str();
}

TEST(PanelWindowMenu, TheLevelsComeFromThePluginsResource)
{
    TestHost test(TestHostOptions::WithoutSibling());
    ASSERT_TRUE(test.Start());
    ASSERT_TRUE(test.host->Actions().Invoke(kVMXPanelWidgetActionID));
    pagehost::HostPanel* panel = test.host->Panels().Find(PanelIndex());
    ASSERT_NE(panel, nullptr);
    InterfacePtr<IPanelDetailController> detail(panel->Boss(), IID_IPANELDETAILCONTROLLER);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->GetDetailLevelCount(), 5);
    EXPECT_EQ(panel->Level(), 1);
    EXPECT_FALSE(panel->IsShown(kVMXPlaylistClusterWidgetID));
    // Level 4 brings in the playlist and the song details but leaves out the track list.
    panel->SetLevel(4);
    EXPECT_TRUE(panel->IsShown(kVMXPlaylistClusterWidgetID));
    EXPECT_TRUE(panel->IsShown(kVMXSongDetailsClusterWidgetID));
    EXPECT_FALSE(panel->IsShown(kVMXTrackListClusterWidgetID));
}

TEST(PanelWindowMenu, TheNextRunReopensTheOpenPanelAtItsLevel)
{
    // Declared outside the blocks so that the folder outlives all three hosts; it is what carries
    // the open panel from one run to the next.
    TempDir data;
    const std::string folder = data.Root().string();
    {
        TestHost test(TestHostOptions::WithoutSibling().InDataFolder(folder));
        ASSERT_TRUE(test.Start());
        ASSERT_EQ(test.host->Menus().Choose(kItem), pagehost::MenuManager::Choice::kChosen);
        // Differs from level 1, at which a new panel opens, so a level that was not restored would
        // be noticed.
        test.host->Panels().Find(PanelIndex())->SetLevel(3);
        // Called here and not left to the destructor, so that messages from shutting down are in
        // the diagnostics checked next.
        test.Shutdown();
        EXPECT_EQ(test.diagnostics.str().find("pagehost:"), std::string::npos) << test.diagnostics.str();
    }
    {
        TestHost test(TestHostOptions::WithoutSibling().InDataFolder(folder));
        ASSERT_TRUE(test.Start());
        // Nothing was chosen in this run, so a panel found here was opened by the host from its
        // stored settings.
        pagehost::HostPanel* panel = test.host->Panels().Find(PanelIndex());
        ASSERT_NE(panel, nullptr) << "not reopened";
        EXPECT_TRUE(panel->IsOpen());
        EXPECT_EQ(panel->Level(), 3);
        // Level 3 shows the track list although level 4 hides it: a higher level does not simply
        // add to the one below.
        EXPECT_TRUE(panel->IsShown(kVMXTrackListClusterWidgetID));
        EXPECT_TRUE(PanelItem(*test.host).checked);
        // The panel is open and its item checked, so this choice hides it and leaves the third run
        // nothing to reopen.
        ASSERT_EQ(test.host->Menus().Choose(kItem), pagehost::MenuManager::Choice::kChosen);
        test.Shutdown();
        EXPECT_EQ(test.diagnostics.str().find("pagehost:"), std::string::npos) << test.diagnostics.str();
    }
    {
        TestHost test(TestHostOptions::WithoutSibling().InDataFolder(folder));
        ASSERT_TRUE(test.Start());
        EXPECT_EQ(test.host->Panels().Find(PanelIndex()), nullptr) << "a panel hidden at shut-down is not reopened";
        EXPECT_FALSE(PanelItem(*test.host).checked);
    }
}

} // namespace
