/*
 * Builds dialogs from the plug-ins' view resources and lets callers read what they show and press
 * their buttons. DialogManager owns them: CreateNewDialog finds the view, makes the panel and
 * window bosses and wraps them in a HostDialog. A dialog opens at most once and, if opened, tells
 * the front end through its manager when it opens and when it closes. Texts, pictures and buttons
 * are gathered by walking the widget tree, and texts are translated when asked for. A closed
 * dialog stays allocated until the next CreateNewDialog or Clear.
 */
#include <pagehost/Dialogs.h>

#include <sdk/HostIDs.h>
#include <sdk/IWindow.h>

#include "HexId.h"

#include <algorithm>

namespace pagehost {
namespace {

PMString DeclaredText(const std::string& text, bool isKey)
{
    return PMString(text, isKey ? PMString::kTranslateLater : PMString::kNoTranslate);
}

// Hidden widgets count too, so SetText accepts a widget that ForEachShown passes over.
bool Contains(const pmres::Widget& widget, WidgetID id)
{
    return widget.id == id ||
           std::any_of(widget.children.begin(), widget.children.end(), [id](const auto& c) { return Contains(c, id); });
}

} // namespace

HostDialog::HostDialog(DialogManager& manager, PluginID plugin, pmres::View view, InterfacePtr<IPMUnknown> panel,
    InterfacePtr<IPMUnknown> window, int32 type) :
    manager_(manager),
    plugin_(plugin),
    view_(std::move(view)),
    panel_(std::move(panel)),
    window_(std::move(window)),
    type_(type)
{
    // The title lives in the window from here on: Title() reads it back from there, so a later
    // SetTitle on the window shows.
    if (InterfacePtr<IWindow> w(window_.get(), IID_IWINDOW); w)
        w->SetTitle(DeclaredText(view_.root.text, view_.root.textIsKey));
}

HostDialog::~HostDialog() = default;

IPMUnknown* HostDialog::QueryDialogPanel()
{
    // The caller gets a reference of its own, to be released by it.
    if (panel_)
        panel_->AddRef();
    return panel_.get();
}

IPMUnknown* HostDialog::QueryWindow()
{
    if (window_)
        window_->AddRef();
    return window_.get();
}

void HostDialog::Open(IPMUnknown* /*parent*/)
{
    if (open_ || closed_)
        return;
    open_ = true;
    manager_.Opened(*this);
}

void HostDialog::Close()
{
    if (closed_)
        return;
    const bool wasOpen = open_;
    // The state changes before the manager is told, so a Close from within that call returns at
    // once instead of telling it twice.
    open_ = false;
    closed_ = true;
    if (wasOpen)
        manager_.Closed(*this);
}

template <class F> void HostDialog::ForEachShown(const pmres::Widget& widget, F&& f) const
{
    // A hidden widget hides its whole subtree. The walk visits a parent before its children, which
    // gives the order of Texts, Pictures and Buttons.
    if (!widget.visible)
        return;
    f(widget);
    for (const pmres::Widget& child : widget.children)
        ForEachShown(child, f);
}

PMString HostDialog::TextOf(const pmres::Widget& widget) const
{
    // Widgets without an ID cannot be told apart, so they always show the declared text; SetText
    // refuses that ID for the same reason.
    const auto it = widget.id == kInvalidWidgetID ? texts_.end() : texts_.find(widget.id);
    return it != texts_.end() ? it->second : DeclaredText(widget.text, widget.textIsKey);
}

std::string HostDialog::ShownText(const pmres::Widget& widget) const
{
    return manager_.Strings().Shown(TextOf(widget));
}

bool HostDialog::SetText(WidgetID widget, const PMString& text)
{
    if (widget == kInvalidWidgetID || !Contains(view_.root, widget))
        return false;
    texts_[widget] = text;
    return true;
}

std::string HostDialog::Title() const
{
    InterfacePtr<IWindow> window(window_.get(), IID_IWINDOW);
    return window ? manager_.Strings().Shown(window->GetTitle()) : std::string();
}

std::vector<std::string> HostDialog::Texts() const
{
    std::vector<std::string> texts;
    ForEachShown(view_.root, [&](const pmres::Widget& w) {
        if (w.widgetClass == kStaticTextWidgetBoss || w.widgetClass == kMultiLineStaticTextWidgetBoss)
            texts.push_back(manager_.Strings().Shown(TextOf(w)));
    });
    return texts;
}

std::vector<ShownPicture> HostDialog::Pictures() const
{
    std::vector<ShownPicture> pictures;
    ForEachShown(view_.root, [&](const pmres::Widget& w) {
        if (w.widgetClass != kPictureWidgetBoss)
            return;
        ShownPicture shown;
        const pmres::Picture* picture = PictureOf(w);
        if (const auto info = picture ? ReadBitmapInfo(picture->bytes) : std::nullopt)
            shown = {info->width, info->height};
        // Added even when the picture is missing or not a readable bitmap, so the list has an
        // entry for each shown picture widget.
        pictures.push_back(shown);
    });
    return pictures;
}

const pmres::Picture* HostDialog::PictureOf(const pmres::Widget& widget) const
{
    // A widget that names no plug-in takes its picture from the dialog's own.
    return manager_.Resources().FindPicture(
        widget.picturePlugin == kInvalidPlugin ? plugin_ : widget.picturePlugin, widget.picture);
}

std::vector<std::string> HostDialog::Buttons() const
{
    std::vector<std::string> buttons;
    ForEachShown(view_.root, [&](const pmres::Widget& w) {
        if (w.widgetClass == kButtonWidgetBoss)
            buttons.push_back(manager_.Strings().Shown(TextOf(w)));
    });
    return buttons;
}

bool HostDialog::Press(std::string_view text)
{
    const pmres::Widget* pressed = nullptr;
    ForEachShown(view_.root, [&](const pmres::Widget& w) {
        // When two enabled buttons show the same text, the first in the walk wins.
        if (!pressed && w.widgetClass == kButtonWidgetBoss && w.enabled &&
            manager_.Strings().Shown(TextOf(w)) == text)
            pressed = &w;
    });
    if (!pressed)
        return false;
    // True means that a button was found; the OK button alone also closes the dialog.
    if (pressed->id == kOKButtonWidgetID)
        Close();
    return true;
}

DialogManager::DialogManager(ObjectModel& objects, const PluginResources& resources, const StringTables& strings,
                             const ActiveFrontEnd& frontEnd, Diagnostics diagnostics) :
    objects_(objects),
    resources_(resources),
    strings_(strings),
    frontEnd_(frontEnd),
    diagnostics_(std::move(diagnostics))
{
}

DialogManager::~DialogManager() { Clear(); }

void DialogManager::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

IDialog* DialogManager::CreateNewDialog(const ResourceLocator& resource, int32 dialogType)
{
    // Closed dialogs are freed here rather than in Close, which runs inside the dialog it would
    // free. A pointer to a closed dialog is invalid after this.
    Purge();
    std::string fault;
    const pmres::View* view = resources_.FindView(resource, fault);
    if (!view) {
        Report("cannot create the dialog: " + fault);
        return nullptr;
    }
    InterfacePtr<IPMUnknown> panel(objects_.CreateBoss(view->root.widgetClass, IID_IPMUNKNOWN));
    InterfacePtr<IPMUnknown> window(objects_.CreateBoss(kDialogWindowBoss, IID_IPMUNKNOWN));
    if (!panel || !window) {
        Report("cannot create the dialog of view " + std::to_string(view->id.Get()) + ": no boss of class " +
                     HexId(panel ? kDialogWindowBoss.Get() : view->root.widgetClass.Get()));
        return nullptr;
    }
    dialogs_.push_back(std::make_unique<HostDialog>(
        *this, resource.GetPluginID(), *view, std::move(panel), std::move(window), dialogType));
    // The manager keeps ownership; the pointer lasts until the dialog is closed and purged, or
    // until Clear.
    return dialogs_.back().get();
}

HostDialog* DialogManager::Find(const IPMUnknown* object) const
{
    if (!object)
        return nullptr;
    InterfacePtr<IPMUnknown> boss(object, IID_IPMUNKNOWN);
    for (const auto& dialog : dialogs_)
        if (!dialog->IsClosed() && dialog->Owns(boss.get()))
            return dialog.get();
    return nullptr;
}

std::vector<HostDialog*> DialogManager::Dialogs() const
{
    std::vector<HostDialog*> out;
    for (const auto& dialog : dialogs_)
        if (!dialog->IsClosed())
            out.push_back(dialog.get());
    return out;
}

void DialogManager::Purge()
{
    std::erase_if(dialogs_, [](const auto& dialog) { return dialog->IsClosed(); });
}

void DialogManager::Clear()
{
    // Closed before they are freed, so that the front end hears of the open ones.
    for (const auto& dialog : dialogs_)
        dialog->Close();
    dialogs_.clear();
}

void DialogManager::Opened(HostDialog& dialog) { frontEnd_.Get().ShowDialog(dialog); }

void DialogManager::Closed(HostDialog& dialog) { frontEnd_.Get().CloseDialog(dialog); }

} // namespace pagehost
