// The probe plug-in's declarations: classes, strings for two locales, actions,
// menus, an about dialog in two locale variants and its picture, scripting events.

#include "Probe.h"

#include <sdk/HostIDs.h>

#include <map>

namespace probe {
namespace {

using namespace pmres;

/** Table 301 serves every language but 3, which table 302 serves. */
const std::map<std::string, std::string> kEnglish = {
    {"0x7E600kProbeMakerKey", "Pro&be Maker"},
    {"0x7E600kProbeAboutKey", "Probe About..."},
    {"0x7E600kProbeAreaKey", "Probe Tools"},
    {"0x7E600kProbePlayKey", "&Play Probe"},
    {"0x7E600kProbeCheckKey", "Probe check"},
    {"0x7E600kProbeDisabledKey", "Never enabled"},
    {"0x7E600kProbeOtherKey", "Other Probe"},
    {"0x7E600kProbeViewsKey", "Views..."},
    {"0x7E600kProbeLevel1Key", "Level one"},
    {"0x7E600kProbeLevel2Key", "Level two"},
    {"0x7E600kProbeDialogKey", "Probe dialog"},
    {"0x7E600kProbeTitleKey", "About the Probe"},
    {"0x7E600kProbeAboutTextKey", "\nProbe, version 1\nfor the host's tests"},
    {"0x7E600kProbeCaptionKey", "Caption"},
    {"0x7E600kProbePlayedKey", "Probe played"},
};

// Builds a string table from the English texts, with single texts replaced. The loop runs over
// kEnglish, so each table has the same full set of keys, and an override whose key is missing
// there has no effect.
StringTable Table(RsrcID id, const std::map<std::string, std::string>& overrides)
{
    StringTable table{id, {}};
    for (const auto& [key, text] : kEnglish) {
        // For table 302, the "Views..." key is found and gives "Ansichten...", while the play key
        // isn't and keeps "&Play Probe".
        const auto it = overrides.find(key);
        table.entries.push_back({key, it == overrides.end() ? text : it->second});
    }
    return table;
}

// The name is passed as a string key, but the area may be a key or plain text:
// "0x7E600kProbeAreaKey" stands for "Probe Tools", while "Probe Other" is written out.
ActionDef Action(ClassID component, ActionID action, const char* name, const char* area, uint32 enabling, bool inEditor)
{
    return {component, action, name, area, 0, enabling, PMIID{}, inEditor};
}

// Adds no colon of its own, so a path below the menu has to bring one: ":-" gives
// "0x7E600kProbeMenuNameKey:-".
std::string FlyOut(const std::string& rest = "") { return std::string(kMenuName) + rest; }

// The text counts as a string key unless isKey is false, so literal texts such as "OK" must pass
// false.
Widget Child(ClassID cls, WidgetID id, Frame frame, std::string text, bool isKey = true)
{
    Widget w;
    w.widgetClass = cls;
    w.id = id;
    w.frame = frame;
    w.text = std::move(text);
    w.textIsKey = isKey;
    return w;
}

// Builds both locale variants of the dialog. They differ only in their ID and caption, so a test
// can tell from the caption which variant was chosen.
View AboutDialog(RsrcID id, Widget caption)
{
    Widget root = Child(kDialogBoss, kInvalidWidgetID, {0, 0, 300, 200}, "0x7E600kProbeDialogKey");
    Widget ok = Child(kButtonWidgetBoss, kOKButtonWidgetID, {200, 170, 280, 190}, "OK", false);
    ok.isDefaultButton = true;
    // The frame is 4 by 2 (5 to 9 and 5 to 7), the size of the bitmap.
    Widget logo = Child(kPictureWidgetBoss, kInvalidWidgetID, {5, 5, 9, 7}, "");
    // Must match the ID of the picture in Resources().
    logo.picture = RsrcID{101};
    // Gives tests a widget that is declared but not visible. Its ID is not among the constants in
    // ProbeID.h.
    Widget hidden = Child(kStaticTextWidgetBoss, WidgetID{0x7E601}, {5, 150, 100, 160}, "Hidden", false);
    hidden.visible = false;
    // The about text starts empty because OpenAboutBox fills it by its widget ID. The caption is
    // moved in here and must not be used afterwards.
    root.children = {ok, logo, Child(kMultiLineStaticTextWidgetBoss, kAboutTextWidgetID, {5, 10, 295, 100}, ""),
        std::move(caption), hidden};
    return {id, kViewRsrcType, std::move(root)};
}

/** A 4 x 2 bitmap, 24 bits per pixel. */
std::vector<uint8> Bitmap()
{
    std::vector<uint8> bmp = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
        40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0};
    // Adds the pixels: 4 pixels of 3 bytes make 12 bytes a row, already a multiple of 4 and so
    // without padding, and 2 rows make 24. With the 54 bytes above that gives the 78 stated as the
    // file size, so a change of dimensions has to change these numbers together.
    bmp.resize(bmp.size() + 24, 0x80);
    return bmp;
}

// Parameters may be left out, as for "probe quiet" and "probe refuse". Their order here is the
// order in which the provider reads them.
ScriptEvent Event(ScriptElementID element, ScriptID id, const char* name, ScriptType returns,
    std::vector<ScriptParameter> parameters = {})
{
    return {element, id, name, "", returns, "", std::move(parameters), kAnyScriptVersion};
}

// Shares its name with the resource type, so the body has to write pmres::ScriptElements to get
// the type instead of this function.
pmres::ScriptElements ScriptElements()
{
    using K = ScriptType::Kind;
    const ScriptType list{K::StringList, 0};
    // The language goes into the upper 16 bits and the product into the lower ones; the shift
    // binds tighter than the |, so no brackets are needed.
    pmres::ScriptElements resource{RsrcID{10}, {{0, 0, IID_ISCRIPTPROVIDER, kAnyLanguage << 16 | kAnyProduct}}, {}};
    // Each event stands here twice, as an entry of its own and in the provider's list. A new one
    // needs both, and a branch in ScriptProvider::HandleEvent, which answers kFailure to events it
    // doesn't know.
    resource.elements = {
        Event(kEchoEvent, kEchoScriptID, "probe echo", list,
            {{kTextParam, "text", "", {K::String}}, {kFlagParam, "flag", "", {K::Boolean}},
                {kCountParam, "count", "", {K::Int16}}}),
        Event(kNamesEvent, kNamesScriptID, "probe names", list, {{kListParam, "list", "", {K::StringList}}}),
        Event(kQuietEvent, kQuietScriptID, "probe quiet", {K::Nothing}),
        Event(kRefuseEvent, kRefuseScriptID, "probe refuse", {K::Nothing}),
        ScriptProviderElement{kScriptProviderBoss, {kApplicationObjectScriptElement},
            {kEchoEvent, kNamesEvent, kQuietEvent, kRefuseEvent}, kAnyScriptVersion},
    };
    return resource;
}

} // namespace

// Gathers the probe's declarations into one set whose parts refer to each other by ID.
// Implementation IDs in the class table recur in the implementation list and in
// ProbePlugIn::Register, text keys lead to the string tables, and locale indexes lead to the table
// or view for a language. A changed ID has to change in each of these places.
ResourceSet Resources()
{
    using Kind = ClassDeclaration::Kind;
    PluginVersion version;
    version.id = RsrcID{1};
    version.plugin = kPluginID;
    version.pluginVersion = {1, 0};
    version.hostVersion = {4, 0};
    // The locale index 260 below names only product 0x102, so it has no entry for this product.
    version.products = {0x101};
    version.featureSets = kAnyProduct;
    version.versionText = "1.0.0.0";

    // IDs are shared between resource types: five different types use 1. Sorted by position, the
    // fly-out menu reads "Views..." (1), "Probe check" (3), "Never enabled" (5), the separator
    // (10) and "Probe About..." (11), with "Level one" (10) before "Level two" (20) in the
    // sub-menu. The play action and the other component's action are declared without a menu
    // entry.
    return {{
        ClassTable{RsrcID{1},
            {{Kind::NewClass, kComponentBoss, kInvalidClass,
                 {{IID_IACTIONCOMPONENT, kComponentImpl},
                     {IID_IACTIONCOMPONENTPROVIDER, kActionComponentProviderImpl}}},
                {Kind::NewClass, kOtherComponentBoss, kInvalidClass, {{IID_IACTIONCOMPONENT, kOtherComponentImpl}}},
                {Kind::NewClass, kScriptProviderBoss, kBaseScriptProviderBoss,
                    {{IID_ISCRIPTPROVIDER, kScriptProviderImpl}}}}},
        ImplementationList{RsrcID{1}, 259, {kComponentImpl, kOtherComponentImpl, kScriptProviderImpl}},
        ScriptElements(),
        version,
        LocaleIndex{RsrcID{300}, kStringTableRsrcType,
            {{kAnyProduct, 3, RsrcID{302}}, {kAnyProduct, kAnyLanguage, RsrcID{301}}}},
        Table(RsrcID{301}, {}),
        Table(RsrcID{302}, {{"0x7E600kProbeViewsKey", "Ansichten..."}, {"0x7E600kProbeTitleKey", "Über die Sonde"}}),
        ActionList{RsrcID{1},
            {
                Action(kComponentBoss, kAboutAction, "0x7E600kProbeAboutKey", "Probe Other", kStandardEnabling, false),
                Action(kComponentBoss, kPlayAction, "0x7E600kProbePlayKey", "0x7E600kProbeAreaKey", kStandardEnabling,
                    true),
                Action(kComponentBoss, kCheckAction, "0x7E600kProbeCheckKey", "Probe Other", kCustomEnabling, false),
                Action(kComponentBoss, kNeverEnabledAction, "0x7E600kProbeDisabledKey", "0x7E600kProbeAreaKey",
                    kCustomEnabling, true),
                Action(
                    kOtherComponentBoss, kOtherAction, "0x7E600kProbeOtherKey", "Probe Other", kStandardEnabling, true),
                Action(kComponentBoss, kLevel1Action, "0x7E600kProbeLevel1Key", "0x7E600kProbeAreaKey",
                    kStandardEnabling, true),
                Action(kComponentBoss, kLevel2Action, "0x7E600kProbeLevel2Key", "0x7E600kProbeAreaKey",
                    kStandardEnabling, true),
            }},
        // Out of order on purpose: the host orders each menu by position.
        MenuList{RsrcID{1},
            {
                {kAboutAction, "Main:&Help:AboutPlugins:0x7E600kProbeMakerKey", 1.0, false},
                {kSeparatorAction, FlyOut(":-"), 10.0, false},
                {kAboutAction, FlyOut(), 11.0, false},
                {kCheckAction, FlyOut(), 3.0, false},
                {kNeverEnabledAction, FlyOut(), 5.0, false},
                // These make "Views..." at 20; its own entry moves it to 1.
                {kLevel2Action, FlyOut(":0x7E600kProbeViewsKey"), 20.0, false},
                {kLevel1Action, FlyOut(":0x7E600kProbeViewsKey"), 10.0, false},
                {kInvalidActionID, FlyOut(":0x7E600kProbeViewsKey:"), 1.0, false},
            }},
        LocaleIndex{
            RsrcID{250}, kViewRsrcType, {{kAnyProduct, 3, RsrcID{252}}, {kAnyProduct, kAnyLanguage, RsrcID{251}}}},
        // Serves another product only.
        LocaleIndex{RsrcID{260}, kViewRsrcType, {{0x102, kAnyLanguage, RsrcID{251}}}},
        AboutDialog(
            RsrcID{251}, Child(kStaticTextWidgetBoss, kInvalidWidgetID, {5, 110, 295, 130}, "0x7E600kProbeCaptionKey")),
        AboutDialog(RsrcID{252}, Child(kStaticTextWidgetBoss, kInvalidWidgetID, {5, 110, 295, 130}, "View 252", false)),
        Picture{RsrcID{101}, Bitmap()},
    }};
}

} // namespace probe
