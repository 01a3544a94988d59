// The JSON dump of a plug-in's resources.
#include <pagehost/ResourceJson.h>
#include <pagehost/ResourceReader.h>

#include <gtest/gtest.h>

namespace {

// Both sides are parsed JSON values, so layout and the order of keys in an object don't matter,
// while the order of each array does. Adding, renaming or dropping a key in the dump breaks the
// equality, which is why these tests spell out whole documents.
TEST(ResourceJson, DumpsTheFixtureInTheDocumentedShape)
{
    // IDs of classes, interfaces, implementations and products are hexadecimal strings, but
    // resource IDs and types are plain numbers. A new class without a parent still carries the
    // key, as null; an addition has no "parent" key at all.
    const nlohmann::json expected = nlohmann::json::parse(R"({"resources": [
      {"kind": "classTable", "id": 1, "classes": [
        {"kind": "class", "id": "0xA8232", "parent": null,
         "interfaces": [{"iid": "0x149", "impl": "0xA8231"}]},
        {"kind": "class", "id": "0xA8235", "parent": "0xA8232",
         "interfaces": [{"iid": "0xA8233", "impl": "0xA8234"}]},
        {"kind": "addition", "id": "0x2201",
         "interfaces": [{"iid": "0xA8233", "impl": "0xA8234"}]}]},
      {"kind": "implementationList", "id": 1, "header": 259, "implementations": ["0xA8231", "0xA8234"]},
      {"kind": "pluginVersion", "id": 1, "leading": 0, "plugin": "0xA8230",
       "pluginVersion": {"major": 4, "minor": 0}, "hostVersion": {"major": 19, "minor": 0},
       "dataFormatVersion": {"major": 1, "minor": 0}, "products": ["0x101", "0x102"],
       "featureSets": "0xFFFE", "versionText": "4.0.6.0"},
      {"kind": "localeIndex", "id": 250, "type": 501,
       "entries": [{"product": "0xFFFE", "language": "0xFE", "resource": 251}]}]})");
    // This goes through the reader and the dump together: the library at MARKER_PLUGIN_PATH is
    // read from disk, then turned into JSON. The tests below build their sets in memory, so a
    // failure here alone points to the reading or to the fixture's declarations.
    EXPECT_EQ(pagehost::ResourcesToJson(pagehost::ReadPluginResources(MARKER_PLUGIN_PATH)), expected);
}

TEST(ResourceJson, DumpsActionsMenusViewsAndPictures)
{
    // Fields left out here still appear in the dump with their defaults: visible and enabled come
    // out true, and the icon and picture as 0. The text is literal, so textIsKey must be turned
    // off; the root view below leaves it at its default, true.
    pmres::Widget button{.widgetClass = ClassID{0x290}, .id = WidgetID{0x602}, .frame = {200, 240, 280, 260},
                         .text = "OK", .textIsKey = false, .isDefaultButton = true};
    // The dump keeps the order of this list, so the expected array has to follow it. The empty
    // braces in the action and kInvalidActionID in the menu entry both come out as "0x0", not as
    // null or a missing key.
    const pmres::ResourceSet set{{
        pmres::ActionList{RsrcID{1},
                          {{ClassID{0xA8230}, ActionID{0xA8237}, "0xA8230kKey", "VMDRA Other", 0, 0x01, {}, false}}},
        pmres::MenuList{RsrcID{1}, {{kInvalidActionID, "0xA8230kMenu:0xA8230kViews:", 1.5, false}}},
        pmres::View{RsrcID{251}, pmres::kViewRsrcType,
                    {.widgetClass = ClassID{0x63E}, .frame = {0, 0, 300, 265}, .text = "0xA8230kTitle",
                     .children = {button}}},
        pmres::Picture{RsrcID{101}, {'B', 'M'}},
    }};
    // The action's enabling type 0x01 is written as the number 1, unlike the IDs beside it. The
    // picture has the two letters that open a BMP file but no header after them, so its size is 2
    // and its "bmp" is null. Frames can be written here as whole numbers because nlohmann compares
    // integers and floating-point numbers by value.
    const nlohmann::json expected = nlohmann::json::parse(R"({"resources": [
      {"kind": "actionList", "id": 1, "actions": [
        {"component": "0xA8230", "action": "0xA8237", "name": "0xA8230kKey", "area": "VMDRA Other",
         "actionType": 0, "enablingType": 1, "selection": "0x0", "shownInShortcutEditor": false}]},
      {"kind": "menuList", "id": 1, "entries": [
        {"action": "0x0", "path": "0xA8230kMenu:0xA8230kViews:", "position": 1.5, "dynamic": false}]},
      {"kind": "view", "id": 251, "type": 501, "root":
        {"class": "0x63E", "id": "0x0", "frame": [0, 0, 300, 265], "visible": true, "enabled": true,
         "text": "0xA8230kTitle", "textIsKey": true, "binding": 0, "icon": 0, "iconPlugin": "0x0",
         "picture": 0, "picturePlugin": "0x0", "defaultButton": false, "menuName": "", "children": [
          {"class": "0x290", "id": "0x602", "frame": [200, 240, 280, 260], "visible": true, "enabled": true,
           "text": "OK", "textIsKey": false, "binding": 0, "icon": 0, "iconPlugin": "0x0",
           "picture": 0, "picturePlugin": "0x0", "defaultButton": true, "menuName": "", "children": []}]}},
      {"kind": "picture", "id": 101, "size": 2, "bmp": null}]})");
    // Children are dumped recursively inside their parent, and a widget without any gets an empty
    // array, so one comparison covers the whole tree.
    EXPECT_EQ(pagehost::ResourcesToJson(set), expected);
}

TEST(ResourceJson, DumpsIconsTipsPanelListsAndDetailLevels)
{
    // The icon is 3 by 1, so both of its last lists need three entries. The palette is filled with
    // 256 equal colours because only its length shows in the dump.
    const pmres::ResourceSet set{{
        pmres::Icon{RsrcID{135}, 3, 1, std::vector<uint32>(256, 0x3D7BE0), {0, 1, 1}, {0, 1, 1}},
        pmres::TipTable{RsrcID{1}, {{WidgetID{0xA823F}, "0xA8230kTip"}}},
        pmres::PanelList{RsrcID{1}, {{RsrcID{700}, PluginID{0xA8230}, ActionID{0xA8231}, "0x64F00kA:0xA8230kB"}}},
        pmres::DetailLevels{RsrcID{1}, 9999, 5, {{WidgetID{0xA823E}}, {WidgetID{0xA8237}, WidgetID{0xA823E}}}},
    }};
    // An icon is summed up, not dumped pixel by pixel: pixelCount is 3 and, with entries 0, 1, 1,
    // opaque is 2. Detail levels become one inner array per level, so a widget such as 0xA823E may
    // appear in several of them.
    const nlohmann::json expected = nlohmann::json::parse(R"({"resources": [
      {"kind": "icon", "id": 135, "width": 3, "height": 1, "colours": 256, "pixelCount": 3, "opaque": 2},
      {"kind": "tipTable", "id": 1, "tips": [{"widget": "0xA823F", "key": "0xA8230kTip"}]},
      {"kind": "panelList", "id": 1, "panels": [{"panelResource": 700, "plugin": "0xA8230",
        "showHideAction": "0xA8231", "menuName": "0x64F00kA:0xA8230kB"}]},
      {"kind": "detailLevels", "id": 1, "settingA": 9999, "settingB": 5,
       "levels": [["0xA823E"], ["0xA8237", "0xA823E"]]}]})");
    EXPECT_EQ(pagehost::ResourcesToJson(set), expected);
}

TEST(ResourceJson, DumpsScriptElementsWithTheirCodesAsCharacters)
{
    using K = pmres::ScriptType::Kind;
    // A script ID is four character codes packed into 32 bits with the first in the highest byte:
    // 0x566D4774 is 56 6D 47 74, which reads "VmGt". Events and providers share one list and keep
    // their order in it.
    const pmres::ResourceSet set{{pmres::ScriptElements{
        RsrcID{10},
        {{0, 0, PMIID{0x7704}, 0x00FEFFFE}},
        {pmres::ScriptEvent{ScriptElementID{0xA8238}, ScriptID{0x566D4774}, "velmar melodex current track", "Get",
                            {K::StringList, 3}, "Track info array", {}, 0x7FFFFFFF},
         pmres::ScriptEvent{ScriptElementID{0xA823E}, ScriptID{0x566D5356}, "velmar melodex set volume", "Change",
                            {K::Nothing}, "", {{ScriptID{0x564D7476}, "toValue", "volume", {K::Int16}}}, 0x7FFFFFFF},
         pmres::ScriptProviderElement{ClassID{0xA8233}, {ScriptElementID{0x16128}},
                                      {ScriptElementID{0xA8238}, ScriptElementID{0xA823E}}, 0x7FFFFFFF}}}}};
    // Elements have no "kind"; the key "event" or "provider" tells them apart. A length is written
    // for the string list of 3 but left out for nothing and int16. Hexadecimal strings drop
    // leading zeros, so locale 0x00FEFFFE becomes "0xFEFFFE".
    const nlohmann::json expected = nlohmann::json::parse(R"({"resources": [{"kind": "scriptElements", "id": 10,
      "contexts": [{"version": 0, "scriptLanguage": 0, "providerInterface": "0x7704", "locale": "0xFEFFFE"}],
      "elements": [
        {"event": "0xA8238", "scriptID": "VmGt", "name": "velmar melodex current track", "description": "Get",
         "returns": {"kind": "stringList", "length": 3}, "returnDescription": "Track info array",
         "parameters": [], "lastVersion": "0x7FFFFFFF"},
        {"event": "0xA823E", "scriptID": "VmSV", "name": "velmar melodex set volume", "description": "Change",
         "returns": {"kind": "nothing"}, "returnDescription": "",
         "parameters": [{"code": "VMtv", "name": "toValue", "description": "volume", "type": {"kind": "int16"}}],
         "lastVersion": "0x7FFFFFFF"},
        {"provider": "0xA8233", "objects": ["0x16128"], "events": ["0xA8238", "0xA823E"],
         "lastVersion": "0x7FFFFFFF"}]}]})");
    EXPECT_EQ(pagehost::ResourcesToJson(set), expected);
}

} // namespace
