#pragma once
// A host panel as a floating tool window: its view's widgets placed by their
// frames (a point is a pixel at 100% scale), the groups the current view
// level shows stacked top to bottom with the window sized to them, the
// fly-out menu behind a small button at the top right, tips as tooltips.
// Every state it shows is read from the host's widget model; what the person
// does goes back to the host panel as its presses and choices.

#include <sdk/IDs.h>
#include <sdk/PMString.h>

#include <QIcon>
#include <QWidget>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

class IControlView;
class QToolButton;

namespace pmres {
struct Widget;
}

namespace pagehost {

class DesktopFrontEnd;
class HostPanel;
class PluginResources;
class StringListControlDataImpl;
class StringTables;

class PanelWindow final : public QWidget {
public:
    /** Shows `panel` with the texts of `strings`, the tips and icons of `resources`; all outlive the window. */
    PanelWindow(DesktopFrontEnd& front, HostPanel& panel, const StringTables& strings, const PluginResources& resources);

    HostPanel& Panel() const { return panel_; }
    /** Shows the panel's state as the widget model holds it now. */
    void Sync();
    /**
     * Notes that `widget` changed, when it is one of this panel's (false
     * otherwise); it is shown again by the next Update. Cheap, so that a list
     * filled entry by entry costs one redisplay, not one per entry.
     */
    bool Redraw(const IControlView& widget);
    /** Shows again the widgets noted as changed since the last Update or Sync; nothing when none is. */
    void Update();
    /** The Qt widget that shows widget `id`; null when the view has none. */
    QWidget* WidgetFor(WidgetID id) const;
    /** The button of the panel's fly-out menu; null when the panel has no menu. */
    QToolButton* MenuButton() const { return menuButton_; }

    /** The height of the strip above the widgets that holds the menu button. */
    static constexpr int kHeaderHeight = 14;
    /** The size of the panel's type, in pixels at 100% scale. */
    static constexpr int kFontPixels = 10;

protected:
    void moveEvent(QMoveEvent* event) override;
    /** Closing the window hides the host's panel, unless the session is ending. */
    void closeEvent(QCloseEvent* event) override;

private:
    struct Shown {
        const pmres::Widget* declared = nullptr;
        QWidget* widget = nullptr;
        /** The widget in the host's model; null for one without an ID. The host panel keeps it alive. */
        IControlView* view = nullptr;
        /** A group directly in the panel: stacked by the view levels. */
        bool topGroup = false;
        /** Changed in the model since it was last shown. */
        bool stale = false;
        /** A drop-down's strings in the model (the host panel keeps them); null for other widgets. */
        const StringListControlDataImpl* strings = nullptr;
        /** The model's strings the drop-down lists now, as they were when listed. */
        std::vector<PMString> listed;
        /** The model's text a label shows now; none before it showed one. */
        std::optional<PMString> text;
        /** The plug-in and resource of the icon a button shows now; -1 before it showed one. */
        qint64 iconKey = -1;
    };

    void Build(const pmres::Widget& declared, QWidget* parent, bool topGroup);
    /** Shows `shown` as the model holds it now; true when that showed or hid it. */
    bool SyncWidget(Shown& shown);
    /** Places the top groups and sizes the window. */
    void Arrange();
    QString Tip(WidgetID id) const;

    DesktopFrontEnd& front_;
    HostPanel& panel_;
    const StringTables& strings_;
    const PluginResources& resources_;
    QWidget* content_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    std::vector<Shown> shown_;
    /** The icons made so far, by plug-in and resource (PanelWindow::Shown::iconKey) and size. */
    std::map<std::tuple<qint64, int, int>, QIcon> icons_;
    /** Some entry of shown_ is stale. */
    bool stale_ = false;
    /** The entry of shown_ that Redraw found last: a list filled entry by entry is redrawn again and again. */
    std::size_t lastRedrawn_ = 0;
    bool syncing_ = false;
};

} // namespace pagehost
