/*
 * Builds resource declarations in memory, anew on each call, so a caller may change what it gets
 * without affecting others. NestedWidget makes a small widget tree, and EveryKind places it in
 * view 251 among the other kinds of resource. Ordinary entries stand beside edge cases such as
 * empty lists, empty text and the largest values, so that a round trip through the blob meets
 * both. A field or kind added to the declarations needs a value here too, or code that loses it
 * can go unnoticed.
 */
#pragma once
// Resource sets with every kind and every field set somewhere: for the blob
// tests and the blob fuzzer's seeds.

#include <sdk/resources/Declarations.h>

namespace pmres::samples {

/** A dialog with every widget field set, two levels deep. */
inline pmres::Widget NestedWidget()
{
    // The fraction in the frame would be lost if coordinates were stored as integers; 235.5 is
    // exact in binary, so it can be compared for equality.
    pmres::Widget text{.widgetClass = ClassID{0x488}, .id = WidgetID{0x64F1E}, .frame = {5, 80, 295, 235.5},
                       .text = "0xA8230kText", .children = {}};
    // Here the flags differ from the defaults that the other widgets keep, so a field that is
    // skipped shows up as a difference. The frame has a negative and a very large coordinate. The
    // same child appears twice, giving siblings with equal widget IDs.
    pmres::Widget group{.widgetClass = ClassID{0x61C},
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
    // The root holds the group, and the group holds the two texts, so reading it back takes
    // recursion beyond the first level of children.
    return {.widgetClass = ClassID{0x63E}, .frame = {0, 0, 300, 265}, .text = "0xA8230kTitle", .children = {group}};
}

// Resource IDs repeat between kinds, such as 1 for the class table, action list and menu list, but
// not within one kind. Some kinds appear a second time with nothing in them, such as
// implementation list 4, picture 102, icon 136 and script elements 11, because an empty list must
// come back empty and not shift what follows.
inline pmres::ResourceSet EveryKind()
{
    // Some values sit at a limit: 0xFFFFFFFF fills a 32-bit interface ID and 65535 a 16-bit
    // version part. The version text ends in a two-byte UTF-8 letter, so its 9 characters take 10
    // bytes and lengths must count bytes. Picture 101 contains a zero byte, which must not end it.
    // Icon 135 has 2 by 1 pixels with entries 2 and 1, the higher being the last of its three
    // colours. The middle detail level is empty between two filled ones, so levels must keep their
    // positions.
    return {{
        pmres::ClassTable{RsrcID{1},
                          {
                              {pmres::ClassDeclaration::Kind::NewClass, ClassID{0xA8232}, kInvalidClass, {{PMIID{0x149}, ImplementationID{0xA8231}}}},
                              {pmres::ClassDeclaration::Kind::NewClass, ClassID{0xA8235}, ClassID{0xA8232}, {}},
                              {pmres::ClassDeclaration::Kind::Addition,
                               ClassID{0x2201},
                               kInvalidClass,
                               {{PMIID{0xA8233}, ImplementationID{0xA8234}}, {PMIID{0xFFFFFFFF}, ImplementationID{0x1}}}},
                          }},
        pmres::ImplementationList{RsrcID{2}, 259, {ImplementationID{0xA8231}, ImplementationID{0xA8234}}},
        pmres::PluginVersion{RsrcID{3}, 7, PluginID{0xA8230}, {4, 0}, {19, 2}, {1, 65535}, {0x101, 0x102}, 0xFFFE,
                             "4.0.6.0 \xc3\xa9"},
        pmres::LocaleIndex{RsrcID{250},
                           pmres::kViewRsrcType,
                           {{pmres::kAnyProduct, pmres::kAnyLanguage, RsrcID{251}}, {0x101, 0x9, RsrcID{252}}}},
        pmres::ImplementationList{RsrcID{4}, 0, {}},
        pmres::StringTable{RsrcID{252}, {{"0xA8230kTitle", "Velmar Melodex"}, {"Plain", "&Play\nnow"}}},
        pmres::ActionList{RsrcID{1},
                          {{ClassID{0xA8230}, ActionID{0xA8237}, "0xA8230kKey", "VMDRA Other", 0, 0x01, PMIID{0x5},
                            false},
                           {ClassID{0xA8230}, ActionID{0xA8234}, "", "", 7, 0x80, {}, true}}},
        pmres::MenuList{RsrcID{1},
                        {{ActionID{0xA8230}, "Main:&Help:AboutPlugins:Velmar", 1.0, false},
                         {kInvalidActionID, "0xA8230kMenu:0xA8230kViews:", 0.25, true}}},
        pmres::View{RsrcID{251}, pmres::kViewRsrcType, NestedWidget()},
        pmres::Picture{RsrcID{101}, {'B', 'M', 0, 0xFF}},
        pmres::Picture{RsrcID{102}, {}},
        pmres::Icon{RsrcID{135}, 2, 1, {0x000000, 0x3D7BE0, 0xFFFFFF}, {2, 1}, {0, 1}},
        pmres::Icon{RsrcID{136}, 0, 0, {}, {}, {}},
        pmres::TipTable{RsrcID{1}, {{WidgetID{0xA823F}, "0xA8230kTip"}, {WidgetID{0xA8240}, ""}}},
        pmres::PanelList{RsrcID{1},
                         {{RsrcID{700}, PluginID{0xA8230}, ActionID{0xA8231}, "0x64F00kKey:0xA8230kTitle"},
                          {RsrcID{800}, PluginID{0x64F00}, kInvalidActionID, ""}}},
        pmres::DetailLevels{RsrcID{1}, 9999, 5, {{WidgetID{0xA823E}}, {}, {WidgetID{0xA8237}, WidgetID{0xA823E}}}},
        pmres::DetailLevels{RsrcID{2}, 0, 0, {}},
        pmres::ScriptElements{
            RsrcID{10},
            {{0, 0, PMIID{0x7704}, 0x00FEFFFE}, {4, 1, PMIID{0x7704}, 0x0003FFFE}},
            {pmres::ScriptEvent{ScriptElementID{0xA823A}, ScriptID{0x566D4354}, "velmar melodex play track", "Play",
                                {pmres::ScriptType::Kind::StringList, 3}, "Track info",
                                {{ScriptID{0x564D706C}, "playlist", "Name", {pmres::ScriptType::Kind::String}},
                                 {ScriptID{0x564D7476}, "toValue", "", {pmres::ScriptType::Kind::Boolean}},
                                 {ScriptID{1}, "n", "", {pmres::ScriptType::Kind::Int16}}},
                                0x7FFFFFFF},
             pmres::ScriptEvent{ScriptElementID{0xA8231}, ScriptID{2}, "e", "", {}, "", {}, 3},
             pmres::ScriptProviderElement{ClassID{0xA8233}, {ScriptElementID{0x16128}},
                                          {ScriptElementID{0xA823A}, ScriptElementID{0xA8231}}, 0x7FFFFFFF}}},
        pmres::ScriptElements{RsrcID{11}, {}, {}},
    }};
}

} // namespace pmres::samples
