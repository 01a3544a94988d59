/*
 * Converts a ResourceSet to the bytes of one Cap'n Proto message and back. Encode visits each
 * resource, writing its ID first and then its content through Encoder, which hands nested parts to
 * the Encode helpers. Decode checks the size, copies the bytes, opens a reader and turns each wire
 * resource into its own variant alternative through DecodeResource. The two directions mirror each
 * other field by field, so a field added to a declaration needs a line in both, or it is lost in
 * the round trip. Faults found by the decoders, and those reported by the library, leave Decode as
 * ResourceFormatError.
 */
#include <sdk/resources/ResourceBlob.h>

#include "resources.capnp.h"

#include <capnp/serialize.h>
#include <kj/exception.h>

#include <cstring>

namespace pmres {
namespace {

// Strips the typed wrapper from an ID, because the wire form stores plain integers. The decoders
// put the type back by naming the ID class at each read.
template <class Id>
uint32 Raw(Id id)
{
    return id.Get();
}

// Sizes each wire list before filling it: a Cap'n Proto list gets its length at init and cannot
// grow, so the count passed to init and the loop bound must come from the same vector. The cast is
// there because list sizes are 32-bit.
void EncodeClassTable(const ClassTable& in, wire::ClassTable::Builder out)
{
    auto classes = out.initClasses(unsigned(in.classes.size()));
    for (unsigned i = 0; i < in.classes.size(); ++i) {
        const ClassDeclaration& decl = in.classes[i];
        auto c = classes[i];
        // The test has only two outcomes, so a third declaration kind would be written as an
        // addition unless it gets its own branch here and a case in DecodeClassTable.
        c.setKind(decl.kind == ClassDeclaration::Kind::NewClass ? wire::ClassDeclaration::Kind::NEW_CLASS
                                                                : wire::ClassDeclaration::Kind::ADDITION);
        c.setId(Raw(decl.id));
        // Written for additions too, although they do not use it, so that a decoded table compares
        // equal to the one encoded.
        c.setParent(Raw(decl.parent));
        auto ifaces = c.initInterfaces(unsigned(decl.interfaces.size()));
        for (unsigned k = 0; k < decl.interfaces.size(); ++k) {
            ifaces[k].setIid(Raw(decl.interfaces[k].iid));
            ifaces[k].setImpl(Raw(decl.interfaces[k].impl));
        }
    }
}

void EncodeVersionPair(const VersionPair& in, wire::VersionPair::Builder out)
{
    out.setMajor(in.major);
    out.setMinor(in.minor);
}

// Writes one widget and then recurses into its children, so the wire tree nests exactly as the
// declaration does and keeps the drawing order. Nothing here bounds the depth, but the reader's
// nesting limit applies when the tree is decoded, and each level of widgets uses up part of it.
void EncodeWidget(const Widget& in, wire::Widget::Builder out)
{
    out.setWidgetClass(Raw(in.widgetClass));
    out.setId(Raw(in.id));
    // Held in a local because a second initFrame would start again from a cleared frame and drop
    // the edges already set.
    auto frame = out.initFrame();
    frame.setLeft(in.frame.left);
    frame.setTop(in.frame.top);
    frame.setRight(in.frame.right);
    frame.setBottom(in.frame.bottom);
    out.setVisible(in.visible);
    out.setEnabled(in.enabled);
    out.setText(in.text);
    out.setTextIsKey(in.textIsKey);
    out.setBinding(in.binding);
    out.setIcon(Raw(in.icon));
    out.setIconPlugin(Raw(in.iconPlugin));
    out.setPicture(Raw(in.picture));
    out.setPicturePlugin(Raw(in.picturePlugin));
    out.setIsDefaultButton(in.isDefaultButton);
    out.setMenuName(in.menuName);
    auto children = out.initChildren(unsigned(in.children.size()));
    for (unsigned i = 0; i < in.children.size(); ++i)
        EncodeWidget(in.children[i], children[i]);
}

// Maps each kind by name rather than by casting the number, so the two enums may order their
// values differently. Without a default case, a compiler that checks switches over enums can point
// out a kind that was added but not mapped.
void EncodeScriptType(const ScriptType& in, wire::ScriptType::Builder out)
{
    using W = wire::ScriptType::Kind;
    switch (in.kind) {
    case ScriptType::Kind::Nothing:
        out.setKind(W::NOTHING);
        break;
    case ScriptType::Kind::String:
        out.setKind(W::TEXT);
        break;
    case ScriptType::Kind::Int16:
        out.setKind(W::INT16);
        break;
    case ScriptType::Kind::Boolean:
        out.setKind(W::BOOLEAN);
        break;
    case ScriptType::Kind::StringList:
        out.setKind(W::TEXT_LIST);
        break;
    }
    // Stored for every kind, not just for lists, and read back the same way, so equality survives
    // the round trip.
    out.setLength(in.length);
}

// Fills a list the caller has already sized to ids.size(). The builder is passed by value, but it
// is only a handle into the message, so the writes land in the caller's list.
template <class Id, class Builder>
void EncodeIds(const std::vector<Id>& ids, Builder out)
{
    for (unsigned i = 0; i < ids.size(); ++i)
        out.set(i, Raw(ids[i]));
}

// Visitor that writes one scripting element into its slot of the element list. Calling initEvent
// or initProvider also sets the union's tag, which DecodeScriptElements later switches on. An
// alternative added to ScriptElement needs an overload here for std::visit to compile.
struct ScriptElementEncoder {
    wire::ScriptElement::Builder out;

    void operator()(const ScriptEvent& e)
    {
        auto event = out.initEvent();
        event.setElement(Raw(e.element));
        event.setScriptId(Raw(e.scriptID));
        event.setName(e.name);
        event.setDescription(e.description);
        // The return type is a nested struct: initReturnType allocates it inside the event and
        // EncodeScriptType fills it in place. The parameter types below work the same way.
        EncodeScriptType(e.returnType, event.initReturnType());
        event.setReturnDescription(e.returnDescription);
        auto parameters = event.initParameters(unsigned(e.parameters.size()));
        for (unsigned i = 0; i < e.parameters.size(); ++i) {
            const ScriptParameter& p = e.parameters[i];
            parameters[i].setCode(Raw(p.code));
            parameters[i].setName(p.name);
            parameters[i].setDescription(p.description);
            EncodeScriptType(p.type, parameters[i].initType());
        }
        event.setLastVersion(e.lastVersion);
    }
    void operator()(const ScriptProviderElement& p)
    {
        auto provider = out.initProvider();
        provider.setProvider(Raw(p.provider));
        EncodeIds(p.objects, provider.initObjects(unsigned(p.objects.size())));
        EncodeIds(p.events, provider.initEvents(unsigned(p.events.size())));
        provider.setLastVersion(p.lastVersion);
    }
};

// Visitor with one overload for each alternative of Resource. Each overload selects the matching
// union member of the wire resource by calling its init function, then fills it. The resource's ID
// lies outside the union and is written by Encode, so no overload touches it.
struct Encoder {
    wire::Resource::Builder out;

    void operator()(const ClassTable& r) { EncodeClassTable(r, out.initClassTable()); }
    void operator()(const ImplementationList& r)
    {
        auto list = out.initImplementationList();
        list.setHeader(r.header);
        auto ids = list.initImplementations(unsigned(r.implementations.size()));
        // Lists of plain integers have no element builders, so values go in through set; lists of
        // structs are filled through the builder that indexing returns.
        for (unsigned i = 0; i < r.implementations.size(); ++i)
            ids.set(i, Raw(r.implementations[i]));
    }
    void operator()(const PluginVersion& r)
    {
        auto v = out.initPluginVersion();
        v.setLeading(r.leading);
        v.setPlugin(Raw(r.plugin));
        EncodeVersionPair(r.pluginVersion, v.initPluginVersion());
        EncodeVersionPair(r.hostVersion, v.initHostVersion());
        EncodeVersionPair(r.dataFormatVersion, v.initDataFormatVersion());
        auto products = v.initProducts(unsigned(r.products.size()));
        for (unsigned i = 0; i < r.products.size(); ++i)
            products.set(i, r.products[i]);
        v.setFeatureSets(r.featureSets);
        v.setVersionText(r.versionText);
    }
    void operator()(const StringTable& r)
    {
        // The init calls can be chained because the table's builder is needed only once. Calling
        // initStringTable again for a second field would replace the table with an empty one.
        auto entries = out.initStringTable().initEntries(unsigned(r.entries.size()));
        for (unsigned i = 0; i < r.entries.size(); ++i) {
            entries[i].setKey(r.entries[i].key);
            entries[i].setText(r.entries[i].text);
        }
    }
    void operator()(const LocaleIndex& r)
    {
        auto idx = out.initLocaleIndex();
        idx.setType(Raw(r.type));
        auto entries = idx.initEntries(unsigned(r.entries.size()));
        for (unsigned i = 0; i < r.entries.size(); ++i) {
            // Wildcards such as kAnyProduct travel as ordinary numbers; matching an entry to a
            // locale is left to whoever reads the index.
            entries[i].setProduct(r.entries[i].product);
            entries[i].setLanguage(r.entries[i].language);
            entries[i].setResource(Raw(r.entries[i].resource));
        }
    }
    void operator()(const ActionList& r)
    {
        auto actions = out.initActionList().initActions(unsigned(r.actions.size()));
        for (unsigned i = 0; i < r.actions.size(); ++i) {
            const ActionDef& def = r.actions[i];
            auto a = actions[i];
            a.setComponent(Raw(def.component));
            a.setAction(Raw(def.action));
            a.setName(def.name);
            a.setArea(def.area);
            a.setActionType(def.actionType);
            a.setEnablingType(def.enablingType);
            a.setSelection(Raw(def.selection));
            a.setShownInShortcutEditor(def.shownInShortcutEditor);
        }
    }
    void operator()(const MenuList& r)
    {
        auto entries = out.initMenuList().initEntries(unsigned(r.entries.size()));
        for (unsigned i = 0; i < r.entries.size(); ++i) {
            entries[i].setAction(Raw(r.entries[i].action));
            entries[i].setPath(r.entries[i].path);
            entries[i].setPosition(r.entries[i].position);
            entries[i].setDynamic(r.entries[i].dynamic);
        }
    }
    void operator()(const View& r)
    {
        auto view = out.initView();
        // The type is stored with the view instead of being implied by its union member, so a view
        // whose type differs from the default kViewRsrcType keeps it.
        view.setType(Raw(r.type));
        EncodeWidget(r.root, view.initRoot());
    }
    void operator()(const Picture& r)
    {
        // arrayPtr only points at the vector's bytes; setBytes copies them into the message, so
        // the declaration need not outlive the call.
        out.initPicture().setBytes(kj::arrayPtr(r.bytes.data(), r.bytes.size()));
    }
    void operator()(const Icon& r)
    {
        auto icon = out.initIcon();
        icon.setWidth(r.width);
        icon.setHeight(r.height);
        auto palette = icon.initPalette(unsigned(r.palette.size()));
        for (unsigned i = 0; i < r.palette.size(); ++i)
            palette.set(i, r.palette[i]);
        // Pixels and mask are stored as byte blobs with their own lengths, separate from width and
        // height, whereas the 32-bit palette entries above go into an integer list.
        icon.setPixels(kj::arrayPtr(r.pixels.data(), r.pixels.size()));
        icon.setMask(kj::arrayPtr(r.mask.data(), r.mask.size()));
    }
    void operator()(const TipTable& r)
    {
        auto tips = out.initTipTable().initTips(unsigned(r.tips.size()));
        for (unsigned i = 0; i < r.tips.size(); ++i) {
            tips[i].setWidget(Raw(r.tips[i].widget));
            tips[i].setKey(r.tips[i].key);
        }
    }
    void operator()(const PanelList& r)
    {
        auto panels = out.initPanelList().initPanels(unsigned(r.panels.size()));
        for (unsigned i = 0; i < r.panels.size(); ++i) {
            const PanelListEntry& e = r.panels[i];
            panels[i].setPanelResource(Raw(e.panelResource));
            panels[i].setPlugin(Raw(e.plugin));
            panels[i].setShowHideAction(Raw(e.showHideAction));
            panels[i].setMenuName(e.menuName);
        }
    }
    void operator()(const DetailLevels& r)
    {
        auto d = out.initDetailLevels();
        d.setSettingA(r.settingA);
        d.setSettingB(r.settingB);
        auto levels = d.initLevels(unsigned(r.levels.size()));
        for (unsigned i = 0; i < r.levels.size(); ++i) {
            // The inner lists differ in length, so each is allocated on its own. Levels {5} and
            // {5, 6} give an outer list of two, holding lists of one and two IDs. An empty level
            // still takes its slot, which keeps the later levels at their index.
            auto level = levels.init(i, unsigned(r.levels[i].size()));
            for (unsigned k = 0; k < r.levels[i].size(); ++k)
                level.set(k, Raw(r.levels[i][k]));
        }
    }
    void operator()(const ScriptElements& r)
    {
        auto elements = out.initScriptElements();
        auto contexts = elements.initContexts(unsigned(r.contexts.size()));
        for (unsigned i = 0; i < r.contexts.size(); ++i) {
            contexts[i].setVersion(r.contexts[i].version);
            contexts[i].setScriptLanguage(r.contexts[i].scriptLanguage);
            contexts[i].setProviderInterface(Raw(r.contexts[i].providerInterface));
            contexts[i].setLocale(r.contexts[i].locale);
        }
        // Events and providers share one list, so their relative order in the declaration is kept.
        auto list = elements.initElements(unsigned(r.elements.size()));
        for (unsigned i = 0; i < r.elements.size(); ++i)
            std::visit(ScriptElementEncoder{list[i]}, r.elements[i]);
    }
};

// Rebuilds a widget and, recursively, its children in stored order. Texts and IDs are copied out,
// so the result does not depend on the message buffer, which is freed when Decode returns.
Widget DecodeWidget(wire::Widget::Reader in)
{
    Widget out;
    out.widgetClass = ClassID{in.getWidgetClass()};
    out.id = WidgetID{in.getId()};
    // The frame is fetched once and reused, because each fetch that follows a pointer is charged
    // against the traversal limit set in Decode.
    const auto frame = in.getFrame();
    // Filled by position, so the order must match Frame's members: left, top, right, bottom. All
    // four are doubles, and a swap would compile unnoticed.
    out.frame = {frame.getLeft(), frame.getTop(), frame.getRight(), frame.getBottom()};
    out.visible = in.getVisible();
    out.enabled = in.getEnabled();
    out.text = in.getText();
    out.textIsKey = in.getTextIsKey();
    out.binding = in.getBinding();
    out.icon = RsrcID{in.getIcon()};
    out.iconPlugin = PluginID{in.getIconPlugin()};
    out.picture = RsrcID{in.getPicture()};
    out.picturePlugin = PluginID{in.getPicturePlugin()};
    out.isDefaultButton = in.getIsDefaultButton();
    out.menuName = in.getMenuName();
    for (auto child : in.getChildren())
        out.children.push_back(DecodeWidget(child));
    return out;
}

// The ID comes from the enclosing wire resource, not from the table itself; it goes into the
// result and into the error text.
ClassTable DecodeClassTable(RsrcID id, wire::ClassTable::Reader in)
{
    ClassTable out{id, {}};
    for (auto c : in.getClasses()) {
        ClassDeclaration decl;
        switch (c.getKind()) {
        case wire::ClassDeclaration::Kind::NEW_CLASS:
            decl.kind = ClassDeclaration::Kind::NewClass;
            break;
        case wire::ClassDeclaration::Kind::ADDITION:
            decl.kind = ClassDeclaration::Kind::Addition;
            break;
        // The library hands over an enum value it does not know as a raw number instead of
        // rejecting it, so the check has to be made here.
        default:
            throw ResourceFormatError("class table " + std::to_string(id.Get()) + ": unknown declaration kind");
        }
        decl.id = ClassID{c.getId()};
        decl.parent = ClassID{c.getParent()};
        for (auto b : c.getInterfaces())
            decl.interfaces.push_back({PMIID{b.getIid()}, ImplementationID{b.getImpl()}});
        out.classes.push_back(std::move(decl));
    }
    return out;
}

VersionPair DecodeVersionPair(wire::VersionPair::Reader in) { return {in.getMajor(), in.getMinor()}; }

// Returns from within each known case, so only a value outside the enum reaches the throw at the
// end. The ID serves only to name the resource in that message.
ScriptType DecodeScriptType(RsrcID id, wire::ScriptType::Reader in)
{
    using W = wire::ScriptType::Kind;
    ScriptType out{ScriptType::Kind::Nothing, in.getLength()};
    switch (in.getKind()) {
    case W::NOTHING:
        return out;
    case W::TEXT:
        out.kind = ScriptType::Kind::String;
        return out;
    case W::INT16:
        out.kind = ScriptType::Kind::Int16;
        return out;
    case W::BOOLEAN:
        out.kind = ScriptType::Kind::Boolean;
        return out;
    case W::TEXT_LIST:
        out.kind = ScriptType::Kind::StringList;
        return out;
    }
    throw ResourceFormatError("scripting elements " + std::to_string(id.Get()) + ": unknown value type");
}

// Id must be named by the caller, since it appears only in the return type and cannot be deduced.
template <class Id, class Reader>
std::vector<Id> DecodeIds(Reader in)
{
    std::vector<Id> out;
    for (uint32 raw : in)
        out.push_back(Id{raw});
    return out;
}

// Reads the contexts, then the elements, choosing the variant alternative from each element's
// union tag. An unknown tag fails the whole resource rather than skipping the element, so no
// partial scripting model is returned.
ScriptElements DecodeScriptElements(RsrcID id, wire::ScriptElements::Reader in)
{
    ScriptElements out{id, {}, {}};
    for (auto c : in.getContexts())
        out.contexts.push_back({c.getVersion(), c.getScriptLanguage(), PMIID{c.getProviderInterface()}, c.getLocale()});
    for (auto e : in.getElements()) {
        switch (e.which()) {
        case wire::ScriptElement::EVENT: {
            auto event = e.getEvent();
            // Initialised by position in the order of ScriptEvent's members. The empty braces hold
            // the place of the parameters, which the loop below appends in declared order.
            ScriptEvent decoded{ScriptElementID{event.getElement()},
                                ScriptID{event.getScriptId()},
                                event.getName(),
                                event.getDescription(),
                                DecodeScriptType(id, event.getReturnType()),
                                event.getReturnDescription(),
                                {},
                                event.getLastVersion()};
            for (auto p : event.getParameters())
                decoded.parameters.push_back(
                    {ScriptID{p.getCode()}, p.getName(), p.getDescription(), DecodeScriptType(id, p.getType())});
            out.elements.push_back(std::move(decoded));
            break;
        }
        case wire::ScriptElement::PROVIDER: {
            auto provider = e.getProvider();
            out.elements.push_back(ScriptProviderElement{ClassID{provider.getProvider()},
                                                         DecodeIds<ScriptElementID>(provider.getObjects()),
                                                         DecodeIds<ScriptElementID>(provider.getEvents()),
                                                         provider.getLastVersion()});
            break;
        }
        default:
            throw ResourceFormatError("scripting elements " + std::to_string(id.Get()) + ": unknown element kind");
        }
    }
    return out;
}

// Counterpart of Encoder: the union tag selects the alternative to build. The ID is read first
// because each result carries it and the error messages quote it.
Resource DecodeResource(wire::Resource::Reader in)
{
    const RsrcID id{in.getId()};
    switch (in.which()) {
    case wire::Resource::CLASS_TABLE:
        return DecodeClassTable(id, in.getClassTable());
    case wire::Resource::IMPLEMENTATION_LIST: {
        auto list = in.getImplementationList();
        ImplementationList out{id, list.getHeader(), {}};
        for (uint32 impl : list.getImplementations())
            out.implementations.push_back(ImplementationID{impl});
        return out;
    }
    case wire::Resource::PLUGIN_VERSION: {
        auto v = in.getPluginVersion();
        PluginVersion out;
        out.id = id;
        out.leading = v.getLeading();
        out.plugin = PluginID{v.getPlugin()};
        out.pluginVersion = DecodeVersionPair(v.getPluginVersion());
        out.hostVersion = DecodeVersionPair(v.getHostVersion());
        out.dataFormatVersion = DecodeVersionPair(v.getDataFormatVersion());
        for (uint32 p : v.getProducts())
            out.products.push_back(p);
        out.featureSets = v.getFeatureSets();
        out.versionText = v.getVersionText();
        return out;
    }
    case wire::Resource::STRING_TABLE: {
        StringTable out{id, {}};
        for (auto e : in.getStringTable().getEntries())
            out.entries.push_back({e.getKey(), e.getText()});
        return out;
    }
    case wire::Resource::LOCALE_INDEX: {
        auto idx = in.getLocaleIndex();
        LocaleIndex out{id, RsrcType{idx.getType()}, {}};
        for (auto e : idx.getEntries())
            out.entries.push_back({e.getProduct(), e.getLanguage(), RsrcID{e.getResource()}});
        return out;
    }
    case wire::Resource::ACTION_LIST: {
        // The entries below are aggregates filled by position. Neighbours of the same type, such
        // as the name and area or the action type and enabling type, would swap silently if
        // ActionDef's members were reordered.
        ActionList out{id, {}};
        for (auto a : in.getActionList().getActions())
            out.actions.push_back({ClassID{a.getComponent()}, ActionID{a.getAction()}, a.getName(), a.getArea(),
                                   a.getActionType(), a.getEnablingType(), PMIID{a.getSelection()},
                                   a.getShownInShortcutEditor()});
        return out;
    }
    case wire::Resource::MENU_LIST: {
        MenuList out{id, {}};
        for (auto e : in.getMenuList().getEntries())
            out.entries.push_back({ActionID{e.getAction()}, e.getPath(), e.getPosition(), e.getDynamic()});
        return out;
    }
    case wire::Resource::VIEW: {
        auto view = in.getView();
        return View{id, RsrcType{view.getType()}, DecodeWidget(view.getRoot())};
    }
    case wire::Resource::PICTURE: {
        // A view into the message buffer; the vector built from it below is the copy that the
        // result owns.
        const auto bytes = in.getPicture().getBytes();
        return Picture{id, std::vector<uint8>(bytes.begin(), bytes.end())};
    }
    case wire::Resource::ICON: {
        auto icon = in.getIcon();
        const auto pixels = icon.getPixels();
        const auto mask = icon.getMask();
        // Pixels and mask are contiguous bytes and can be copied as ranges; the palette starts
        // empty and is filled one colour at a time below.
        Icon out{id, icon.getWidth(), icon.getHeight(), {}, std::vector<uint8>(pixels.begin(), pixels.end()),
                 std::vector<uint8>(mask.begin(), mask.end())};
        for (uint32 colour : icon.getPalette())
            out.palette.push_back(colour);
        return out;
    }
    case wire::Resource::TIP_TABLE: {
        TipTable out{id, {}};
        for (auto t : in.getTipTable().getTips())
            out.tips.push_back({WidgetID{t.getWidget()}, t.getKey()});
        return out;
    }
    case wire::Resource::PANEL_LIST: {
        PanelList out{id, {}};
        for (auto e : in.getPanelList().getPanels())
            out.panels.push_back(
                {RsrcID{e.getPanelResource()}, PluginID{e.getPlugin()}, ActionID{e.getShowHideAction()}, e.getMenuName()});
        return out;
    }
    case wire::Resource::DETAIL_LEVELS: {
        auto d = in.getDetailLevels();
        DetailLevels out{id, d.getSettingA(), d.getSettingB(), {}};
        for (auto level : d.getLevels()) {
            // The reference is used only until the next round, because another emplace_back may
            // move the vectors. Adding the level before reading its widgets also keeps empty
            // levels.
            std::vector<WidgetID>& ids = out.levels.emplace_back();
            for (uint32 widget : level)
                ids.push_back(WidgetID{widget});
        }
        return out;
    }
    case wire::Resource::SCRIPT_ELEMENTS:
        return DecodeScriptElements(id, in.getScriptElements());
    }
    // Reached when the union tag matches none of the cases above, for example in a blob that holds
    // a resource kind this decoder does not have.
    throw ResourceFormatError("resource " + std::to_string(id.Get()) + ": unknown resource kind");
}

} // namespace

// Builds the message in memory and flattens it into a single byte vector. Even an empty set gives
// a non-empty blob, since the segment table and the root are still written; Decode relies on this
// when it refuses an empty section.
std::vector<std::byte> Encode(const ResourceSet& set)
{
    ::capnp::MallocMessageBuilder message;
    auto file = message.initRoot<wire::ResourceFile>();
    file.setFormatVersion(kResourceFormatVersion);
    auto list = file.initResources(unsigned(set.resources.size()));
    for (unsigned i = 0; i < set.resources.size(); ++i) {
        auto out = list[i];
        // The generic lambda works for each alternative because each has a member named id; a new
        // resource type needs one too.
        std::visit([&](const auto& r) { out.setId(r.id.Get()); }, set.resources[i]);
        std::visit(Encoder{out}, set.resources[i]);
    }
    // Puts the segment table and the segments end to end in whole 8-byte words, the layout that
    // Decode's size check and reader expect. The byte view below borrows from this array, which
    // must therefore live until the copy is done.
    const kj::Array<::capnp::word> words = ::capnp::messageToFlatArray(message);
    const auto bytes = words.asBytes();
    std::vector<std::byte> blob(bytes.size());
    std::memcpy(blob.data(), bytes.begin(), bytes.size());
    return blob;
}

// Runs the cheap size checks first, then decodes inside one try block. The result is all or
// nothing: one bad resource throws and the set built so far is discarded.
ResourceSet Decode(std::span<const std::byte> blob)
{
    // Needs its own test, because a size of 0 would pass the whole-words check below.
    if (blob.empty())
        throw ResourceFormatError("the resource section is empty");
    // With 8-byte words, 24 bytes pass as 3 words, while 20 bytes leave a remainder of 4 and are
    // refused. The copy below depends on this: the word array is sized by division and must hold
    // the blob exactly.
    if (blob.size() % sizeof(::capnp::word) != 0)
        throw ResourceFormatError("the resource section is truncated (" + std::to_string(blob.size()) +
                                  " bytes, not a whole number of words)");
    // The section need not be word-aligned in the file image: copy it.
    kj::Array<::capnp::word> words = kj::heapArray<::capnp::word>(blob.size() / sizeof(::capnp::word));
    std::memcpy(words.begin(), blob.data(), blob.size());
    // The library checks pointers as getters follow them, so faults can surface anywhere during
    // decoding, not just when the reader is opened. The whole walk therefore has to stay inside
    // this block.
    try {
        // A blob as Encode writes it reads each of its words once. Objects
        // shared by several pointers, or lists of empty elements, would make a
        // small blob decode into a huge set: they run into this limit instead.
        ::capnp::ReaderOptions limits;
        // For an 800-byte blob the limit is 100 words; a 60-word list reached through two pointers
        // would cost 120 and throw. The same accounting binds the decoders: fetching a list, text
        // or struct twice from one message is charged twice and could make a valid blob fail.
        limits.traversalLimitInWords = words.size();
        ::capnp::FlatArrayMessageReader reader(words, limits);
        // Two blobs linked into one library end up concatenated in one section.
        if (reader.getEnd() != words.end())
            throw ResourceFormatError("malformed resource section: data after the end of the message");
        // The reader borrows the word array and the getters borrow from the reader, so both must
        // stay alive until the set is complete.
        auto file = reader.getRoot<wire::ResourceFile>();
        // Demands an exact match, so older and newer formats are both refused, before any resource
        // is read.
        if (file.getFormatVersion() != kResourceFormatVersion)
            throw ResourceFormatError("unsupported resource format version " +
                                      std::to_string(file.getFormatVersion()));
        ResourceSet set;
        for (auto r : file.getResources())
            set.resources.push_back(DecodeResource(r));
        return set;
    } catch (const kj::Exception& e) {
        // Turns the library's exception into the type the header promises. A ResourceFormatError
        // thrown inside the block is not a kj::Exception, so it passes this handler with its own
        // message intact.
        throw ResourceFormatError(std::string("malformed resource section: ") + e.getDescription().cStr());
    }
}

} // namespace pmres
