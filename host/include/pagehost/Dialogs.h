#pragma once
// Dialogs made from the plug-ins' view resources: the dialog manager behind
// IDialogMgr (0x11C), and the dialogs it owns. Each dialog has two bosses: its
// panel (the view's root class, kDialogBoss or derived: IDialogController) and
// its window (kDialogWindowBoss: IWindow). Main thread only.

#include <pagehost/Bitmap.h>
#include <pagehost/FrontEnd.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/PluginResources.h>
#include <pagehost/StringTables.h>
#include <sdk/IDialog.h>
#include <sdk/InterfacePtr.h>
#include <sdk/PMString.h>
#include <sdk/ResourceLocator.h>
#include <sdk/resources/Declarations.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pagehost {

class DialogManager;

/** A picture widget as shown: the size of its bitmap, 0 x 0 when the picture resource is missing. */
struct ShownPicture {
    int32 width = 0;
    int32 height = 0;
    bool operator==(const ShownPicture&) const = default;
};

class HostDialog final : public IDialog {
public:
    HostDialog(DialogManager& manager, PluginID plugin, pmres::View view, InterfacePtr<IPMUnknown> panel,
        InterfacePtr<IPMUnknown> window, int32 type);
    ~HostDialog();
    HostDialog(const HostDialog&) = delete;
    HostDialog& operator=(const HostDialog&) = delete;

    IPMUnknown* QueryDialogPanel() override;
    IPMUnknown* QueryWindow() override;
    void Open(IPMUnknown* parent) override;
    void Close() override;

    PluginID Plugin() const { return plugin_; }
    const pmres::View& View() const { return view_; }
    int32 Type() const { return type_; }
    bool IsOpen() const { return open_; }
    bool IsClosed() const { return closed_; }
    /** True when `boss` is the dialog's panel or window boss. */
    bool Owns(const IPMUnknown* boss) const { return boss && (boss == panel_.get() || boss == window_.get()); }

    /** The text `widget` of the view shows now, translated. */
    std::string ShownText(const pmres::Widget& widget) const;
    /** Sets the text of widget `widget` (the dialog controller); false when the view has no such widget. */
    bool SetText(WidgetID widget, const PMString& text);

    // What the dialog shows, texts translated; visible widgets only, in view order.
    std::string Title() const;
    /** The texts of its static text widgets (0x60B, 0x488). */
    std::vector<std::string> Texts() const;
    /** Its picture widgets (0x1E0). */
    std::vector<ShownPicture> Pictures() const;
    /** The picture resource that picture widget `widget` of the view shows; null when it is missing. */
    const pmres::Picture* PictureOf(const pmres::Widget& widget) const;
    /** The texts of its buttons (0x290). */
    std::vector<std::string> Buttons() const;
    /**
     * Presses the visible, enabled button shown as `text`; the OK button
     * (kOKButtonWidgetID) closes the dialog. False when there is no such button.
     */
    bool Press(std::string_view text);

private:
    /** The text of `widget` as it stands now. */
    PMString TextOf(const pmres::Widget& widget) const;
    template <class F> void ForEachShown(const pmres::Widget& widget, F&& f) const;

    DialogManager& manager_;
    PluginID plugin_;
    pmres::View view_;
    InterfacePtr<IPMUnknown> panel_;
    InterfacePtr<IPMUnknown> window_;
    int32 type_;
    std::map<WidgetID, PMString> texts_;
    bool open_ = false;
    bool closed_ = false;
};

class DialogManager {
public:
    using Diagnostics = std::function<void(const std::string&)>;

    /**
     * Makes the dialogs' bosses in `objects` from the views of `resources`,
     * shows their texts as `strings` translates them, tells `frontEnd` of
     * each dialog opened and closed, and reports faults to `diagnostics`.
     * Every one of them outlives the manager.
     */
    DialogManager(ObjectModel& objects, const PluginResources& resources, const StringTables& strings,
                  const ActiveFrontEnd& frontEnd, Diagnostics diagnostics);
    ~DialogManager();
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    /**
     * A new dialog from the view that `resource` names (IDialogMgr::CreateNewDialog);
     * null (reported) when it cannot be resolved or its bosses cannot be made.
     * The manager keeps the dialog until it is closed.
     */
    IDialog* CreateNewDialog(const ResourceLocator& resource, int32 dialogType);

    /** The dialog whose panel or window `object` belongs to; null when none. */
    HostDialog* Find(const IPMUnknown* object) const;
    /** The dialogs not closed yet, oldest first. */
    std::vector<HostDialog*> Dialogs() const;
    /** Lets the closed dialogs go (never from inside one of their calls). */
    void Purge();
    /** Closes and lets go every dialog (shut-down). */
    void Clear();

    /** What the front end is told by the dialogs. */
    void Opened(HostDialog& dialog);
    void Closed(HostDialog& dialog);
    /** What the dialogs show their texts and pictures from. */
    const StringTables& Strings() const { return strings_; }
    const PluginResources& Resources() const { return resources_; }

private:
    void Report(const std::string& line) const;

    ObjectModel& objects_;
    const PluginResources& resources_;
    const StringTables& strings_;
    const ActiveFrontEnd& frontEnd_;
    Diagnostics diagnostics_;
    std::vector<std::unique_ptr<HostDialog>> dialogs_;
};

} // namespace pagehost
