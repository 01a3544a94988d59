// Panels built from a view: widgets found by depth, a button press and a
// drop-down's choice through their subjects, filling versus choosing, redraw
// counts, the detail-level controller, the panel timer on the host's clock,
// and the panel registry opening and closing panels with their observer.

#include "support/TempDir.h"

#include <pagehost/Host.h>
#include <pagehost/Panels.h>
#include <pagehost/TaskScheduler.h>
#include <sdk/CObserver.h>
#include <sdk/HostIDs.h>
#include <sdk/IDropDownListController.h>
#include <sdk/IPanelControlData.h>
#include <sdk/IPanelDetailController.h>
#include <sdk/IPanelMenuData.h>
#include <sdk/IPanelTimer.h>
#include <sdk/IPanelUtils.h>
#include <sdk/IStringListControlData.h>
#include <sdk/ITextControlData.h>
#include <sdk/ISession.h>
#include <sdk/ISubject.h>
#include <sdk/ImplementationFunctions.h>
#include <sdk/UtilsBoss.h>
#include <sdk/WidgetMessages.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using namespace pagehost;
using testing::ElementsAre;
using testing::IsEmpty;

// The tests run a real Host with one linked plug-in whose view, classes and version record are
// built in memory by Resources(). Each test shows the view through Show(), drives the resulting
// panel by its interfaces or as a user would, and checks widget state, return values and the
// notifications collected in Log(). That record is shared by the whole process and cleared in
// SetUp() before the host starts. Several tests run a table of steps in which each step starts
// from the state the previous one left, so the order of the rows matters.
constexpr PluginID kPlugin{0x7E700};
constexpr ClassID kTestPanelBoss{0x7E700};
constexpr ImplementationID kTestObserverImpl{0x7E700};
constexpr RsrcID kViewID{400};

// The IDs mirror the tree built in Resources(): 0x7E711 to 0x7E715 lie inside group A, 0x7E722 in
// group B and 0x7E731 in group C, while groups D and E are empty. kUnknown is in no view, so
// lookups of it must fail.
constexpr WidgetID kPanelID{0x7E700};
constexpr WidgetID kGroupA{0x7E710};
constexpr WidgetID kPlayButton{0x7E711};
constexpr WidgetID kTitle{0x7E712};
constexpr WidgetID kNested{0x7E713};
constexpr WidgetID kList{0x7E714};
constexpr WidgetID kDisabledButton{0x7E715};
constexpr WidgetID kGroupB{0x7E720};
constexpr WidgetID kSeparator{0x7E722};
constexpr WidgetID kGroupC{0x7E730};
constexpr WidgetID kHiddenButton{0x7E731};
constexpr WidgetID kGroupD{0x7E740};
constexpr WidgetID kGroupE{0x7E750};
constexpr WidgetID kUnknown{0x7E7FF};

/** One notification the test observer saw: from which widget. */
struct Seen {
    MessageID change;
    PMIID protocol;
    WidgetID from;
    bool operator==(const Seen&) const = default;
};

// Holds plain values with defaults, so assigning an empty Record resets every counter and the list
// at once.
struct Record {
    std::vector<Seen> seen;
    int attached = 0;
    int detached = 0;
    int timerCalls = 0;
};

// The observer is created through the implementation registry and the timer callback is a plain
// function, so neither is handed a pointer to the fixture. Both reach the record through this
// function-local static instead.
Record& Log()
{
    static Record record;
    return record;
}

// The callback given to IPanelTimer::Start. The timer test expects no second call after it has
// returned 0.
int32 CountTimerCall()
{
    ++Log().timerCalls;
    return 0;
}

/** The panel's observer: follows its three buttons and its drop-down list. */
class TestObserver : public CObserver {
public:
    explicit TestObserver(IPMUnknown* boss) : CObserver(boss, IID_IOBSERVER) {}

    // The count goes up before any widget is looked up, so it tells how often the observer was
    // asked to attach, not how many subjects it found.
    void AttachToSubjects() override
    {
        ++Log().attached;
        ForEachSubject([](ISubject& s, IObserver* o, PMIID p) { s.AttachObserver(o, p, IID_IOBSERVER); });
    }
    void DetachFromSubjects() override
    {
        ++Log().detached;
        ForEachSubject([](ISubject& s, IObserver* o, PMIID p) { s.DetachObserver(o, p, IID_IOBSERVER); });
    }
    // The subject sits on the widget's own boss, so asking it for IControlView yields the ID of
    // the sender. A subject without a control view is still recorded, under kInvalidWidgetID,
    // rather than dropped.
    void HandleChange(MessageID change, ISubject* subject, PMIID protocol, void*) override
    {
        InterfacePtr<IControlView> from(subject, IID_ICONTROLVIEW);
        Log().seen.push_back({change, protocol, from ? from->GetWidgetID() : kInvalidWidgetID});
    }

private:
    // Attaching and detaching share this loop so that both use the same widgets and the same
    // protocols; a pair attached but not detached would go on notifying a closed panel. The
    // widgets are found through the IPanelControlData of the observer's own boss, and an entry for
    // which no subject results is skipped.
    template <class F> void ForEachSubject(F&& f)
    {
        InterfacePtr<IPanelControlData> panel(this, IID_IPANELCONTROLDATA);
        // Buttons are observed on the trigger protocol and the list on the string-list protocol.
        // The disabled and the hidden button are followed too, so that a notification they should
        // not send would show up in the record.
        const std::pair<WidgetID, PMIID> subjects[] = {{kPlayButton, IID_ITRIGGERCONTROLDATA},
            {kDisabledButton, IID_ITRIGGERCONTROLDATA}, {kHiddenButton, IID_ITRIGGERCONTROLDATA},
            {kList, IID_ISTRINGLISTCONTROLDATA}};
        for (const auto& [id, protocol] : subjects) {
            InterfacePtr<IControlView> widget(panel ? panel->QueryWidget(id) : nullptr);
            if (InterfacePtr<ISubject> subject(widget.get(), IID_ISUBJECT); subject)
                f(*subject, this, protocol);
        }
    }
};

// The smallest plug-in the host can link. It keeps the ID it is given and returns an empty
// resource file, since its resources are handed over beside it in AddLinkedPlugin().
class TestPlugIn final : public IPlugIn {
public:
    bool Load(ISession*) override { return true; }
    bool Unload() override { return true; }
    bool CanUnloadWhileRunning() override { return false; }
    bool IsRequiredAtStartup() override { return true; }
    void ApplicationStateChanged(int32) override {}
    PluginID GetPluginID() const override { return id_; }
    void SetPluginID(PluginID id) override { id_ = id; }
    IDFile GetResourceFile() const override { return {}; }
    // Registers the observer's create, destroy and size functions under kTestObserverImpl. The
    // class table in Resources() names the same ID for IID_IOBSERVER, and that match is what puts
    // a TestObserver on the panel's boss.
    void Register(uint32 id, ISession* session) override
    {
        InterfacePtr<IImplementationRegistry> registry(session, IID_IIMPLEMENTATIONREGISTRY);
        if (registry)
            registry->RegisterImplementation(id, kTestObserverImpl, &ImplementationFunctions<TestObserver>::Create,
                &ImplementationFunctions<TestObserver>::Destroy, &ImplementationFunctions<TestObserver>::Size, nullptr,
                0);
    }

private:
    PluginID id_;
};

// There is one plug-in object for the whole process, so hosts made one after another, even within
// one test, get the same instance and the plug-in ID it still holds.
IPlugIn* GetTestPlugIn()
{
    static TestPlugIn plugin;
    return &plugin;
}

// Every widget gets the same frame, since only the root's is set separately. Text, icon and the
// enabled state are left at their defaults for the caller to change on the returned value.
pmres::Widget W(ClassID cls, WidgetID id, std::vector<pmres::Widget> children = {}, bool visible = true)
{
    pmres::Widget w;
    w.widgetClass = cls;
    w.id = id;
    w.frame = {0, 0, 100, 20};
    w.visible = visible;
    w.children = std::move(children);
    return w;
}

// Builds a fresh set on each call, so one host can take it over by move without affecting the
// next.
pmres::ResourceSet Resources()
{
    using Kind = pmres::ClassDeclaration::Kind;
    pmres::PluginVersion version;
    version.id = RsrcID{1};
    version.plugin = kPlugin;
    version.pluginVersion = {1, 0};
    version.hostVersion = {4, 0};
    version.products = {0x101};
    version.featureSets = pmres::kAnyProduct;
    version.versionText = "1.0.0.0";

    pmres::Widget play = W(kIconButtonWidgetBoss, kPlayButton);
    play.icon = RsrcID{0x7E7};
    pmres::Widget title = W(kStaticTextWidgetBoss, kTitle);
    title.text = "Title";
    title.textIsKey = false;
    // Disabled but visible, which lets the press test tell a refusal for being disabled from one
    // for being hidden.
    pmres::Widget disabled = W(kIconButtonWidgetBoss, kDisabledButton);
    disabled.enabled = false;
    // The root's class is the test's own panel class, so the observer, menu, detail and timer
    // interfaces land on the panel itself. Group C is declared hidden while the button inside it
    // stays visible, which separates a widget's own flag from whether it can be seen. D and E have
    // no children and serve only the detail levels.
    pmres::Widget root = W(kTestPanelBoss, kPanelID,
        {W(kGroupPanelWidgetBoss, kGroupA,
             {play, title, W(kGroupPanelWidgetBoss, kNested, {W(kDropDownListWidgetBoss, kList), disabled})}),
            W(kGroupPanelWidgetBoss, kGroupB, {W(kSeparatorWidgetBoss, kSeparator)}),
            W(kGroupPanelWidgetBoss, kGroupC, {W(kIconButtonWidgetBoss, kHiddenButton)}, false),
            W(kGroupPanelWidgetBoss, kGroupD), W(kGroupPanelWidgetBoss, kGroupE)});
    root.frame = {0, 0, 200, 300};
    root.menuName = "TestPanelMenu";

    // The class table derives kTestPanelBoss from kPanelWidgetBoss and adds four interfaces: the
    // observer comes from this plug-in, the other three use implementation IDs this plug-in does
    // not register. The view's ID and type must agree with the locator in Show(), or no panel is
    // built.
    return {{
        pmres::ClassTable{RsrcID{1},
            {{Kind::NewClass, kTestPanelBoss, kPanelWidgetBoss,
                {{IID_IPANELMENUDATA, kPanelMenuDataImpl}, {IID_IOBSERVER, kTestObserverImpl},
                    {IID_IPANELDETAILCONTROLLER, kPanelDetailControllerImpl},
                    {IID_IPANELTIMER, kPanelTimerImpl}}}}},
        pmres::ImplementationList{RsrcID{1}, 259, {kTestObserverImpl}},
        version,
        pmres::View{kViewID, pmres::kViewRsrcType, root},
    }};
}

PMString Plain(const char* text) { return PMString(text, PMString::kNoTranslate); }

/** Level n shows groups A to the n-th of A, B, C, D, E. */
const PanelLevels kLevels = {{kGroupA}, {kGroupA, kGroupB}, {kGroupA, kGroupB, kGroupC},
    {kGroupA, kGroupB, kGroupC, kGroupD}, {kGroupA, kGroupB, kGroupC, kGroupD, kGroupE}};

class PanelTest : public testing::Test {
protected:
    // The plug-in is linked before the host starts; Start() is left to SetUp(), where a failure
    // can end the test with an assertion.
    PanelTest()
    {
        HostOptions options;
        options.dataDir = data.Root().string();
        host = std::make_unique<Host>(options, diagnostics);
        host->AddLinkedPlugin({"panel-test", &GetTestPlugIn, Resources()});
    }
    // Clearing comes before the start so that counts left by an earlier test in the same process,
    // including those from its shut-down, are gone before this host can add its own.
    void SetUp() override
    {
        Log() = {};
        ASSERT_TRUE(host->Start()) << diagnostics.str();
    }

    // Passing std::nullopt shows the panel without level data, which differs from the default of
    // five levels. The result is null when the view cannot be shown, so callers assert on it
    // first.
    HostPanel* Show(const std::optional<PanelLevels>& levels = kLevels)
    {
        const ResourceLocator view(PMLocaleId{0x101, 1}, kPlugin, pmres::kViewRsrcType, kViewID, kFalse);
        return host->Panels().Show(view, levels);
    }
    // Goes from the widget's control view to another interface on the same boss. The result is
    // empty if the widget does not offer that interface.
    template <class T> static InterfacePtr<T> Widget(HostPanel& panel, WidgetID id, PMIID iid)
    {
        InterfacePtr<IControlView> view(panel.QueryWidget(id));
        return InterfacePtr<T>(view.get(), iid);
    }

    // Declared before the host because members are destroyed in reverse order: the folder and the
    // stream must outlive the host that was given them.
    TempDir data;
    std::ostringstream diagnostics;
    std::unique_ptr<Host> host;
};

TEST_F(PanelTest, TheViewBuildsOneWidgetPerDeclarationFoundByDepth)
{
    HostPanel* panel = Show(std::nullopt);
    ASSERT_NE(panel, nullptr) << diagnostics.str();
    InterfacePtr<IPanelControlData> root(panel->Boss(), IID_IPANELCONTROLDATA);
    ASSERT_TRUE(root);
    // Only direct children count. The five groups make 5, although the tree holds twelve widgets
    // below the root.
    EXPECT_EQ(root->Length(), 5);

    // The depth at which each widget first comes within reach, with the root's children at 1.
    // kList lies under group A and then kNested, so a search to depth 2 misses it and one to depth
    // 3 finds it.
    const struct {
        WidgetID id;
        int32 shallowest;
    } cases[] = {{kGroupA, 1}, {kPlayButton, 2}, {kNested, 2}, {kList, 3}, {kDisabledButton, 3}, {kSeparator, 2},
        {kHiddenButton, 2}};
    for (const auto& c : cases) {
        InterfacePtr<IControlView> tooShallow(root->QueryWidget(c.id, c.shallowest - 1));
        InterfacePtr<IControlView> found(root->QueryWidget(c.id, c.shallowest));
        InterfacePtr<IControlView> whole(root->QueryWidget(c.id));
        EXPECT_FALSE(tooShallow) << c.id.Get();
        ASSERT_TRUE(found) << c.id.Get();
        EXPECT_EQ(found->GetWidgetID(), c.id);
        // Both searches must reach the same object, not two widgets that happen to carry the same
        // ID.
        EXPECT_EQ(whole.get(), found.get());
    }
    // An ID that is nowhere in the tree and an index just past the five children both give null
    // instead of failing.
    EXPECT_EQ(root->QueryWidget(kUnknown), nullptr);
    EXPECT_EQ(root->QueryNthWidget(5), nullptr);

    // Declared state: icon, enabled, visible, text, the fly-out menu's name, frames.
    InterfacePtr<IControlView> play(panel->QueryWidget(kPlayButton));
    EXPECT_EQ(play->GetRsrcID(), RsrcID{0x7E7});
    EXPECT_FALSE(InterfacePtr<IControlView>(panel->QueryWidget(kDisabledButton))->IsEnabled());
    // IsVisible() reports the widget's own flag, whereas IsShown() also takes the groups around it
    // into account, so the two differ for a button in a hidden group.
    EXPECT_TRUE(InterfacePtr<IControlView>(panel->QueryWidget(kHiddenButton))->IsVisible());
    EXPECT_FALSE(panel->IsShown(kHiddenButton)) << "group C is hidden at first";
    EXPECT_EQ(panel->Text(kTitle), "Title");
    // A widget without text answers with no value, which is distinct from an empty text.
    EXPECT_EQ(panel->Text(kPlayButton), std::nullopt);
    InterfacePtr<IPanelMenuData> menu(panel->Boss(), IID_IPANELMENUDATA);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->GetMenuName(), Plain("TestPanelMenu"));
    // The search from the panel includes the panel itself.
    EXPECT_EQ(InterfacePtr<IControlView>(panel->QueryWidget(kPanelID))->GetWidgetID(), kPanelID);
    for (const WidgetID id : {kGroupA, kPlayButton, kList, kTitle, kSeparator})
        EXPECT_EQ(panel->Redraws(id), 0) << "building draws nothing yet: " << id.Get();
    EXPECT_THAT(diagnostics.str(), IsEmpty());
}

TEST_F(PanelTest, APressNotifiesTheButtonsSubjectOnlyWhenItCanBePressed)
{
    HostPanel* panel = Show(std::nullopt);
    ASSERT_NE(panel, nullptr) << diagnostics.str();
    // A press needs a button that is enabled and shown together with its group. The refused rows
    // break one condition each: disabled, inside a hidden group, not a button, or not in the
    // panel.
    const struct {
        WidgetID id;
        bool pressed;
    } cases[] = {{kPlayButton, true}, {kDisabledButton, false}, {kHiddenButton, false} /* its group is hidden */,
        {kTitle, false}, {kSeparator, false}, {kGroupA, false}, {kUnknown, false}};
    for (const auto& c : cases) {
        Log().seen.clear();
        EXPECT_EQ(panel->Press(c.id), c.pressed) << c.id.Get();
        if (c.pressed)
            EXPECT_THAT(Log().seen, ElementsAre(Seen{kButtonPressedMessage, IID_ITRIGGERCONTROLDATA, c.id}));
        else
            EXPECT_THAT(Log().seen, IsEmpty()) << c.id.Get();
    }
    // Showing the group is enough, because the button's own visible flag was set from the start.
    InterfacePtr<IControlView>(panel->QueryWidget(kGroupC))->Show(kTrue);
    EXPECT_TRUE(panel->Press(kHiddenButton)) << "shown with its group";
}

// AddString and Clear take a redraw flag followed by a notify flag, and so do Select and Deselect.
// Here the notify flag and the kind of change decide what the observer sees.
TEST_F(PanelTest, OnlyAChoiceNotifiesASelectionChangeAndFillingNeverDoes)
{
    HostPanel* panel = Show();
    ASSERT_NE(panel, nullptr);
    auto strings = Widget<IStringListControlData>(*panel, kList, IID_ISTRINGLISTCONTROLDATA);
    auto list = Widget<IDropDownListController>(*panel, kList, IID_IDROPDOWNLISTCONTROLLER);
    ASSERT_TRUE(strings && list);
    constexpr int32 kEnd = IStringListControlData::kEnd;
    const Seen listChanged{kListChangedMessage, IID_ISTRINGLISTCONTROLDATA, kList};
    const Seen selectionChanged{kSelectionChangedMessage, IID_ISTRINGLISTCONTROLDATA, kList};

    // The list grows from b to a, b and then a, b, c, so index 2 is the last valid one. Select(3)
    // therefore neither moves the selection from 2 nor notifies, and Choose() with 7 returns false
    // and leaves it at 0. A clear reports only the list change, even when a selection is lost with
    // it.
    const struct {
        const char* what;
        std::function<void()> step;
        std::vector<Seen> seen;
        int32 selected;
    } steps[] = {
        {"fill, notifying", [&] { strings->AddString(Plain("b"), kEnd, kTrue, kTrue); }, {listChanged}, -1},
        {"fill at the front, silently", [&] { strings->AddString(Plain("a"), 0, kTrue, kFalse); }, {}, -1},
        {"fill, notifying", [&] { strings->AddString(Plain("c"), kEnd, kFalse, kTrue); }, {listChanged}, -1},
        {"select, silently", [&] { list->Select(1, kTrue, kFalse); }, {}, 1},
        {"select, notifying", [&] { list->Select(2, kTrue, kTrue); }, {selectionChanged}, 2},
        {"select outside the list", [&] { list->Select(3, kTrue, kTrue); }, {}, 2},
        {"a person's choice", [&] { EXPECT_TRUE(panel->Choose(kList, 0)); }, {selectionChanged}, 0},
        {"a choice outside the list", [&] { EXPECT_FALSE(panel->Choose(kList, 7)); }, {}, 0},
        {"deselect, silently", [&] { list->Deselect(kTrue, kFalse); }, {}, IDropDownListController::kNoSelection},
        {"select again", [&] { list->Select(1, kFalse, kFalse); }, {}, 1},
        {"clear, notifying: the selection goes silently", [&] { strings->Clear(kTrue, kTrue); }, {listChanged},
            IDropDownListController::kNoSelection},
        {"clear, silently", [&] { strings->Clear(kFalse, kFalse); }, {}, IDropDownListController::kNoSelection},
    };
    // The record is emptied before each step, so a comparison covers that step's notifications
    // alone, while the list and its selection carry over.
    for (const auto& s : steps) {
        Log().seen.clear();
        s.step();
        EXPECT_EQ(Log().seen, s.seen) << s.what;
        EXPECT_EQ(list->GetSelected(), s.selected) << s.what;
    }
    // The list is empty after the last clear. Adding x at the end and then y at position 0 gives
    // y, x, so x is found at 1 and the absent z gives -1.
    strings->AddString(Plain("x"), kEnd, kFalse, kFalse);
    strings->AddString(Plain("y"), 0, kFalse, kFalse);
    EXPECT_THAT(panel->Entries(kList), ElementsAre("y", "x"));
    EXPECT_EQ(strings->GetIndex(Plain("x")), 1);
    EXPECT_EQ(strings->GetIndex(Plain("z")), -1);
}

// The redraw flag is tested apart from the notify flag: some steps redraw without notifying and
// others notify without redrawing, and just the former may raise the count.
TEST_F(PanelTest, EveryChangeAskedToRedrawCountsOneRedraw)
{
    HostPanel* panel = Show(std::nullopt);
    ASSERT_NE(panel, nullptr);
    InterfacePtr<IControlView> title(panel->QueryWidget(kTitle));
    auto text = Widget<ITextControlData>(*panel, kTitle, IID_ITEXTCONTROLDATA);
    auto strings = Widget<IStringListControlData>(*panel, kList, IID_ISTRINGLISTCONTROLDATA);
    auto list = Widget<IDropDownListController>(*panel, kList, IID_IDROPDOWNLISTCONTROLLER);
    constexpr int32 kEnd = IStringListControlData::kEnd;
    const PMString entry = Plain("e");
    const struct {
        const char* what;
        WidgetID widget;
        std::function<void()> step;
        int redraws;
    } steps[] = {
        {"hide", kTitle, [&] { title->Hide(kTrue); }, 1},
        {"show without redraw", kTitle, [&] { title->Show(kFalse); }, 0},
        {"disable", kTitle, [&] { title->Disable(kTrue); }, 1},
        {"enable without redraw", kTitle, [&] { title->Enable(kFalse); }, 0},
        {"set the text", kTitle, [&] { text->SetString(Plain("Now"), kTrue, kTrue); }, 1},
        {"set the text without redraw", kTitle, [&] { text->SetString(Plain("Later"), kFalse, kTrue); }, 0},
        {"invalidate", kTitle, [&] { title->Invalidate(); }, 1},
        {"fill", kList, [&] { strings->AddString(entry, kEnd, kTrue, kFalse); }, 1},
        {"fill without redraw", kList, [&] { strings->AddString(entry, kEnd, kFalse, kTrue); }, 0},
        {"select", kList, [&] { list->Select(0, kTrue, kFalse); }, 1},
        {"select without redraw", kList, [&] { list->Select(1, kFalse, kTrue); }, 0},
        {"a person's choice", kList, [&] { panel->Choose(kList, 0); }, 1},
        {"clear", kList, [&] { strings->Clear(kTrue, kFalse); }, 1},
        {"a new icon", kPlayButton,
            [&] { InterfacePtr<IControlView>(panel->QueryWidget(kPlayButton))->SetRsrcID(RsrcID{9}); }, 1},
    };
    // A widget's redraw count keeps growing over the steps, so each step is judged by the
    // difference it makes.
    for (const auto& s : steps) {
        const int before = panel->Redraws(s.widget);
        s.step();
        EXPECT_EQ(panel->Redraws(s.widget) - before, s.redraws) << s.what;
    }
    // Leaving out the redraw does not hold back the change itself: the text set with the flag off
    // is the current one.
    EXPECT_EQ(panel->Text(kTitle), "Later");
    // An unknown widget gives -1, so it cannot be mistaken for one that has never been redrawn,
    // which gives 0.
    EXPECT_EQ(panel->Redraws(kUnknown), -1);
}

TEST_F(PanelTest, DetailLevelsFollowTheRequests)
{
    HostPanel* panel = Show();
    ASSERT_NE(panel, nullptr);
    InterfacePtr<IPanelDetailController> detail(panel->Boss(), IID_IPANELDETAILCONTROLLER);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->GetDetailLevelCount(), 5);
    // A, B, D and E are shown and C is hidden. Levels 1 and 2 leave out D and E, which are shown,
    // and levels 3 to 5 name C, which is hidden, so none fits and the level is 0.
    EXPECT_EQ(detail->GetDetailLevel(), 0) << "the declared groups show none of the levels";
    const WidgetID groups[] = {kGroupA, kGroupB, kGroupC, kGroupD, kGroupE};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(panel->IsShown(groups[i]), groups[i] != kGroupC) << "as declared: group " << i;

    using D = IPanelDetailController;
    // Collapse stores the current level and goes to 1. Expand returns to the stored level if it is
    // above 1 and otherwise goes to the highest. Collapsing at 3 and expanding gives 3 again;
    // collapsing at 1 stores 1, so the next Expand gives 5. After 2 is stored, two ShowMore steps
    // reach 3 and Expand still goes back to 2. Requests outside 1 to 5 change nothing.
    const struct {
        const char* request;
        std::function<void(D&)> step;
        int16 level;
    } steps[] = {
        // The cycle: down from 5; nothing above 1 is remembered, so Expand goes to the highest.
        {"ShowDetailLevel(5)", [](D& d) { d.ShowDetailLevel(5); }, 5},
        {"ShowLess", &D::ShowLess, 4},
        {"ShowLess", &D::ShowLess, 3},
        {"ShowLess", &D::ShowLess, 2},
        {"Expand", &D::Expand, 5},
        {"ShowDetailLevel(3)", [](D& d) { d.ShowDetailLevel(3); }, 3},
        {"Collapse (remembers 3)", &D::Collapse, 1},
        {"ShowLess: not below 1", &D::ShowLess, 1},
        {"Expand: back to 3", &D::Expand, 3},
        {"ShowMore", &D::ShowMore, 4},
        {"ShowMore", &D::ShowMore, 5},
        {"ShowMore: not above 5", &D::ShowMore, 5},
        {"ShowDetailLevel(0): nothing", [](D& d) { d.ShowDetailLevel(0); }, 5},
        {"ShowDetailLevel(6): nothing", [](D& d) { d.ShowDetailLevel(6); }, 5},
        {"ShowDetailLevel(1)", [](D& d) { d.ShowDetailLevel(1); }, 1},
        {"Collapse at 1 (remembers 1)", &D::Collapse, 1},
        {"Expand: none above 1 remembered", &D::Expand, 5},
        {"ShowDetailLevel(2)", [](D& d) { d.ShowDetailLevel(2); }, 2},
        {"Collapse (remembers 2)", &D::Collapse, 1},
        {"ShowMore", &D::ShowMore, 2},
        {"ShowMore", &D::ShowMore, 3},
        {"Expand: the remembered level, even below", &D::Expand, 2},
    };
    for (const auto& s : steps) {
        s.step(*detail);
        EXPECT_EQ(detail->GetDetailLevel(), s.level) << s.request;
        // The levels are cumulative, so at level n exactly the first n groups are shown. At level
        // 2, A and B are shown and C, D and E hidden.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(panel->IsShown(groups[i]), i < s.level) << s.request << ": group " << i;
    }
}

// A level fits when all its groups are shown and every group named only by other levels is hidden.
// The lowest fitting level wins, and 0 means none fits. With {A} and {A, B, D, E}, level 1 fails
// because B is shown but left out, so the answer is 2. With only {A, B, D}, the shown group E is
// named nowhere and is ignored, so the answer is 1.
TEST_F(PanelTest, AFreshPanelIsAtTheLevelItsDeclaredGroupsShow)
{
    // The panel declares groups A, B, D and E shown and C hidden.
    const struct {
        const char* what;
        PanelLevels levels;
        int16 level;
    } cases[] = {
        {"the second level names exactly the shown groups", {{kGroupA}, {kGroupA, kGroupB, kGroupD, kGroupE}}, 2},
        {"the lowest of two that match",
         {{kGroupA, kGroupB, kGroupD, kGroupE}, {kGroupE, kGroupD, kGroupB, kGroupA}}, 1},
        {"a level that names a hidden group", {{kGroupA, kGroupC}}, 0},
        {"each level leaves out a shown group or names a hidden one",
         {{kGroupA, kGroupB}, {kGroupA, kGroupB, kGroupC, kGroupD}}, 0},
        {"a group no level names does not count", {{kGroupA, kGroupB, kGroupD}}, 1},
    };
    // A host keeps a panel once it is shown and returns the same one afterwards, so each set of
    // levels needs a new host to get a fresh panel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        HostOptions options;
        options.dataDir = folder.Root().string();
        // The new host is constructed before the assignment destroys the old one, so the old one
        // is shut down explicitly first.
        host->Shutdown();
        host = std::make_unique<Host>(options, diagnostics);
        host->AddLinkedPlugin({"panel-test", &GetTestPlugIn, Resources()});
        ASSERT_TRUE(host->Start());
        HostPanel* panel = Show(c.levels);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->Level(), c.level);
        EXPECT_TRUE(panel->IsShown(kGroupB) && panel->IsShown(kGroupE) && !panel->IsShown(kGroupC))
            << "the declared visibility stands";
    }
}

TEST_F(PanelTest, WithoutLevelDataTheDeclaredVisibilityStands)
{
    HostPanel* panel = Show(std::nullopt);
    ASSERT_NE(panel, nullptr);
    InterfacePtr<IPanelDetailController> detail(panel->Boss(), IID_IPANELDETAILCONTROLLER);
    ASSERT_TRUE(detail);
    // With no levels, all four requests must do nothing. Had the first one taken effect, group B
    // would now be hidden, and a ShowMore might have revealed C.
    detail->ShowDetailLevel(1);
    detail->Collapse();
    detail->ShowMore();
    detail->Expand();
    EXPECT_EQ(detail->GetDetailLevelCount(), 0);
    EXPECT_EQ(detail->GetDetailLevel(), 0);
    EXPECT_TRUE(panel->IsShown(kGroupB));
    EXPECT_FALSE(panel->IsShown(kGroupC));
}

TEST_F(PanelTest, TheTimerCallsOnceWhenItsDelayHasPassedOnTheHostClock)
{
    HostPanel* panel = Show();
    ASSERT_NE(panel, nullptr);
    InterfacePtr<IPanelTimer> timer(panel->Boss(), IID_IPANELTIMER);
    ASSERT_TRUE(timer);
    // Time passes only when the test advances this scheduler, so the delays are exact and the test
    // never waits.
    TaskScheduler& clock = host->Scheduler();
    // The call counts are running totals. A restart replaces the pending call: started at 0 and
    // restarted at 60, the timer is due at 160 rather than 100, so it is still silent at 120 and
    // calls once at 160.
    const struct {
        const char* what;
        std::function<void()> step;
        int calls;
        bool running;
    } steps[] = {
        {"start 100", [&] { timer->Start(&CountTimerCall, 100); }, 0, true},
        {"99 ms", [&] { clock.Advance(99); }, 0, true},
        {"100 ms", [&] { clock.Advance(1); }, 1, false},
        {"once only", [&] { clock.Advance(1000); }, 1, false},
        {"start 100 again", [&] { timer->Start(&CountTimerCall, 100); }, 1, true},
        {"60 ms", [&] { clock.Advance(60); }, 1, true},
        {"restart 100", [&] { timer->Start(&CountTimerCall, 100); }, 1, true},
        {"60 ms after the restart", [&] { clock.Advance(60); }, 1, true},
        {"100 ms after the restart", [&] { clock.Advance(40); }, 2, false},
        {"start 100, 50 ms", [&] { timer->Start(&CountTimerCall, 100); clock.Advance(50); }, 2, true},
        {"stop", [&] { timer->Stop(); }, 2, false},
        {"stopped: never", [&] { clock.Advance(1000); }, 2, false},
    };
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(Log().timerCalls, s.calls) << s.what;
        EXPECT_EQ(timer->IsRunning() != kFalse, s.running) << s.what;
    }
    // The timer is left running on purpose, and the test's own reference is released before the
    // shut-down. The host object still exists afterwards, so its scheduler can be asked whether
    // anything is pending.
    timer->Start(&CountTimerCall, 10);
    timer.reset();
    host->Shutdown();
    EXPECT_TRUE(host->Scheduler().Empty()) << "a running timer leaves the clock with its panel";
}

TEST_F(PanelTest, TheRegistryKeepsPanelsShownOrHiddenAndAttachesTheirObserverWhileOpen)
{
    InterfacePtr<IPanelUtils> utils(UtilsBoss::QueryUtils<IPanelUtils>());
    ASSERT_TRUE(utils);
    EXPECT_EQ(utils->QueryPanelByWidgetID(kPanelID), nullptr) << "not built before it is shown";

    HostPanel* panel = Show();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(Log().attached, 1);
    EXPECT_EQ(InterfacePtr<IPMUnknown>(utils->QueryPanelByWidgetID(kPanelID)).get(), panel->Boss());
    // The panel is found from any interface on its boss, here the timer's, not just from the
    // pointer that Boss() returns.
    EXPECT_EQ(host->Panels().FindByBoss(InterfacePtr<IPanelTimer>(panel->Boss(), IID_IPANELTIMER).get()), panel);

    EXPECT_TRUE(host->Panels().Hide(kPanelID));
    EXPECT_FALSE(host->Panels().Hide(kPanelID)) << "already hidden";
    EXPECT_EQ(Log().detached, 1);
    EXPECT_EQ(InterfacePtr<IPMUnknown>(utils->QueryPanelByWidgetID(kPanelID)).get(), panel->Boss())
        << "a hidden panel is kept";
    EXPECT_FALSE(panel->Press(kPlayButton)) << "a closed panel takes no presses";
    // Press() refuses a closed panel, so it cannot show whether the observer is still attached.
    // Sending the change straight from the button's subject goes around that check, and the empty
    // record then proves the detachment.
    InterfacePtr<ISubject> play(Widget<ISubject>(*panel, kPlayButton, IID_ISUBJECT));
    play->Change(kButtonPressedMessage, IID_ITRIGGERCONTROLDATA, nullptr);
    EXPECT_THAT(Log().seen, IsEmpty()) << "the observer was detached";

    EXPECT_EQ(Show(), panel) << "shown again: the same panel";
    EXPECT_EQ(Log().attached, 2);
    EXPECT_TRUE(panel->Press(kPlayButton));
    // Exactly one notification shows that reopening attached the observer once, with no attachment
    // left over from the first time.
    EXPECT_EQ(Log().seen.size(), 1u);
    EXPECT_EQ(host->Panels().Panels().size(), 1u);

    // The interfaces still held by the test are released before the shut-down, so that they do not
    // outlast the objects behind them.
    play.reset();
    utils.reset();
    host->Shutdown();
    // The first detachment came from Hide() and the second from the shut-down, which matches the
    // two attachments.
    EXPECT_EQ(Log().detached, 2) << "shut-down closes the open panel";
    EXPECT_THAT(diagnostics.str(), IsEmpty());
}

TEST_F(PanelTest, AViewThatCannotBeFoundShowsNoPanel)
{
    // Only the view ID differs from the declared one, 401 instead of 400, so the plug-in is found
    // and its view is not. The failure must leave no panel in the registry.
    const ResourceLocator missing(PMLocaleId{0x101, 1}, kPlugin, pmres::kViewRsrcType, RsrcID{401}, kFalse);
    EXPECT_EQ(host->Panels().Show(missing), nullptr);
    EXPECT_THAT(diagnostics.str(), testing::HasSubstr("cannot show the panel: plug-in 0x7E700 has no view 401"));
    EXPECT_EQ(host->Panels().Find(kPanelID), nullptr);
}

} // namespace
