#include <pagehost/Dialogs.h>

#include <pagehost/Host.h>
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

bool Contains(const pmres::Widget& widget, WidgetID id)
{
    return widget.id == id ||
           std::any_of(widget.children.begin(), widget.children.end(), [id](const auto& c) { return Contains(c, id); });
}

template <class T> const T* FindResource(const pmres::ResourceSet& set, RsrcID id)
{
    for (const T* r : set.All<T>())
        if (r->id == id)
            return r;
    return nullptr;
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
    if (InterfacePtr<IWindow> w(window_.get(), IID_IWINDOW); w)
        w->SetTitle(DeclaredText(view_.root.text, view_.root.textIsKey));
}

HostDialog::~HostDialog() = default;

IPMUnknown* HostDialog::QueryDialogPanel()
{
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
    open_ = false;
    closed_ = true;
    if (wasOpen)
        manager_.Closed(*this);
}

template <class F> void HostDialog::ForEachShown(const pmres::Widget& widget, F&& f) const
{
    if (!widget.visible)
        return;
    f(widget);
    for (const pmres::Widget& child : widget.children)
        ForEachShown(child, f);
}

PMString HostDialog::TextOf(const pmres::Widget& widget) const
{
    const auto it = widget.id == kInvalidWidgetID ? texts_.end() : texts_.find(widget.id);
    return it != texts_.end() ? it->second : DeclaredText(widget.text, widget.textIsKey);
}

std::string HostDialog::ShownText(const pmres::Widget& widget) const
{
    return manager_.Owner().Strings().Shown(TextOf(widget));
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
    return window ? manager_.Owner().Strings().Shown(window->GetTitle()) : std::string();
}

std::vector<std::string> HostDialog::Texts() const
{
    std::vector<std::string> texts;
    ForEachShown(view_.root, [&](const pmres::Widget& w) {
        if (w.widgetClass == kStaticTextWidgetBoss || w.widgetClass == kMultiLineStaticTextWidgetBoss)
            texts.push_back(manager_.Owner().Strings().Shown(TextOf(w)));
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
        const pmres::Picture* picture =
            manager_.FindPicture(w.picturePlugin == kInvalidPlugin ? plugin_ : w.picturePlugin, w.picture);
        if (const auto info = picture ? ReadBitmapInfo(picture->bytes) : std::nullopt)
            shown = {info->width, info->height};
        pictures.push_back(shown);
    });
    return pictures;
}

std::vector<std::string> HostDialog::Buttons() const
{
    std::vector<std::string> buttons;
    ForEachShown(view_.root, [&](const pmres::Widget& w) {
        if (w.widgetClass == kButtonWidgetBoss)
            buttons.push_back(manager_.Owner().Strings().Shown(TextOf(w)));
    });
    return buttons;
}

bool HostDialog::Press(std::string_view text)
{
    const pmres::Widget* pressed = nullptr;
    ForEachShown(view_.root, [&](const pmres::Widget& w) {
        if (!pressed && w.widgetClass == kButtonWidgetBoss && w.enabled &&
            manager_.Owner().Strings().Shown(TextOf(w)) == text)
            pressed = &w;
    });
    if (!pressed)
        return false;
    if (pressed->id == kOKButtonWidgetID)
        Close();
    return true;
}

DialogManager::DialogManager(Host& host) : host_(host) {}

DialogManager::~DialogManager() { Clear(); }

const pmres::View* DialogManager::FindView(const ResourceLocator& resource, std::string& fault) const
{
    const std::string plugin = "plug-in " + HexId(resource.GetPluginID().Get());
    const auto& plugins = host_.Plugins().Plugins();
    const auto owner =
        std::find_if(plugins.begin(), plugins.end(), [&](const auto& p) { return p->id == resource.GetPluginID(); });
    if (owner == plugins.end()) {
        fault = plugin + " is not loaded";
        return nullptr;
    }
    const pmres::ResourceSet& resources = (*owner)->resources;
    RsrcID id = resource.GetRsrcID();
    if (resource.IsLocaleIndex() != kFalse) {
        const pmres::LocaleIndex* index = nullptr;
        for (const pmres::LocaleIndex* candidate : resources.All<pmres::LocaleIndex>())
            if (candidate->id == id && candidate->type == resource.GetType())
                index = candidate;
        if (!index) {
            fault = plugin + " has no locale index " + std::to_string(id.Get()) + " of type " +
                    std::to_string(resource.GetType().Get());
            return nullptr;
        }
        const pmres::LocaleIndexEntry* entry =
            FindLocaleEntry(*index, resource.GetLocale().product, resource.GetLocale().language);
        if (!entry) {
            fault = "locale index " + std::to_string(id.Get()) + " of " + plugin + " has no entry for product " +
                    HexId(resource.GetLocale().product) + ", language " + HexId(resource.GetLocale().language);
            return nullptr;
        }
        id = entry->resource;
    }
    const pmres::View* view = FindResource<pmres::View>(resources, id);
    if (!view || view->type != resource.GetType()) {
        fault = plugin + " has no view " + std::to_string(id.Get()) + " of type " +
                std::to_string(resource.GetType().Get());
        return nullptr;
    }
    return view;
}

const pmres::Picture* DialogManager::FindPicture(PluginID plugin, RsrcID id) const
{
    for (const auto& p : host_.Plugins().Plugins())
        if (p->id == plugin)
            return FindResource<pmres::Picture>(p->resources, id);
    return nullptr;
}

IDialog* DialogManager::CreateNewDialog(const ResourceLocator& resource, int32 dialogType)
{
    Purge();
    std::string fault;
    const pmres::View* view = FindView(resource, fault);
    if (!view) {
        host_.Report("cannot create the dialog: " + fault);
        return nullptr;
    }
    InterfacePtr<IPMUnknown> panel(host_.Objects().CreateBoss(view->root.widgetClass, IID_IPMUNKNOWN));
    InterfacePtr<IPMUnknown> window(host_.Objects().CreateBoss(kDialogWindowBoss, IID_IPMUNKNOWN));
    if (!panel || !window) {
        host_.Report("cannot create the dialog of view " + std::to_string(view->id.Get()) + ": no boss of class " +
                     HexId(panel ? kDialogWindowBoss.Get() : view->root.widgetClass.Get()));
        return nullptr;
    }
    dialogs_.push_back(std::make_unique<HostDialog>(
        *this, resource.GetPluginID(), *view, std::move(panel), std::move(window), dialogType));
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
    for (const auto& dialog : dialogs_)
        dialog->Close();
    dialogs_.clear();
}

void DialogManager::Opened(HostDialog& dialog) { host_.Front().ShowDialog(dialog); }

void DialogManager::Closed(HostDialog& dialog) { host_.Front().CloseDialog(dialog); }

} // namespace pagehost
