#pragma once
// The host's panels, built from the plug-ins' view resources, and the panel
// registry behind IPanelUtils (0x682). A panel is one boss per widget: its
// root of the view's root class (kPanelWidgetBoss or a plug-in class derived
// from it), children held by their parent's IPanelControlData. The registry
// makes a panel when it is first shown and keeps it, shown or hidden, until
// shut-down; the panel boss's observer (IID_IOBSERVER) is attached to its
// subjects when the panel opens and detached when it closes. Main thread only.

#include <pagehost/FrontEnd.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/PluginResources.h>
#include <pagehost/StringTables.h>
#include <sdk/IControlView.h>
#include <sdk/IDs.h>
#include <sdk/InterfacePtr.h>
#include <sdk/PMString.h>
#include <sdk/ResourceLocator.h>
#include <sdk/resources/Declarations.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pagehost {

/** Detail-level data for a panel: per level, lowest first, the widget IDs of the groups shown at it. */
using PanelLevels = std::vector<std::vector<WidgetID>>;

/** Where a front end placed a panel's window on the screen, in points. */
struct PanelPosition {
    int32 x = 0;
    int32 y = 0;
    bool operator==(const PanelPosition&) const = default;
};

class HostPanel {
public:
    /**
     * The panel of `view`, first shown from `locator`, whose root widget is
     * `boss`. Its texts are shown as `strings` translates them; `frontEnd` is
     * told when it opens and closes. Both outlive the panel.
     */
    HostPanel(const StringTables& strings, const ActiveFrontEnd& frontEnd, ResourceLocator locator, pmres::View view,
              InterfacePtr<IPMUnknown> boss, PanelLevels levels = {});
    ~HostPanel();
    HostPanel(const HostPanel&) = delete;
    HostPanel& operator=(const HostPanel&) = delete;

    PluginID Plugin() const { return locator_.GetPluginID(); }
    /** The resource the panel was first shown with (a view, or a locale index of views). */
    const ResourceLocator& Locator() const { return locator_; }
    const pmres::View& View() const { return view_; }
    /** The root widget's ID, under which IPanelUtils finds the panel. */
    WidgetID ID() const { return view_.root.id; }
    /** The panel boss (the root widget's). */
    IPMUnknown* Boss() const { return boss_.get(); }
    bool IsOpen() const { return open_; }
    /** The detail level shown (1 is the lowest); 0 when the panel has no levels. */
    int16 Level() const;
    /** Shows detail level `level`; nothing when it is out of range. */
    void SetLevel(int16 level);
    /** The detail-level data the panel was built with; empty when it has no levels. */
    const PanelLevels& Levels() const { return levels_; }

    /** Where the front end placed the panel last; none before it was placed. Kept with the host's settings. */
    const std::optional<PanelPosition>& Position() const { return position_; }
    void SetPosition(PanelPosition position) { position_ = position; }

    /** Opens the panel: attaches its observer, tells the front end. False when it was open. */
    bool Open();
    /** Closes the panel: detaches its observer, tells the front end. False when it was closed. */
    bool Close();

    /** Widget `id` anywhere in the panel (the root included), with a reference; null when there is none. */
    IControlView* QueryWidget(WidgetID id) const;

    // What a person does, as the front end reports it. Each acts only on a
    // widget that is shown (it and every group around it) and enabled.
    /** Presses icon button `id`: notifies kButtonPressedMessage on IID_ITRIGGERCONTROLDATA. */
    bool Press(WidgetID id);
    /** Chooses entry `index` of drop-down list `id`: Select(index, redraw, notify). */
    bool Choose(WidgetID id, int32 index);

    // What the panel shows.
    /** True when `id` and every widget around it are visible. */
    bool IsShown(WidgetID id) const;
    /** The text of static text `id` as shown (translated); nothing when there is no such text widget. */
    std::optional<std::string> Text(WidgetID id) const;
    /** The entries of drop-down list `id` as shown. */
    std::vector<std::string> Entries(WidgetID id) const;
    /** How often widget `id` was redrawn since the panel was built; -1 when there is no such widget. */
    int Redraws(WidgetID id) const;

private:
    bool Usable(WidgetID id) const;

    const StringTables& strings_;
    const ActiveFrontEnd& frontEnd_;
    ResourceLocator locator_;
    pmres::View view_;
    InterfacePtr<IPMUnknown> boss_;
    PanelLevels levels_;
    std::optional<PanelPosition> position_;
    bool open_ = false;
};

class PanelRegistry {
public:
    using Diagnostics = std::function<void(const std::string&)>;

    /**
     * Builds the panels' widgets in `objects` from the views of `resources`;
     * the panels show their texts as `strings` translates them and tell
     * `frontEnd` when they open and close; faults go to `diagnostics`. Every
     * one of them outlives the registry.
     */
    PanelRegistry(ObjectModel& objects, const PluginResources& resources, const StringTables& strings,
                  const ActiveFrontEnd& frontEnd, Diagnostics diagnostics);
    ~PanelRegistry();
    PanelRegistry(const PanelRegistry&) = delete;
    PanelRegistry& operator=(const PanelRegistry&) = delete;

    /**
     * Shows the panel of the view that `view` names (resolved as dialogs
     * are): builds it the first time, with `levels` for its detail-level
     * controller when given, else those of its plug-in's DetailLevels
     * resource when it has one, then opens it. Null (reported) when the view
     * cannot be found or its root boss cannot be made.
     */
    HostPanel* Show(const ResourceLocator& view, const std::optional<PanelLevels>& levels = std::nullopt);
    /** Where the panel of `view` is to be placed when it is built (the host's settings remember it). */
    void PlaceWhenBuilt(const ResourceLocator& view, PanelPosition position);
    /** Hides (closes) the panel of `id`, keeping it; false when there is no open panel of that ID. */
    bool Hide(WidgetID id);

    /** The panel of the view that `view` names, open or closed; null when none was built. */
    HostPanel* Find(const ResourceLocator& view) const;
    /** The panel of root widget `id`, open or closed; null when none was built. */
    HostPanel* Find(WidgetID id) const;
    /** The panel whose boss `object` (any interface of it) is; null when none. */
    HostPanel* FindByBoss(const IPMUnknown* object) const;
    /** Every panel built, in the order they were first shown. */
    std::vector<HostPanel*> Panels() const;

    /** The panel boss of root widget `id` with a reference for the caller; null when there is none. */
    IPMUnknown* Query(WidgetID id) const;
    /** Closes every open panel and lets all go (shut-down). */
    void Clear();

private:
    /** Makes the widget `declared` and its children; null (reported) when its class has no IControlView. */
    InterfacePtr<IControlView> Build(const pmres::Widget& declared, PluginID plugin);
    /** The built panel of plug-in `plugin`'s view `view`; null when there is none. */
    HostPanel* FindBuilt(PluginID plugin, RsrcID view) const;
    /** The levels of plug-in `plugin`'s DetailLevels resource; none when it has none. */
    std::optional<PanelLevels> DeclaredLevels(PluginID plugin) const;
    void Report(const std::string& line) const;

    ObjectModel& objects_;
    const PluginResources& resources_;
    const StringTables& strings_;
    const ActiveFrontEnd& frontEnd_;
    Diagnostics diagnostics_;
    std::vector<std::unique_ptr<HostPanel>> panels_;
    std::vector<std::pair<ResourceLocator, PanelPosition>> placements_;
};

} // namespace pagehost
