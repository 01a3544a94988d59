// The global `host` object: the headless host as a script drives it.

#include "Duk.h"

#include <pagehost/Dialogs.h>
#include <pagehost/FrontEnd.h>
#include <pagehost/Host.h>
#include <pagehost/Menus.h>
#include <pagehost/Panels.h>
#include <pagehost/PluginLoader.h>
#include <pagehost/Shortcuts.h>
#include <pagehost/TaskScheduler.h>
#include <sdk/HostIDs.h>
#include <sdk/IControlView.h>
#include <sdk/IDropDownListController.h>
#include <sdk/InterfacePtr.h>

namespace pagehost::scripting {
namespace {

/** Puts the function `host.NAME` that runs `F`. */
template <Body F> constexpr Function Bound(const char* name, duk_idx_t argumentCount)
{
    return {name, &Guarded<F>, argumentCount};
}

duk_ret_t Menu(duk_context* ctx, Bindings& b)
{
    const std::string path = StringArgument(ctx, 0, "host.menu: the menu path");
    // Each outcome has its own message; kFailed leaves the switch for the throw below it. A script
    // therefore sees either a normal return or an exception, never a status value.
    switch (b.host.Menus().Choose(path)) {
    case MenuManager::Choice::kChosen:
        return 0;
    case MenuManager::Choice::kNoSuchItem:
        throw ScriptError("host.menu: no menu item '" + path + "'");
    case MenuManager::Choice::kDisabled:
        throw ScriptError("host.menu: the menu item '" + path + "' is disabled");
    case MenuManager::Choice::kNotAnAction:
        throw ScriptError("host.menu: '" + path + "' is a sub-menu, not an item");
    case MenuManager::Choice::kFailed:
        break;
    }
    throw ScriptError("host.menu: the menu item '" + path + "' could not be carried out");
}

duk_ret_t MenuItems(duk_context* ctx, Bindings& b)
{
    // A call without an argument reaches this as undefined and asks for the items of the empty
    // path. Other values that are not strings, null included, still throw.
    const std::string path =
        duk_is_undefined(ctx, 0) ? std::string() : StringArgument(ctx, 0, "host.menuItems: the menu path");
    const std::optional<std::vector<ShownMenuItem>> items = b.host.Menus().Items(path);
    if (!items)
        throw ScriptError("host.menuItems: no menu '" + path + "'");
    // The index returned is counted from the bottom of the stack, so it stays right while each
    // item's object is pushed above the array. duk_put_prop_index then takes that object off
    // again.
    const duk_idx_t array = duk_push_array(ctx);
    for (std::size_t i = 0; i < items->size(); ++i) {
        const ShownMenuItem& item = (*items)[i];
        duk_push_object(ctx);
        PutString(ctx, "name", item.name);
        PutString(ctx, "mnemonic", item.mnemonic);
        PutBool(ctx, "checked", item.checked);
        PutBool(ctx, "enabled", item.enabled);
        PutBool(ctx, "separator", item.separator);
        PutBool(ctx, "submenu", item.submenu);
        duk_put_prop_index(ctx, array, duk_uarridx_t(i));
    }
    return 1;
}

duk_ret_t Key(duk_context* ctx, Bindings& b)
{
    // Hands the result of Press to the script as a boolean, so that keys which do nothing can be
    // tested for without a try block; only an argument that is not a string throws here.
    duk_push_boolean(ctx, b.host.Shortcuts().Press(StringArgument(ctx, 0, "host.key: the keys")));
    return 1;
}

duk_ret_t Areas(duk_context* ctx, Bindings& b)
{
    const std::vector<ShortcutArea> areas = b.host.Shortcuts().Areas();
    const duk_idx_t array = duk_push_array(ctx);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        duk_push_object(ctx);
        PutString(ctx, "area", areas[i].area);
        PushStrings(ctx, areas[i].actions);
        // PushStrings leaves its array on top, which puts the area's object at -2. Storing the
        // array pops it, and the object is on top again for the next line.
        duk_put_prop_string(ctx, -2, "actions");
        duk_put_prop_index(ctx, array, duk_uarridx_t(i));
    }
    return 1;
}

duk_ret_t Bind(duk_context* ctx, Bindings& b)
{
    // C++ does not fix the order in which these three arguments are read, so when several are not
    // strings, the error may name any one of them.
    const std::string keys = b.host.Shortcuts().Bind(StringArgument(ctx, 0, "host.shortcuts.bind: the area"),
        StringArgument(ctx, 1, "host.shortcuts.bind: the action"),
        StringArgument(ctx, 2, "host.shortcuts.bind: the keys"));
    PushString(ctx, keys);
    return 1;
}

duk_ret_t Unbind(duk_context* ctx, Bindings& b)
{
    duk_push_boolean(ctx, b.host.Shortcuts().Unbind(StringArgument(ctx, 0, "host.shortcuts.unbind: the keys")));
    return 1;
}

duk_ret_t BindingList(duk_context* ctx, Bindings& b)
{
    const std::vector<ShortcutBinding> bindings = b.host.Shortcuts().Bindings();
    const duk_idx_t array = duk_push_array(ctx);
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        duk_push_object(ctx);
        PutString(ctx, "keys", bindings[i].keys);
        PutString(ctx, "area", bindings[i].area);
        PutString(ctx, "action", bindings[i].action);
        duk_put_prop_index(ctx, array, duk_uarridx_t(i));
    }
    return 1;
}

duk_ret_t Dialog(duk_context* ctx, Bindings& b)
{
    // No open dialog is an ordinary answer here, null to the script, while host.pressButton treats
    // it as an error.
    const HostDialog* dialog = b.host.Headless().OpenDialog();
    if (!dialog) {
        duk_push_null(ctx);
        return 1;
    }
    duk_push_object(ctx);
    PutString(ctx, "title", dialog->Title());
    PushStrings(ctx, dialog->Texts());
    duk_put_prop_string(ctx, -2, "texts");
    const std::vector<ShownPicture> pictures = dialog->Pictures();
    // The dialog's object stays below this array throughout. Elements go in by the array's own
    // index, and once the loop has popped them all the object is at -2 for the property
    // "pictures".
    const duk_idx_t array = duk_push_array(ctx);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        duk_push_object(ctx);
        PutNumber(ctx, "width", pictures[i].width);
        PutNumber(ctx, "height", pictures[i].height);
        duk_put_prop_index(ctx, array, duk_uarridx_t(i));
    }
    duk_put_prop_string(ctx, -2, "pictures");
    PushStrings(ctx, dialog->Buttons());
    duk_put_prop_string(ctx, -2, "buttons");
    return 1;
}

duk_ret_t PressButton(duk_context* ctx, Bindings& b)
{
    const std::string text = StringArgument(ctx, 0, "host.pressButton: the button's text");
    HostDialog* dialog = b.host.Headless().OpenDialog();
    if (!dialog)
        throw ScriptError("host.pressButton: no dialog is open");
    if (!dialog->Press(text))
        throw ScriptError("host.pressButton: the dialog has no enabled button '" + text + "'");
    // Reached only after a press that succeeded. `dialog` is a plain pointer that this function
    // does not own, so code added after the purge must not use it.
    b.host.Dialogs().Purge();
    return 0;
}

duk_ret_t Alerts(duk_context* ctx, Bindings& b)
{
    PushStrings(ctx, b.host.Headless().AlertTexts());
    return 1;
}

/** The longest step of host.advance: the idle tasks due meanwhile (some every second) all run. */
constexpr double kLongestAdvanceMs = 24 * 60 * 60 * 1000.0;

duk_ret_t Advance(duk_context* ctx, Bindings& b)
{
    // NumberArgument has already refused NaN and the infinities, so the two range checks are
    // enough to make the cast below well defined. The cast drops fractions: 1.9 advances the clock
    // by 1 ms.
    const double ms = NumberArgument(ctx, 0, "host.advance: the milliseconds");
    if (ms < 0)
        throw ScriptError("host.advance: the clock does not go back");
    if (ms > kLongestAdvanceMs)
        throw ScriptError("host.advance: at most 86400000 ms (one day) at a time");
    b.host.Scheduler().Advance(std::uint64_t(ms));
    // The script gets the clock's new reading, not the step it asked for; a double holds it
    // exactly up to 2^53 ms.
    duk_push_number(ctx, double(b.host.Scheduler().Now()));
    return 1;
}

/** The panel whose root widget is argument 0; throws when there is none. */
HostPanel& PanelArgument(duk_context* ctx, Bindings& b, const char* what)
{
    // The range is checked before the value is narrowed to 32 bits. An ID of -1 therefore throws,
    // where a bare cast would turn it into 4294967295 and look up another panel.
    const auto id = WidgetID{
        uint32(WholeNumberArgument(ctx, 0, std::string(what) + ": the panel's widget ID", 0, 0xFFFFFFFF))};
    HostPanel* panel = b.host.Panels().Find(id);
    if (!panel)
        throw ScriptError(std::string(what) + ": no panel " + std::to_string(id.Get()));
    return *panel;
}

WidgetID WidgetArgument(duk_context* ctx, duk_idx_t index, const char* what)
{
    // `index` is the position of the widget ID among the script's arguments, as the panel ID comes
    // first in the functions that use this. The limits match those of PanelArgument, so the cast
    // loses nothing.
    return WidgetID{uint32(WholeNumberArgument(ctx, index, std::string(what) + ": the widget ID", 0, 0xFFFFFFFF))};
}

/** The tip of `widget` from its plug-in's tip tables, translated; empty when it has none. */
std::string TipOf(Bindings& b, const HostPanel& panel, WidgetID widget)
{
    // Only tables of the plug-in that owns the panel count, since the search compares bare widget
    // IDs. The first entry with a matching ID wins, even if its text is empty.
    for (const auto& plugin : b.host.Plugins().Plugins()) {
        if (plugin->id != panel.Plugin())
            continue;
        for (const pmres::TipTable* table : plugin->resources.All<pmres::TipTable>())
            for (const pmres::TipEntry& tip : table->tips)
                if (tip.widget == widget) {
                    // Translates a string built from the key, so the table's entry keeps its key
                    // for the next call.
                    PMString text(tip.key);
                    text.Translate();
                    return text.GetUTF8String();
                }
    }
    return {};
}

duk_ret_t PanelWidget(duk_context* ctx, Bindings& b)
{
    // Panel, widget ID and widget are checked in this order before the result object is pushed, so
    // a bad call reports the first of them that is wrong.
    HostPanel& panel = PanelArgument(ctx, b, "host.panelWidget");
    const WidgetID id = WidgetArgument(ctx, 1, "host.panelWidget");
    InterfacePtr<IControlView> view(panel.QueryWidget(id));
    if (!view)
        throw ScriptError("host.panelWidget: the panel has no widget " + std::to_string(id.Get()));
    duk_push_object(ctx);
    PutBool(ctx, "shown", panel.IsShown(id));
    PutBool(ctx, "enabled", view->IsEnabled());
    PutNumber(ctx, "icon", view->GetRsrcID().Get());
    // A widget that has no text and one whose text is empty both give "", so a script cannot tell
    // them apart by this property.
    PutString(ctx, "text", panel.Text(id).value_or(""));
    PushStrings(ctx, panel.Entries(id));
    duk_put_prop_string(ctx, -2, "entries");
    // A widget that does not offer the drop-down interface gets -1 as its `selected`, so the
    // property is a number for every kind of widget.
    InterfacePtr<IDropDownListController> selection(view.get(), IID_IDROPDOWNLISTCONTROLLER);
    PutNumber(ctx, "selected", selection ? selection->GetSelected() : -1);
    PutString(ctx, "tip", TipOf(b, panel, id));
    return 1;
}

duk_ret_t Press(duk_context* ctx, Bindings& b)
{
    // The panel is looked up before the widget ID is read. An unknown panel therefore throws even
    // if the second argument is also wrong; after that, Press's answer goes back as a boolean.
    HostPanel& panel = PanelArgument(ctx, b, "host.press");
    duk_push_boolean(ctx, panel.Press(WidgetArgument(ctx, 1, "host.press")));
    return 1;
}

duk_ret_t Choose(duk_context* ctx, Bindings& b)
{
    HostPanel& panel = PanelArgument(ctx, b, "host.choose");
    const WidgetID id = WidgetArgument(ctx, 1, "host.choose");
    // The limits only make the cast to int32 exact. A negative index passes them, and what it
    // means is left to the panel's Choose.
    const auto index = WholeNumberArgument(ctx, 2, "host.choose: the entry's index", INT32_MIN, INT32_MAX);
    duk_push_boolean(ctx, panel.Choose(id, int32(index)));
    return 1;
}

duk_ret_t PanelLevel(duk_context* ctx, Bindings& b)
{
    duk_push_number(ctx, PanelArgument(ctx, b, "host.panelLevel").Level());
    return 1;
}

} // namespace

void DefineHostObject(duk_context* ctx)
{
    // The number beside each name is the count of arguments Duktape gives the function: missing
    // ones arrive as undefined and extra ones are dropped. It must cover the highest index that
    // the function reads.
    static constexpr Function kHost[] = {
        Bound<&Menu>("menu", 1),
        Bound<&MenuItems>("menuItems", 1),
        Bound<&Key>("key", 1),
        Bound<&Dialog>("dialog", 0),
        Bound<&PressButton>("pressButton", 1),
        Bound<&Alerts>("alerts", 0),
        Bound<&Advance>("advance", 1),
        Bound<&PanelWidget>("panelWidget", 2),
        Bound<&Press>("press", 2),
        Bound<&Choose>("choose", 3),
        Bound<&PanelLevel>("panelLevel", 1),
    };
    static constexpr Function kShortcuts[] = {
        Bound<&Areas>("areas", 0),
        Bound<&Bind>("bind", 3),
        Bound<&Unbind>("unbind", 1),
        Bound<&BindingList>("bindings", 0),
    };
    duk_push_object(ctx);
    PutFunctions(ctx, -1, kHost);
    // Built on top of the host object, which is at -2 when "shortcuts" is stored. The final call
    // pops the host object into the global scope, leaving the stack as it was found.
    duk_push_object(ctx);
    PutFunctions(ctx, -1, kShortcuts);
    duk_put_prop_string(ctx, -2, "shortcuts");
    duk_put_global_string(ctx, "host");
}

} // namespace pagehost::scripting
