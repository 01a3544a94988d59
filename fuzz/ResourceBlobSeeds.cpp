// Writes the seed corpus of the resource blob fuzzer into the folder given:
// blobs as the resource compiler writes them, of every resource kind.

#include "SeedFolder.h"

#include <sdk/resources/ResourceBlob.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Kind = pmres::ClassDeclaration::Kind;
using pmres::ScriptType;

/** A dialog with a group of two texts, every widget field set somewhere. */
pmres::Widget Dialog()
{
    const pmres::Widget text{.widgetClass = ClassID{0x488}, .id = WidgetID{0x64F1E}, .frame = {5, 80, 295, 235.5},
                             .text = "0xA8230kText", .children = {}};
    const pmres::Widget group{.widgetClass = ClassID{0x61C},
                              .frame = {-1, 0, 1e6, 2},
                              .visible = false,
                              .enabled = false,
                              .text = "Plain",
                              .textIsKey = false,
                              .binding = 0x23,
                              .icon = RsrcID{135},
                              .iconPlugin = PluginID{0xA8230},
                              .picture = RsrcID{101},
                              .picturePlugin = PluginID{0x64F00},
                              .isDefaultButton = true,
                              .menuName = "0xA8230kMenu",
                              .children = {text, text}};
    return {.widgetClass = ClassID{0x63E}, .frame = {0, 0, 300, 265}, .text = "0xA8230kTitle", .children = {group}};
}

/** A chain of `depth` nested widgets. */
pmres::Widget Nested(int depth)
{
    pmres::Widget widget{.widgetClass = ClassID{0x61C}, .id = WidgetID{uint32(depth)}, .children = {}};
    if (depth > 0)
        widget.children.push_back(Nested(depth - 1));
    return widget;
}

pmres::ScriptElements Scripting()
{
    return {RsrcID{10},
            {{0, 0, PMIID{0x7704}, 0x00FEFFFE}, {4, 1, PMIID{0x7704}, 0x0003FFFE}},
            {pmres::ScriptEvent{ScriptElementID{0xA823A}, MakeScriptID("VmCT"), "velmar melodex play track", "Play",
                                {ScriptType::Kind::StringList, 3}, "Track info",
                                {{MakeScriptID("VMpl"), "playlist", "Name", {ScriptType::Kind::String}},
                                 {MakeScriptID("VMtv"), "toValue", "", {ScriptType::Kind::Boolean}},
                                 {ScriptID{1}, "n", "", {ScriptType::Kind::Int16}}},
                                pmres::kAnyScriptVersion},
             pmres::ScriptEvent{ScriptElementID{0xA8231}, ScriptID{2}, "e", "", {}, "", {}, 3},
             pmres::ScriptProviderElement{ClassID{0xA8233}, {ScriptElementID{0x16128}},
                                          {ScriptElementID{0xA823A}, ScriptElementID{0xA8231}},
                                          pmres::kAnyScriptVersion}}};
}

/** One resource of every kind, in one set. */
pmres::ResourceSet EveryKind()
{
    return {{
        pmres::ClassTable{RsrcID{1},
                          {{Kind::NewClass, ClassID{0xA8232}, kInvalidClass, {{PMIID{0x149}, ImplementationID{0xA8231}}}},
                           {Kind::Addition, ClassID{0x2201}, kInvalidClass, {{PMIID{0xA8233}, ImplementationID{0xA8234}}}}}},
        pmres::ImplementationList{RsrcID{2}, 259, {ImplementationID{0xA8231}, ImplementationID{0xA8234}}},
        pmres::PluginVersion{RsrcID{3}, 7, PluginID{0xA8230}, {4, 0}, {19, 2}, {1, 0}, {0x101, 0x102}, 0xFFFE,
                             "4.0.6.0 \xc3\xa9"},
        pmres::LocaleIndex{RsrcID{250},
                           pmres::kViewRsrcType,
                           {{pmres::kAnyProduct, pmres::kAnyLanguage, RsrcID{251}}, {0x101, 0x9, RsrcID{252}}}},
        pmres::StringTable{RsrcID{252}, {{"0xA8230kTitle", "Velmar Melodex"}, {"Plain", "&Play\nnow"}}},
        pmres::ActionList{RsrcID{1},
                          {{ClassID{0xA8230}, ActionID{0xA8237}, "0xA8230kKey", "VMDRA Other", 0, pmres::kCustomEnabling,
                            PMIID{0x5}, false},
                           {ClassID{0xA8230}, ActionID{0xA8234}, "", "", 7, pmres::kStandardEnabling, {}, true}}},
        pmres::MenuList{RsrcID{1},
                        {{ActionID{0xA8230}, "Main:&Help:AboutPlugins:Velmar", 1.0, false},
                         {kInvalidActionID, "0xA8230kMenu:0xA8230kViews:", 0.25, true}}},
        pmres::View{RsrcID{251}, pmres::kViewRsrcType, Dialog()},
        pmres::Picture{RsrcID{101}, {'B', 'M', 0, 0xFF}},
        pmres::Icon{RsrcID{135}, 2, 1, {0x000000, 0x3D7BE0, 0xFFFFFF}, {2, 1}, {0, 1}},
        pmres::TipTable{RsrcID{1}, {{WidgetID{0xA823F}, "0xA8230kTip"}, {WidgetID{0xA8240}, ""}}},
        pmres::PanelList{RsrcID{1}, {{RsrcID{700}, PluginID{0xA8230}, ActionID{0xA8231}, "0x64F00kKey:0xA8230kTitle"}}},
        pmres::DetailLevels{RsrcID{1}, 9999, 5, {{WidgetID{0xA823E}}, {}, {WidgetID{0xA8237}, WidgetID{0xA823E}}}},
        Scripting(),
    }};
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> folder = SeedFolder(argc, argv);
    if (!folder)
        return 2;
    std::vector<pmres::ResourceSet> seeds = {{}, EveryKind()};
    // Each kind alone, so that mutations of one kind stay small.
    for (const pmres::Resource& resource : EveryKind().resources)
        seeds.push_back({{resource}});
    seeds.push_back({{pmres::View{RsrcID{700}, pmres::kViewRsrcType, Nested(40)}}});
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeed(*folder, "seed-" + std::to_string(i), pmres::Encode(seeds[i])))
            return 1;
    return 0;
}
