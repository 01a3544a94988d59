/*
 * Builds panels from view resources as trees of widget bosses and lets callers open, inspect and
 * operate them by widget ID. PanelRegistry::Show finds the view, builds its widgets on first use,
 * applies detail levels and any stored placement, and opens the panel; later calls reuse the same
 * HostPanel. HostPanel keeps the root boss alive, attaches its observer while open and tells the
 * active front end of each change. Simulated input passes through Usable first, so a hidden or
 * disabled widget does not react. The registry owns its panels, and HostPanel pointers it hands
 * out end with Clear.
 */
#include <pagehost/Panels.h>

#include <pagehost/Widgets.h>
#include <sdk/HostIDs.h>
#include <sdk/IObserver.h>
#include <sdk/ISubject.h>
#include <sdk/WidgetMessages.h>

#include "HexId.h"

#include <algorithm>

namespace pagehost {
namespace {

/** The widgets from `from` down to widget `id`, `from` first; empty when `id` is not below it. */
std::vector<InterfacePtr<IControlView>> PathTo(IControlView* from, WidgetID id)
{
    std::vector<InterfacePtr<IControlView>> path;
    if (!from)
        return path;
    // InterfacePtr takes over a reference here, while `from` is only borrowed, so one has to be
    // added first.
    from->AddRef();
    path.emplace_back(from);
    if (from->GetWidgetID() == id)
        return path;
    if (InterfacePtr<IPanelControlData> children(from, IID_IPANELCONTROLDATA); children)
        for (int32 i = 0; i < children->Length(); ++i) {
            InterfacePtr<IControlView> child(children->QueryNthWidget(i));
            auto below = PathTo(child.get(), id);
            if (!below.empty()) {
                for (auto& widget : below)
                    path.push_back(std::move(widget));
                return path;
            }
        }
    return {};
}

/** The same resource of the same plug-in, whatever the locale. */
bool SameResource(const ResourceLocator& a, const ResourceLocator& b)
{
    return a.GetPluginID() == b.GetPluginID() && a.GetType() == b.GetType() && a.GetRsrcID() == b.GetRsrcID() &&
           (a.IsLocaleIndex() != kFalse) == (b.IsLocaleIndex() != kFalse);
}

} // namespace

HostPanel::HostPanel(const StringTables& strings, const ActiveFrontEnd& frontEnd, ResourceLocator locator,
                     pmres::View view, InterfacePtr<IPMUnknown> boss, PanelLevels levels) :
    strings_(strings),
    frontEnd_(frontEnd),
    locator_(std::move(locator)),
    view_(std::move(view)),
    boss_(std::move(boss)),
    levels_(std::move(levels))
{
}

// A panel whose boss has no detail controller reports level 0, and SetLevel does nothing for it.
int16 HostPanel::Level() const
{
    InterfacePtr<IPanelDetailController> detail(boss_.get(), IID_IPANELDETAILCONTROLLER);
    return detail ? detail->GetDetailLevel() : int16(0);
}

void HostPanel::SetLevel(int16 level)
{
    if (InterfacePtr<IPanelDetailController> detail(boss_.get(), IID_IPANELDETAILCONTROLLER); detail)
        detail->ShowDetailLevel(level);
}

// Closing here detaches the observer and tells the front end while boss_ is still held. The front
// end must therefore outlive the panel.
HostPanel::~HostPanel() { Close(); }

// Returns whether the state changed, so a second call neither attaches the observer again nor
// shows the panel twice.
bool HostPanel::Open()
{
    if (open_)
        return false;
    // Set before the observer and front end are called, so a nested Open from either returns at
    // once.
    open_ = true;
    if (InterfacePtr<IObserver> observer(boss_.get(), IID_IOBSERVER); observer)
        observer->AttachToSubjects();
    frontEnd_.Get().ShowPanel(*this);
    return true;
}

bool HostPanel::Close()
{
    if (!open_)
        return false;
    open_ = false;
    // Detached before the panel is hidden, the reverse of nothing but the state change: from here
    // on a closed panel's observer no longer follows its subjects.
    if (InterfacePtr<IObserver> observer(boss_.get(), IID_IOBSERVER); observer)
        observer->DetachFromSubjects();
    frontEnd_.Get().HidePanel(*this);
    return true;
}

// The result carries a reference that the caller must release, hence detach for the root. The root
// is checked by itself, and its children's data then searches the tree below.
IControlView* HostPanel::QueryWidget(WidgetID id) const
{
    if (id == kInvalidWidgetID)
        return nullptr;
    InterfacePtr<IControlView> root(boss_.get(), IID_ICONTROLVIEW);
    if (root && root->GetWidgetID() == id)
        return root.detach();
    InterfacePtr<IPanelControlData> children(boss_.get(), IID_IPANELCONTROLDATA);
    return children ? children->QueryWidget(id, IPanelControlData::kWholeTree) : nullptr;
}

// Looks at the visibility flags from the root down to the widget, not at whether the panel is
// open; Usable asks for that as well.
bool HostPanel::IsShown(WidgetID id) const
{
    InterfacePtr<IControlView> root(boss_.get(), IID_ICONTROLVIEW);
    const auto path = PathTo(root.get(), id);
    return !path.empty() &&
           std::all_of(path.begin(), path.end(), [](const auto& widget) { return widget->IsVisible() != kFalse; });
}

bool HostPanel::Usable(WidgetID id) const
{
    InterfacePtr<IControlView> root(boss_.get(), IID_ICONTROLVIEW);
    const auto path = PathTo(root.get(), id);
    return open_ && !path.empty() && std::all_of(path.begin(), path.end(), [](const auto& widget) {
        return widget->IsVisible() != kFalse && widget->IsEnabled() != kFalse;
    });
}

// Sends the pressed message through the widget's subject, so observers attached to it respond as
// they would to a click. False means that nothing was sent.
bool HostPanel::Press(WidgetID id)
{
    if (!Usable(id))
        return false;
    InterfacePtr<IControlView> widget(QueryWidget(id));
    // Buttons only: a text or list has no trigger.
    InterfacePtr<ITextControlData> text(widget.get(), IID_ITEXTCONTROLDATA);
    InterfacePtr<IStringListControlData> list(widget.get(), IID_ISTRINGLISTCONTROLDATA);
    InterfacePtr<IPanelControlData> children(widget.get(), IID_IPANELCONTROLDATA);
    InterfacePtr<ISubject> subject(widget.get(), IID_ISUBJECT);
    if (text || list || children || !subject)
        return false;
    subject->Change(kButtonPressedMessage, IID_ITRIGGERCONTROLDATA, nullptr);
    return true;
}

bool HostPanel::Choose(WidgetID id, int32 index)
{
    if (!Usable(id))
        return false;
    InterfacePtr<IControlView> widget(QueryWidget(id));
    InterfacePtr<IDropDownListController> controller(widget.get(), IID_IDROPDOWNLISTCONTROLLER);
    InterfacePtr<IStringListControlData> list(widget.get(), IID_ISTRINGLISTCONTROLDATA);
    // Valid indexes run from 0 to Length() - 1, so with three entries 3 is refused; so is any
    // index on an empty list.
    if (!controller || !list || index < 0 || index >= list->Length())
        return false;
    controller->Select(index, kTrue, kTrue);
    return true;
}

// No value means that the widget has no text data; a text widget that is blank gives an empty
// string instead.
std::optional<std::string> HostPanel::Text(WidgetID id) const
{
    InterfacePtr<IControlView> widget(QueryWidget(id));
    InterfacePtr<ITextControlData> text(widget.get(), IID_ITEXTCONTROLDATA);
    if (!text)
        return std::nullopt;
    return strings_.Shown(text->GetString());
}

std::vector<std::string> HostPanel::Entries(WidgetID id) const
{
    std::vector<std::string> entries;
    InterfacePtr<IControlView> widget(QueryWidget(id));
    if (InterfacePtr<IStringListControlData> list(widget.get(), IID_ISTRINGLISTCONTROLDATA); list)
        for (int32 i = 0; i < list->Length(); ++i)
            entries.push_back(strings_.Shown(list->GetString(i)));
    return entries;
}

// Gives -1 when the view is not the host's own ControlViewImpl, because only that class counts
// redraws.
int HostPanel::Redraws(WidgetID id) const
{
    InterfacePtr<IControlView> widget(QueryWidget(id));
    const auto* view = dynamic_cast<const ControlViewImpl*>(widget.get());
    return view ? view->Redraws() : -1;
}

PanelRegistry::PanelRegistry(ObjectModel& objects, const PluginResources& resources, const StringTables& strings,
                             const ActiveFrontEnd& frontEnd, Diagnostics diagnostics) :
    objects_(objects),
    resources_(resources),
    strings_(strings),
    frontEnd_(frontEnd),
    diagnostics_(std::move(diagnostics))
{
}

PanelRegistry::~PanelRegistry() { Clear(); }

void PanelRegistry::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

// Makes the boss for one declared widget, gives it its state and text, then does the same for its
// children. A child that fails is reported and left out while its siblings are still built; null
// comes back only if this widget itself cannot be made.
InterfacePtr<IControlView> PanelRegistry::Build(const pmres::Widget& declared, PluginID plugin)
{
    InterfacePtr<IControlView> view(
        static_cast<IControlView*>(objects_.CreateBoss(declared.widgetClass, IID_ICONTROLVIEW)));
    if (!view) {
        Report("cannot build widget " + HexId(declared.id.Get()) + ": class " + HexId(declared.widgetClass.Get()) +
               " makes no widget");
        return view;
    }
    // Setup is not part of IControlView, so only the host's own view implementation takes the
    // declared state; another one keeps what it made for itself.
    if (auto* state = dynamic_cast<ControlViewImpl*>(view.get()))
        state->Setup(declared.id, declared.frame, declared.visible, declared.enabled, declared.icon,
                     declared.iconPlugin);
    if (InterfacePtr<ITextControlData> text(view.get(), IID_ITEXTCONTROLDATA); text && !declared.text.empty())
        text->SetString(
            PMString(declared.text, declared.textIsKey ? PMString::kTranslateLater : PMString::kNoTranslate), kFalse,
            kFalse);
    if (InterfacePtr<IPanelMenuData> menu(view.get(), IID_IPANELMENUDATA); menu && !declared.menuName.empty())
        menu->SetMenuName(PMString(declared.menuName, PMString::kNoTranslate));
    if (declared.children.empty())
        return view;
    InterfacePtr<IPanelControlData> panel(view.get(), IID_IPANELCONTROLDATA);
    // AddChild belongs to the host's implementation, so a class with a different one is returned
    // without its children.
    auto* children = dynamic_cast<PanelControlDataImpl*>(panel.get());
    if (!children) {
        Report("widget " + HexId(declared.id.Get()) + " of class " + HexId(declared.widgetClass.Get()) +
               " cannot hold its children");
        return view;
    }
    for (const pmres::Widget& child : declared.children)
        if (InterfacePtr<IControlView> built = Build(child, plugin); built)
            children->AddChild(std::move(built));
    return view;
}

// Panels are matched by plug-in and the resolved view's ID, not by the locator, so different
// locators that resolve to the same view share one panel.
HostPanel* PanelRegistry::FindBuilt(PluginID plugin, RsrcID view) const
{
    const auto it = std::find_if(panels_.begin(), panels_.end(),
                                 [&](const auto& p) { return p->Plugin() == plugin && p->View().id == view; });
    return it == panels_.end() ? nullptr : it->get();
}

std::optional<PanelLevels> PanelRegistry::DeclaredLevels(PluginID plugin) const
{
    if (const pmres::DetailLevels* declared = resources_.FindDetailLevels(plugin))
        return declared->levels;
    return std::nullopt;
}

HostPanel* PanelRegistry::Find(const ResourceLocator& locator) const
{
    std::string fault;
    const pmres::View* view = resources_.FindView(locator, fault);
    return view ? FindBuilt(locator.GetPluginID(), view->id) : nullptr;
}

// Returns the open panel, or null after a report. `given` levels take precedence over the
// plug-in's declared ones, but both count only when the panel is built; for an existing panel
// `given` is ignored.
HostPanel* PanelRegistry::Show(const ResourceLocator& locator, const std::optional<PanelLevels>& given)
{
    std::string fault;
    const pmres::View* view = resources_.FindView(locator, fault);
    if (!view) {
        Report("cannot show the panel: " + fault);
        return nullptr;
    }
    const PluginID plugin = locator.GetPluginID();
    HostPanel* panel = FindBuilt(plugin, view->id);
    if (!panel) {
        InterfacePtr<IControlView> root = Build(view->root, plugin);
        if (!root)
            return nullptr;
        const std::optional<PanelLevels> levels = given ? given : DeclaredLevels(plugin);
        if (levels) {
            InterfacePtr<IPanelDetailController> detail(root.get(), IID_IPANELDETAILCONTROLLER);
            if (auto* controller = dynamic_cast<PanelDetailControllerImpl*>(detail.get()))
                controller->SetLevels(*levels);
            else
                Report("panel " + HexId(view->root.id.Get()) + " has no host detail-level controller");
        }
        panels_.push_back(std::make_unique<HostPanel>(strings_, frontEnd_, locator, *view,
                                                      InterfacePtr<IPMUnknown>(root.get(), IID_IPMUNKNOWN),
                                                      levels ? *levels : PanelLevels{}));
        panel = panels_.back().get();
        // Applied before Open, so the front end already finds the position when it shows the panel
        // for the first time.
        for (const auto& [placed, position] : placements_)
            if (SameResource(placed, locator))
                panel->SetPosition(position);
    }
    panel->Open();
    return panel;
}

// Keeps one position per resource, the latest. A panel that is already built does not move, since
// Show reads placements only while building.
void PanelRegistry::PlaceWhenBuilt(const ResourceLocator& view, PanelPosition position)
{
    std::erase_if(placements_, [&](const auto& placed) { return SameResource(placed.first, view); });
    placements_.emplace_back(view, position);
}

bool PanelRegistry::Hide(WidgetID id)
{
    HostPanel* panel = Find(id);
    return panel && panel->Close();
}

HostPanel* PanelRegistry::Find(WidgetID id) const
{
    for (const auto& panel : panels_)
        if (panel->ID() == id)
            return panel.get();
    return nullptr;
}

// Asks for the boss first, so any interface of the panel's root finds the panel. Child widgets are
// bosses of their own and do not match.
HostPanel* PanelRegistry::FindByBoss(const IPMUnknown* object) const
{
    InterfacePtr<IPMUnknown> boss(object, IID_IPMUNKNOWN);
    for (const auto& panel : panels_)
        if (boss && panel->Boss() == boss.get())
            return panel.get();
    return nullptr;
}

std::vector<HostPanel*> PanelRegistry::Panels() const
{
    std::vector<HostPanel*> out;
    for (const auto& panel : panels_)
        out.push_back(panel.get());
    return out;
}

// Adds a reference for the caller to release. The invalid ID is turned away early, so it cannot
// match a panel whose own ID is invalid.
IPMUnknown* PanelRegistry::Query(WidgetID id) const
{
    const HostPanel* panel = id == kInvalidWidgetID ? nullptr : Find(id);
    if (!panel || !panel->Boss())
        return nullptr;
    panel->Boss()->AddRef();
    return panel->Boss();
}

void PanelRegistry::Clear()
{
    // All panels are closed before any is destroyed, so observers detach while the other panels'
    // widgets still exist. The Close in each destructor then finds nothing left to do.
    for (const auto& panel : panels_)
        panel->Close();
    panels_.clear();
    placements_.clear();
}

} // namespace pagehost
