// Menus built from the probe's menu list, and its actions routed to its
// components with their states.

#include "host/ProbeHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace pagehost;
using testing::ElementsAre;
using testing::HasSubstr;

// Held as a std::string, so that the tests can append sub-menu names with + to form paths such as
// kFlyOut + ":Views...".
const std::string kFlyOut = probe::kMenuName;

/** A menu's items as "NAME", "NAME>" for a sub-menu, "-" for a separator. */
std::vector<std::string> Names(Host& host, std::string_view path)
{
    // Items gives an empty result when the path leads to no menu. That becomes the single entry
    // "(no menu)", so a wrong path can't be mistaken for a menu without items, which gives an
    // empty list.
    const auto items = host.Menus().Items(path);
    if (!items)
        return {"(no menu)"};
    std::vector<std::string> names;
    for (const ShownMenuItem& item : *items)
        names.push_back(item.name + (item.submenu ? ">" : ""));
    return names;
}

// Finds an item by its exact name and returns a copy. A path without a menu counts as an empty
// menu, so both misses end in one test failure and a default item, and the calling test goes on.
ShownMenuItem Item(Host& host, std::string_view path, std::string_view name)
{
    // value_or hands back a vector by value, which the loop keeps alive until it ends.
    // Dereferencing the temporary result here instead would leave the loop reading a destroyed
    // vector.
    for (const ShownMenuItem& item : host.Menus().Items(path).value_or(std::vector<ShownMenuItem>{}))
        if (item.name == name)
            return item;
    ADD_FAILURE() << "no item " << name << " in " << path;
    return {};
}

class ActionMenuTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // started host.
    void SetUp() override { ASSERT_TRUE(probe->Start()) << probe.diagnostics.str(); }

    ProbeHost probe;
};

TEST_F(ActionMenuTest, TheMainMenuBarHasTheHostsMenus)
{
    Host& host = *probe.host;
    const auto top = host.Menus().Items("");
    ASSERT_TRUE(top);
    std::vector<std::string> mnemonics;
    for (const ShownMenuItem& item : *top)
        mnemonics.push_back(item.mnemonic);
    EXPECT_THAT(Names(host, ""), ElementsAre("File>", "Edit>", "Window>", "Help>"));
    EXPECT_THAT(mnemonics, ElementsAre("F", "E", "W", "H"));
    EXPECT_THAT(Names(host, "File"), ElementsAre("Run Script...", "Quit"));
    EXPECT_THAT(Names(host, "Edit"), ElementsAre("Keyboard Shortcuts..."));

    // Colons separate the elements of a path, here the menu and then its item. Choosing Quit
    // records a request that the next line reads; the host object is still there to answer.
    EXPECT_EQ(host.Menus().Choose("File:Quit"), MenuManager::Choice::kChosen);
    EXPECT_TRUE(host.QuitRequested());
}

TEST_F(ActionMenuTest, PlugInEntriesArePlacedByPathAndPosition)
{
    struct Case {
        std::string path;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"Help", {"About Plug-ins>"}},
        {"Help:About Plug-ins", {"Probe Maker>"}},
        {"Help:About Plug-ins:Probe Maker", {"Probe About..."}},
        {kFlyOut, {"Views...>", "Probe check", "Never enabled", "-", "Probe About..."}},
        {kFlyOut + ":Views...", {"Level one", "Level two"}},
        {"Help:Nothing", {"(no menu)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(*probe.host, c.path), c.names) << c.path;
    // The mnemonic is the fourth letter of the name, which shows that it comes from a marked
    // position and is not simply the first letter.
    EXPECT_EQ(Item(*probe.host, "Help:About Plug-ins", "Probe Maker").mnemonic, "b");
    EXPECT_THAT(probe->Menus().FlyoutMenus(), ElementsAre(kFlyOut));
}

TEST(MenuTranslation, FollowsTheLocaleElementByElement)
{
    // The first element spells out its type because the braces of the second give the compiler
    // nothing to deduce from.
    for (const auto& [locale, views] : {std::pair<uint32, std::string>{1, "Views..."}, {3, "Ansichten..."}}) {
        // The fixture's probe takes no locale, so this test builds its own. Each pass destroys its
        // probe before the next one starts, as a process runs one host at a time.
        ProbeHost probe(locale);
        ASSERT_TRUE(probe->Start());
        EXPECT_EQ(Names(*probe.host, kFlyOut).front(), views + ">") << locale;
        // The path is built from the translated name, so the sub-menu must be found under the name
        // it shows. Its two items read the same in both locales.
        EXPECT_THAT(Names(*probe.host, kFlyOut + ":" + views), ElementsAre("Level one", "Level two")) << locale;
    }
}

TEST_F(ActionMenuTest, MalformedEntriesAreReportedAndLeftOut)
{
    // Places are given in the form "Main:&Help", with the menu bar's name and the ampersand, while
    // Names reads the same menu as "Help". The first entry fails on its action, the second on the
    // gap between its two colons.
    probe->Menus().Place({ActionID{0x7E6FF}, "Main:&Help", 1, false}, "test");
    probe->Menus().Place({probe::kPlayAction, "Main:&Help::Deeper", 1, false}, "test");
    EXPECT_THAT(probe.DiagnosticLines(), ElementsAre(HasSubstr("names action 0x7E6FF"), HasSubstr("empty element")));
    // Help still has its one sub-menu: neither entry left an item or a half-built "Deeper" path
    // behind.
    EXPECT_THAT(Names(*probe.host, "Help"), ElementsAre("About Plug-ins>"));
}

TEST(SplitMnemonic, TakesTheLetterAfterTheFirstSingleAmpersand)
{
    // A single ampersand is dropped and the letter after it becomes the mnemonic, so "pl&ug-in"
    // gives "u". A doubled one stands for one real ampersand and marks nothing, and one at the
    // very end has no letter to mark, so it stays in the text.
    const std::pair<std::string, MnemonicText> cases[] = {
        {"&Help", {"Help", "H"}},
        {"About this pl&ug-in...", {"About this plug-in...", "u"}},
        {"Fish && Chips", {"Fish & Chips", ""}},
        {"Plain", {"Plain", ""}},
        {"Trailing&", {"Trailing&", ""}},
    };
    for (const auto& [text, split] : cases)
        EXPECT_EQ(SplitMnemonic(text), split) << text;
}

TEST_F(ActionMenuTest, ChoosingAnItemRunsItsActionOnOneComponentPerClass)
{
    Host& host = *probe.host;
    // The two Views actions go to the same component class with another class's action in between,
    // so the third call shows whether the first component is used again.
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":Views...:Level two"), MenuManager::Choice::kChosen);
    EXPECT_TRUE(host.Actions().Invoke(probe::kOtherAction));
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":Views...:Level one"), MenuManager::Choice::kChosen);
    EXPECT_THAT(probe::Seen().actions,
        ElementsAre(probe::Call{probe::kComponentBoss, probe::kLevel2Action, false, {0, 0}, false},
            probe::Call{probe::kOtherComponentBoss, probe::kOtherAction, false, {0, 0}, false},
            probe::Call{probe::kComponentBoss, probe::kLevel1Action, false, {0, 0}, false}));
    // Three actions but two components: "Level one" ran on the component already built for "Level
    // two". Both live on until shut-down, which destroys them.
    EXPECT_EQ(probe::Seen().componentsBuilt, 2);
    EXPECT_EQ(probe::Seen().componentsDestroyed, 0);
    probe->Shutdown();
    EXPECT_EQ(probe::Seen().componentsDestroyed, 2);
    EXPECT_THAT(probe.DiagnosticLines(), testing::IsEmpty());
}

TEST_F(ActionMenuTest, TheComponentSetsTheStatesOfItsCustomEnabledActionsOnly)
{
    Host& host = *probe.host;
    // Each call of Item asks for the menu's items afresh, so the states are brought up to date
    // every time and the later checks see the newest ones.
    EXPECT_FALSE(Item(host, kFlyOut, "Probe check").checked);
    EXPECT_TRUE(Item(host, kFlyOut, "Probe check").enabled);
    EXPECT_FALSE(Item(host, kFlyOut, "Never enabled").enabled);
    EXPECT_TRUE(Item(host, kFlyOut, "Probe About...").enabled);
    // The list must not be empty before back() is called on it, hence the fatal check.
    ASSERT_FALSE(probe::Seen().updates.empty());
    // One call per showing, with the host's list: only those actions, each enabled.
    EXPECT_THAT(probe::Seen().updates.back(), ElementsAre(std::pair{probe::kCheckAction, kEnabledAction},
                                                  std::pair{probe::kNeverEnabledAction, kEnabledAction}));

    // The action flips the component's own tick, and the item shows it at the next reading:
    // unchecked, checked, then unchecked again.
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":Probe check"), MenuManager::Choice::kChosen);
    EXPECT_TRUE(Item(host, kFlyOut, "Probe check").checked);
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":Probe check"), MenuManager::Choice::kChosen);
    EXPECT_FALSE(Item(host, kFlyOut, "Probe check").checked);

    // Remembered so that the four refused choices below can be shown to have run no action.
    const std::size_t actions = probe::Seen().actions.size();
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":Never enabled"), MenuManager::Choice::kDisabled);
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":Nothing"), MenuManager::Choice::kNoSuchItem);
    // Names lists a separator as "-", but it can't be chosen by that name and counts as no item. A
    // sub-menu is found, yet has no action to run, and so gets its own answer.
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":-"), MenuManager::Choice::kNoSuchItem);
    EXPECT_EQ(host.Menus().Choose(kFlyOut + ":Views..."), MenuManager::Choice::kNotAnAction);
    EXPECT_EQ(probe::Seen().actions.size(), actions) << "nothing ran";
}

TEST(ActionStateList, IgnoresEntriesOutsideTheList)
{
    // With one entry, index 0 is the one valid index, and its state starts as kEnabledAction.
    // Writes to 1 and -1 must neither grow the list nor touch entry 0; reads there give
    // kInvalidActionID and the state 0.
    ActionStateList list({probe::kCheckAction});
    list.SetNthActionState(1, kSelectedAction);
    list.SetNthActionState(-1, kSelectedAction);
    EXPECT_EQ(list.Length(), 1);
    EXPECT_EQ(list.GetNthActionState(0), kEnabledAction);
    EXPECT_EQ(list.GetNthAction(1), kInvalidActionID);
    EXPECT_EQ(list.GetNthActionState(-1), 0);
}

} // namespace
