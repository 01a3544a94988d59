#pragma once
// The typed declarations a plug-in gives the host as resources. Plug-ins write
// them as aggregates in C++; the resource compiler turns them into the blob
// embedded in the library, and the host reads the blob back into these types.

#include <sdk/IDs.h>

#include <string>
#include <variant>
#include <vector>

namespace pmres {

/** Resource types of the host's locale index records. */
inline constexpr RsrcType kViewRsrcType{501};
inline constexpr RsrcType kStringTableRsrcType{504};

/** Any product or feature set, and any language, in a locale index entry. */
inline constexpr uint32 kAnyProduct = 0xFFFE;
inline constexpr uint32 kAnyLanguage = 0x00FE;

/** A scripting element's version field: offered by every version of the scripting model. */
inline constexpr uint32 kAnyScriptVersion = 0x7FFFFFFF;

struct InterfaceBinding {
    PMIID iid;
    ImplementationID impl;
    bool operator==(const InterfaceBinding&) const = default;
};

struct ClassDeclaration {
    enum class Kind { NewClass, Addition };
    Kind kind = Kind::NewClass;
    /** The new class, or the existing class the interfaces are added to. */
    ClassID id;
    /** kInvalidClass for none; unused for additions. */
    ClassID parent;
    std::vector<InterfaceBinding> interfaces;
    bool operator==(const ClassDeclaration&) const = default;
};

struct ClassTable {
    RsrcID id;
    std::vector<ClassDeclaration> classes;
    bool operator==(const ClassTable&) const = default;
};

struct ImplementationList {
    RsrcID id;
    /** The host's header value ahead of the IDs. */
    uint32 header = 0;
    std::vector<ImplementationID> implementations;
    bool operator==(const ImplementationList&) const = default;
};

struct VersionPair {
    uint16 major = 0;
    uint16 minor = 0;
    bool operator==(const VersionPair&) const = default;
};

struct PluginVersion {
    RsrcID id;
    uint32 leading = 0;
    PluginID plugin;
    VersionPair pluginVersion;
    VersionPair hostVersion;
    VersionPair dataFormatVersion;
    std::vector<uint32> products;
    uint32 featureSets = 0;
    std::string versionText;
    bool operator==(const PluginVersion&) const = default;
};

struct LocaleIndexEntry {
    /** A product or feature set, or kAnyProduct. */
    uint32 product = kAnyProduct;
    /** A host language code, or kAnyLanguage. */
    uint32 language = kAnyLanguage;
    RsrcID resource;
    bool operator==(const LocaleIndexEntry&) const = default;
};

struct LocaleIndex {
    RsrcID id;
    RsrcType type;
    std::vector<LocaleIndexEntry> entries;
    bool operator==(const LocaleIndex&) const = default;
};

struct StringTableEntry {
    /** A string key, such as "0xA8230kVMXPanelTitleKey", or a plain word that stands for itself. */
    std::string key;
    /** UTF-8; a line break is "\n"; "&" marks a menu mnemonic. */
    std::string text;
    bool operator==(const StringTableEntry&) const = default;
};

/** Key and text pairs, in stored order; which locales a table serves the locale index says. */
struct StringTable {
    RsrcID id;
    std::vector<StringTableEntry> entries;
    bool operator==(const StringTable&) const = default;
};

/** Bits of ActionDef::enablingType. */
inline constexpr uint32 kCustomEnabling = 0x01;
inline constexpr uint32 kStandardEnabling = 0x80;

/** One action: what carries it out, and how the menus and the keyboard-shortcut editor show it. */
struct ActionDef {
    /** The class of the boss whose action component (IActionComponent) carries the action out. */
    ClassID component{};
    ActionID action{};
    /** A string key: the host shows its text in menus and in the keyboard-shortcut editor. */
    std::string name{};
    /** The product area of the keyboard-shortcut editor: a string key or a plain text. */
    std::string area{};
    /** 0: a plain command. */
    uint32 actionType = 0;
    /** kCustomEnabling: the action component sets the state; otherwise the host's standard rule. */
    uint32 enablingType = kStandardEnabling;
    /** The interface the action needs in the selection; 0 for none. */
    PMIID selection{};
    bool shownInShortcutEditor = false;
    bool operator==(const ActionDef&) const = default;
};

struct ActionList {
    RsrcID id{};
    std::vector<ActionDef> actions{};
    bool operator==(const ActionList&) const = default;
};

/**
 * One menu entry. The path's elements are separated by ':'; the first is
 * "Main" (the main menu bar) or the internal name of a panel's fly-out menu.
 * A path ending in ":-" declares a separator, one ending in ':' the sub-menu
 * named by its last element; otherwise the entry is the item of `action` in
 * the menu the path names. Elements are host menu names or string keys; "&"
 * marks a mnemonic.
 */
struct MenuDef {
    /** kInvalidActionID for a sub-menu heading. */
    ActionID action{};
    std::string path{};
    /** Orders the entries of one menu, lowest first. */
    double position = 0;
    /** The component may change the item's name when the menu is shown. */
    bool dynamic = false;
    bool operator==(const MenuDef&) const = default;
};

struct MenuList {
    RsrcID id{};
    std::vector<MenuDef> entries{};
    bool operator==(const MenuList&) const = default;
};

/** A widget's frame in points inside its parent. */
struct Frame {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const Frame&) const = default;
};

/** One widget of a view and its children, in drawing order. */
struct Widget {
    /** The host's widget class, such as 0x63E for a dialog (sdk/HostIDs.h), or a plug-in's class derived from one. */
    ClassID widgetClass{};
    /** kInvalidWidgetID for none. */
    WidgetID id{};
    Frame frame{};
    bool visible = true;
    bool enabled = true;
    /** The widget's text (a dialog's title): a string key when `textIsKey`, else shown as it stands. */
    std::string text{};
    bool textIsKey = true;
    /** How the frame follows its parent's when that is resized (the host's frame binding code). */
    uint32 binding = 0;
    /** An icon resource of `iconPlugin` (0: the view's own plug-in); 0 for none. */
    RsrcID icon{};
    PluginID iconPlugin{};
    /** A picture resource of `picturePlugin` (0: the view's own plug-in); 0 for none. */
    RsrcID picture{};
    PluginID picturePlugin{};
    /** The button that Return presses. */
    bool isDefaultButton = false;
    /** A panel's fly-out menu: its internal name, the first element of that menu's paths. */
    std::string menuName{};
    std::vector<Widget> children{};
    bool operator==(const Widget&) const = default;
};

/** A dialog or panel layout. */
struct View {
    RsrcID id{};
    RsrcType type = kViewRsrcType;
    Widget root{};
    bool operator==(const View&) const = default;
};

/** A picture: the bytes of a Windows bitmap (BMP) file. */
struct Picture {
    RsrcID id{};
    std::vector<uint8> bytes{};
    bool operator==(const Picture&) const = default;
};

/** A 256-colour icon with a transparency mask. */
struct Icon {
    RsrcID id{};
    uint16 width = 0;
    uint16 height = 0;
    /** 256 colours, each 0x00RRGGBB. */
    std::vector<uint32> palette{};
    /** width * height palette indexes, top row first. */
    std::vector<uint8> pixels{};
    /** width * height, in the order of `pixels`: 1 opaque, 0 transparent. */
    std::vector<uint8> mask{};
    bool operator==(const Icon&) const = default;
};

/** One widget's tool tip: the string key of its text. */
struct TipEntry {
    WidgetID widget{};
    std::string key{};
    bool operator==(const TipEntry&) const = default;
};

/** The tool tips of a plug-in's widgets, in stored order. */
struct TipTable {
    RsrcID id{};
    std::vector<TipEntry> tips{};
    bool operator==(const TipTable&) const = default;
};

/** A panel the host lists in its Window menu and shows or hides. */
struct PanelListEntry {
    /** The locale index of the panel's view. */
    RsrcID panelResource{};
    PluginID plugin{};
    /** The action that shows or hides the panel. */
    ActionID showHideAction{};
    /** The menu path of the panel's Window menu item, elements separated by ':'. */
    std::string menuName{};
    bool operator==(const PanelListEntry&) const = default;
};

struct PanelList {
    RsrcID id{};
    std::vector<PanelListEntry> panels{};
    bool operator==(const PanelList&) const = default;
};

/** A panel's detail levels: which of its group panels each level shows. */
struct DetailLevels {
    RsrcID id{};
    /** The host's two detail-controller settings, kept as they are. */
    uint32 settingA = 0;
    uint32 settingB = 0;
    /** One list per level, lowest level first: the widget IDs of the group panels shown, in stored order. */
    std::vector<std::vector<WidgetID>> levels{};
    bool operator==(const DetailLevels&) const = default;
};

/** The kind of value a scripting event takes as a parameter or hands back. */
struct ScriptType {
    enum class Kind { Nothing, String, Int16, Boolean, StringList };
    Kind kind = Kind::Nothing;
    /** A list's exact length; 0 for a list of any length. */
    uint16 length = 0;
    bool operator==(const ScriptType&) const = default;
};

struct ScriptParameter {
    /** Its four-character code, by which the provider asks for it. */
    ScriptID code{};
    /** The name under which scripts pass it. */
    std::string name{};
    std::string description{};
    ScriptType type{};
    bool operator==(const ScriptParameter&) const = default;
};

/** A scripting event: scripts call it under its name on the objects a provider element names. */
struct ScriptEvent {
    ScriptElementID element{};
    /** The four-character code the provider dispatches on. */
    ScriptID scriptID{};
    /** Words separated by spaces, for example "velmar melodex play". */
    std::string name{};
    std::string description{};
    ScriptType returnType{};
    std::string returnDescription{};
    /** In declared order; none is optional. */
    std::vector<ScriptParameter> parameters{};
    /** The last scripting-model version that offers the element. */
    uint32 lastVersion = kAnyScriptVersion;
    bool operator==(const ScriptEvent&) const = default;
};

/** Which boss carries out which events, on which script objects. */
struct ScriptProviderElement {
    /** Its class has the script-provider interface. */
    ClassID provider{};
    std::vector<ScriptElementID> objects{};
    std::vector<ScriptElementID> events{};
    uint32 lastVersion = kAnyScriptVersion;
    bool operator==(const ScriptProviderElement&) const = default;
};

using ScriptElement = std::variant<ScriptEvent, ScriptProviderElement>;

/** For which hosts a scripting-element resource is meant; a host takes it when one context fits. */
struct ScriptContext {
    /** A scripting-model version; 0 for every version. */
    uint32 version = 0;
    /** One of the host's scripting languages; 0 for every language. */
    uint32 scriptLanguage = 0;
    /** The interface of the providers the elements name: the script-provider interface. */
    PMIID providerInterface{};
    /** Language code in the high 16 bits (or kAnyLanguage), product in the low 16 bits (or kAnyProduct). */
    uint32 locale = kAnyLanguage << 16 | kAnyProduct;
    bool operator==(const ScriptContext&) const = default;
};

/** The events and providers a plug-in adds to the host's scripting model. */
struct ScriptElements {
    RsrcID id{};
    std::vector<ScriptContext> contexts{};
    std::vector<ScriptElement> elements{};
    bool operator==(const ScriptElements&) const = default;
};

using Resource = std::variant<ClassTable, ImplementationList, PluginVersion, LocaleIndex, StringTable, ActionList,
                              MenuList, View, Picture, Icon, TipTable, PanelList, DetailLevels, ScriptElements>;

/** Everything one plug-in declares, in declaration order. */
struct ResourceSet {
    std::vector<Resource> resources;
    bool operator==(const ResourceSet&) const = default;

    template <class T>
    std::vector<const T*> All() const
    {
        std::vector<const T*> out;
        for (const Resource& r : resources)
            if (const T* t = std::get_if<T>(&r))
                out.push_back(t);
        return out;
    }
};

} // namespace pmres
