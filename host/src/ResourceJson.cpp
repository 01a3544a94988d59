/*
 * Turns decoded plug-in resources into JSON for inspection. ResourcesToJson walks a set in order
 * and ResourceToJson picks the ToJson overload for the kind held in the variant. Those overloads
 * start from Resource, which sets the kind and ID, and then add their own fields, calling helpers
 * for nested parts. Resource IDs and view types are written as plain numbers, while class, widget,
 * action and plug-in IDs become strings through HexId. Bulk data such as pixels is summarised by
 * counts, not copied.
 */
#include <pagehost/ResourceJson.h>

#include "HexId.h"

#include <pagehost/Bitmap.h>

#include <algorithm>

namespace pagehost {
namespace {

using nlohmann::json;

// Accepts an ID of any tag, so the typed IDs share one text form without losing their type checks
// elsewhere.
template <class Tag>
std::string Hex(TypedID<Tag> id)
{
    return HexId(id.Get());
}

/** The fields every resource has; each kind adds its own. */
json Resource(const char* kind, RsrcID id) { return {{"kind", kind}, {"id", id.Get()}}; }

json Version(const pmres::VersionPair& v) { return {{"major", v.major}, {"minor", v.minor}}; }

// Starts from an explicit array so that a class without bindings gives [] rather than null.
json Interfaces(const std::vector<pmres::InterfaceBinding>& bindings)
{
    json out = json::array();
    // A braced list of pairs that each begin with a string becomes a JSON object, so this appends
    // one object with two keys.
    for (const pmres::InterfaceBinding& b : bindings)
        out.push_back({{"iid", Hex(b.iid)}, {"impl", Hex(b.impl)}});
    return out;
}

// An addition has no parent key at all, whereas a class always has one and shows null there when
// its parent is kInvalidClass. Readers can thus tell a class without a parent from an addition.
json Class(const pmres::ClassDeclaration& decl)
{
    if (decl.kind == pmres::ClassDeclaration::Kind::Addition)
        return {{"kind", "addition"}, {"id", Hex(decl.id)}, {"interfaces", Interfaces(decl.interfaces)}};
    return {{"kind", "class"},
            {"id", Hex(decl.id)},
            {"parent", decl.parent == kInvalidClass ? json(nullptr) : json(Hex(decl.parent))},
            {"interfaces", Interfaces(decl.interfaces)}};
}

// One overload per kind of pmres::Resource: a new kind does not compile until
// it has its own.

json ToJson(const pmres::ClassTable& r)
{
    json out = Resource("classTable", r.id);
    // The reference leads to the array stored inside out, so the loop fills the result in place.
    // The other overloads with lists use the same pattern.
    json& classes = out["classes"] = json::array();
    for (const pmres::ClassDeclaration& decl : r.classes)
        classes.push_back(Class(decl));
    return out;
}

json ToJson(const pmres::ImplementationList& r)
{
    json out = Resource("implementationList", r.id);
    out["header"] = r.header;
    json& ids = out["implementations"] = json::array();
    for (ImplementationID impl : r.implementations)
        ids.push_back(Hex(impl));
    return out;
}

// Three separate version pairs are kept apart here: the plug-in's own, the host's and the data
// format's. The version text is passed on as stored and is not derived from them.
json ToJson(const pmres::PluginVersion& r)
{
    json out = Resource("pluginVersion", r.id);
    out["leading"] = r.leading;
    out["plugin"] = Hex(r.plugin);
    out["pluginVersion"] = Version(r.pluginVersion);
    out["hostVersion"] = Version(r.hostVersion);
    out["dataFormatVersion"] = Version(r.dataFormatVersion);
    json& products = out["products"] = json::array();
    for (uint32 product : r.products)
        products.push_back(HexId(product));
    out["featureSets"] = HexId(r.featureSets);
    out["versionText"] = r.versionText;
    return out;
}

// Product and language are written as hex strings, but the resource each entry leads to is a plain
// number, so it can be matched directly against the id of a view.
json ToJson(const pmres::LocaleIndex& r)
{
    json out = Resource("localeIndex", r.id);
    out["type"] = r.type.Get();
    json& entries = out["entries"] = json::array();
    for (const pmres::LocaleIndexEntry& e : r.entries)
        entries.push_back({{"product", HexId(e.product)}, {"language", HexId(e.language)}, {"resource", e.resource.Get()}});
    return out;
}

// Entries form an array of key and text pairs, not an object keyed by string, so their order and
// any repeated keys survive.
json ToJson(const pmres::StringTable& r)
{
    json out = Resource("stringTable", r.id);
    json& entries = out["entries"] = json::array();
    for (const pmres::StringTableEntry& e : r.entries)
        entries.push_back({{"key", e.key}, {"text", e.text}});
    return out;
}

json ToJson(const pmres::ActionList& r)
{
    json out = Resource("actionList", r.id);
    json& actions = out["actions"] = json::array();
    for (const pmres::ActionDef& a : r.actions)
        actions.push_back({{"component", Hex(a.component)},
                           {"action", Hex(a.action)},
                           {"name", a.name},
                           {"area", a.area},
                           {"actionType", a.actionType},
                           {"enablingType", a.enablingType},
                           {"selection", Hex(a.selection)},
                           {"shownInShortcutEditor", a.shownInShortcutEditor}});
    return out;
}

json ToJson(const pmres::MenuList& r)
{
    json out = Resource("menuList", r.id);
    json& entries = out["entries"] = json::array();
    for (const pmres::MenuDef& e : r.entries)
        entries.push_back(
            {{"action", Hex(e.action)}, {"path", e.path}, {"position", e.position}, {"dynamic", e.dynamic}});
    return out;
}

// Recurses through the widget tree depth first, keeping the children in their stored order. A
// widget without children gets an empty array, which also ends the recursion.
json Widget(const pmres::Widget& w)
{
    json children = json::array();
    for (const pmres::Widget& child : w.children)
        children.push_back(Widget(child));
    // The frame is a list of four numbers in the order left, top, right, bottom; having no string
    // keys, it becomes an array. Moving children in avoids copying the whole subtree at each
    // level.
    return {{"class", Hex(w.widgetClass)},
            {"id", Hex(w.id)},
            {"frame", {w.frame.left, w.frame.top, w.frame.right, w.frame.bottom}},
            {"visible", w.visible},
            {"enabled", w.enabled},
            {"text", w.text},
            {"textIsKey", w.textIsKey},
            {"binding", w.binding},
            {"icon", w.icon.Get()},
            {"iconPlugin", Hex(w.iconPlugin)},
            {"picture", w.picture.Get()},
            {"picturePlugin", Hex(w.picturePlugin)},
            {"defaultButton", w.isDefaultButton},
            {"menuName", w.menuName},
            {"children", std::move(children)}};
}

json ToJson(const pmres::View& r)
{
    json out = Resource("view", r.id);
    out["type"] = r.type.Get();
    out["root"] = Widget(r.root);
    return out;
}

// Only the byte count and the bitmap's header facts are given. The bmp key is present in both
// cases, and is null when ReadBitmapInfo gets nothing from the bytes.
json ToJson(const pmres::Picture& r)
{
    json out = Resource("picture", r.id);
    out["size"] = r.bytes.size();
    if (const auto bmp = ReadBitmapInfo(r.bytes))
        out["bmp"] = {{"width", bmp->width},
                      {"height", bmp->height},
                      {"bitsPerPixel", bmp->bitsPerPixel},
                      {"compression", bmp->compression},
                      {"pixelsPerMetre", {bmp->pixelsPerMetreX, bmp->pixelsPerMetreY}}};
    else
        out["bmp"] = nullptr;
    return out;
}

json ToJson(const pmres::Icon& r)
{
    json out = Resource("icon", r.id);
    out["width"] = r.width;
    out["height"] = r.height;
    out["colours"] = r.palette.size();
    out["pixelCount"] = r.pixels.size();
    // Counts the mask bytes equal to exactly 1, so a mask of 1, 0, 1, 1 gives 3.
    out["opaque"] = std::count(r.mask.begin(), r.mask.end(), uint8{1});
    return out;
}

// Tips stay in table order, which matters because PluginResources::TipKey takes the first entry
// for a widget.
json ToJson(const pmres::TipTable& r)
{
    json out = Resource("tipTable", r.id);
    json& tips = out["tips"] = json::array();
    for (const pmres::TipEntry& t : r.tips)
        tips.push_back({{"widget", Hex(t.widget)}, {"key", t.key}});
    return out;
}

// Each panel is named by a resource number together with a plug-in ID, since resource numbers are
// looked up within one plug-in.
json ToJson(const pmres::PanelList& r)
{
    json out = Resource("panelList", r.id);
    json& panels = out["panels"] = json::array();
    for (const pmres::PanelListEntry& e : r.panels)
        panels.push_back({{"panelResource", e.panelResource.Get()},
                          {"plugin", Hex(e.plugin)},
                          {"showHideAction", Hex(e.showHideAction)},
                          {"menuName", e.menuName}});
    return out;
}

// Levels become an array of arrays. An empty level is kept as [], so a level's position in the
// output equals its index in the resource.
json ToJson(const pmres::DetailLevels& r)
{
    json out = Resource("detailLevels", r.id);
    out["settingA"] = r.settingA;
    out["settingB"] = r.settingB;
    json& levels = out["levels"] = json::array();
    for (const std::vector<WidgetID>& level : r.levels) {
        json ids = json::array();
        for (WidgetID id : level)
            ids.push_back(Hex(id));
        levels.push_back(std::move(ids));
    }
    return out;
}

/** A four-character code as its characters, for example "VmPP". */
std::string FourChars(ScriptID code)
{
    std::string out;
    // Takes the highest byte first: 0x566D5050 gives 0x56, 0x6D, 0x50, 0x50, which reads "VmPP".
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((code.Get() >> shift) & 0xFF));
    return out;
}

json ToJson(const pmres::ScriptType& t)
{
    // Indexed by the numeric value of the kind, so the names must stay in the enumeration's order
    // and a new kind needs a name here.
    static constexpr const char* kNames[] = {"nothing", "string", "int16", "boolean", "stringList"};
    json out = {{"kind", kNames[int(t.kind)]}};
    // The length key appears for string lists only; for other kinds it is left out rather than
    // written as zero.
    if (t.kind == pmres::ScriptType::Kind::StringList)
        out["length"] = t.length;
    return out;
}

// The event's own ID goes through Hex, but its script ID and the codes of its parameters are shown
// as four characters. Parameters keep their declared order.
json ToJson(const pmres::ScriptEvent& e)
{
    json parameters = json::array();
    for (const pmres::ScriptParameter& p : e.parameters)
        parameters.push_back(
            {{"code", FourChars(p.code)}, {"name", p.name}, {"description", p.description}, {"type", ToJson(p.type)}});
    return {{"event", Hex(e.element)},
            {"scriptID", FourChars(e.scriptID)},
            {"name", e.name},
            {"description", e.description},
            {"returns", ToJson(e.returnType)},
            {"returnDescription", e.returnDescription},
            {"parameters", std::move(parameters)},
            {"lastVersion", HexId(e.lastVersion)}};
}

// Lists its objects and events by ID only; the events' details appear where the events themselves
// are listed as elements.
json ToJson(const pmres::ScriptProviderElement& p)
{
    json objects = json::array();
    for (ScriptElementID id : p.objects)
        objects.push_back(Hex(id));
    json events = json::array();
    for (ScriptElementID id : p.events)
        events.push_back(Hex(id));
    return {{"provider", Hex(p.provider)},
            {"objects", std::move(objects)},
            {"events", std::move(events)},
            {"lastVersion", HexId(p.lastVersion)}};
}

// Elements are a variant of their own, visited one by one. An event's object has an "event" key
// and a provider's has a "provider" key, which is how the two are told apart in the mixed array.
json ToJson(const pmres::ScriptElements& r)
{
    json out = Resource("scriptElements", r.id);
    json& contexts = out["contexts"] = json::array();
    for (const pmres::ScriptContext& c : r.contexts)
        contexts.push_back({{"version", c.version},
                            {"scriptLanguage", c.scriptLanguage},
                            {"providerInterface", Hex(c.providerInterface)},
                            {"locale", HexId(c.locale)}});
    json& elements = out["elements"] = json::array();
    // The overloads for element types must be declared above this call: they lie outside the
    // namespace of those types, so lookup by argument would not find later ones.
    for (const pmres::ScriptElement& e : r.elements)
        elements.push_back(std::visit([](const auto& element) { return ToJson(element); }, e));
    return out;
}

} // namespace

json ResourceToJson(const pmres::Resource& resource)
{
    return std::visit([](const auto& r) { return ToJson(r); }, resource);
}

// The array sits under a "resources" key, so the top level is an object even for an empty set.
json ResourcesToJson(const pmres::ResourceSet& set)
{
    json resources = json::array();
    for (const pmres::Resource& resource : set.resources)
        resources.push_back(ResourceToJson(resource));
    return {{"resources", std::move(resources)}};
}

} // namespace pagehost
