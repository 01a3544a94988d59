// Encoding and decoding the resource blob.
#include <sdk/resources/ResourceBlob.h>

#include "newer.capnp.h"

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace {

using testing::HasSubstr;
using Kind = pmres::ClassDeclaration::Kind;

/** A dialog with every widget field set, two levels deep. */
pmres::Widget NestedWidget()
{
    pmres::Widget text{.widgetClass = ClassID{0x488}, .id = WidgetID{0x64F1E}, .frame = {5, 80, 295, 235.5},
                       .text = "0xA8230kText", .children = {}};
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
    return {.widgetClass = ClassID{0x63E}, .frame = {0, 0, 300, 265}, .text = "0xA8230kTitle", .children = {group}};
}

pmres::ResourceSet EveryKind()
{
    return {{
        pmres::ClassTable{RsrcID{1},
                          {
                              {Kind::NewClass, ClassID{0xA8232}, kInvalidClass, {{PMIID{0x149}, ImplementationID{0xA8231}}}},
                              {Kind::NewClass, ClassID{0xA8235}, ClassID{0xA8232}, {}},
                              {Kind::Addition,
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

TEST(ResourceBlob, RoundTripKeepsEveryKindAndOrder)
{
    const pmres::ResourceSet set = EveryKind();
    EXPECT_EQ(pmres::Decode(pmres::Encode(set)), set);
    EXPECT_EQ(pmres::Decode(pmres::Encode({})), pmres::ResourceSet{});
}

std::vector<std::byte> Bytes(std::string_view text)
{
    std::vector<std::byte> out(text.size());
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

/** A blob written with the newer schema; `fill` builds its root. */
std::vector<std::byte> Newer(const std::function<void(pmres::newer::ResourceFile::Builder)>& fill)
{
    capnp::MallocMessageBuilder message;
    fill(message.initRoot<pmres::newer::ResourceFile>());
    const kj::Array<capnp::word> words = capnp::messageToFlatArray(message);
    const auto bytes = words.asBytes();
    std::vector<std::byte> out(bytes.size());
    std::memcpy(out.data(), bytes.begin(), bytes.size());
    return out;
}

/** One class table with one declaration of the given kind. */
std::vector<std::byte> NewerClassTable(pmres::newer::ClassDeclaration::Kind kind)
{
    return Newer([kind](pmres::newer::ResourceFile::Builder file) {
        file.setFormatVersion(pmres::kResourceFormatVersion);
        auto r = file.initResources(1)[0];
        r.setId(9);
        auto decl = r.initClassTable().initClasses(1)[0];
        decl.setKind(kind);
        decl.setId(0xA8232);
    });
}

TEST(ResourceBlob, NewerSchemaMatchesTheCurrentLayout)
{
    // Guards the malformed cases below: they change only what they name.
    const pmres::ResourceSet expected{{pmres::ClassTable{RsrcID{9}, {{Kind::Addition, ClassID{0xA8232}, {}, {}}}}}};
    EXPECT_EQ(pmres::Decode(NewerClassTable(pmres::newer::ClassDeclaration::Kind::ADDITION)), expected);
}

// Hand-written blobs: one segment of the words given, behind its table.
std::vector<std::byte> OneSegment(const std::vector<std::uint64_t>& words)
{
    std::vector<std::uint64_t> all{std::uint64_t(words.size()) << 32};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<std::byte> out(all.size() * sizeof(std::uint64_t));
    std::memcpy(out.data(), all.data(), out.size());
    return out;
}

/** A pointer to a struct just after it: `data` words and `pointers` pointers. */
constexpr std::uint64_t StructAfter(std::uint32_t data, std::uint32_t pointers)
{
    return std::uint64_t(pointers << 16 | data) << 32;
}
/** A pointer to a list of structs `skip` words after it, `words` long without its tag. */
constexpr std::uint64_t StructList(std::uint32_t skip, std::uint32_t words)
{
    return std::uint64_t(words << 3 | 7) << 32 | (skip << 2 | 1);
}
/** The tag ahead of a list's `count` structs. */
constexpr std::uint64_t ListTag(std::uint32_t count, std::uint32_t data, std::uint32_t pointers)
{
    return std::uint64_t(pointers << 16 | data) << 32 | count << 2;
}

/** Format version 1; its list of resources follows. */
const std::vector<std::uint64_t> kFileHead = {StructAfter(1, 1), 1};

/**
 * Found by fuzz_resource_blob, reduced: a view whose widgets share their
 * children. Each of `levels` lists holds two widgets, both pointing at the
 * next list, so 1.5 KB decoded into a million widgets.
 */
std::vector<std::byte> SharedChildren(std::uint32_t levels)
{
    std::vector<std::uint64_t> words = kFileHead;
    // One resource, id 7, a view (kind 7) of type 501, its root widget's children next.
    const std::vector<std::uint64_t> view = {StructList(0, 2), ListTag(1, 1, 1), 7 | std::uint64_t(7) << 32,
                                             StructAfter(1, 1), 501, StructAfter(0, 4), 0, 0, 0, StructList(0, 8)};
    words.insert(words.end(), view.begin(), view.end());
    for (std::uint32_t level = 0; level < levels; ++level) {
        const bool last = level + 1 == levels;
        // Widgets of four pointers (frame, text, menu name, children).
        const std::vector<std::uint64_t> list = {ListTag(2, 0, 4), 0, 0, 0, last ? 0 : StructList(4, 8),
                                                 0, 0, 0, last ? 0 : StructList(0, 8)};
        words.insert(words.end(), list.begin(), list.end());
    }
    return OneSegment(words);
}

/** A list of `count` resources that take no room at all. */
std::vector<std::byte> EmptyResources(std::uint32_t count)
{
    std::vector<std::uint64_t> words = kFileHead;
    words.push_back(StructList(0, 0));
    words.push_back(ListTag(count, 0, 0));
    return OneSegment(words);
}

struct MalformedCase {
    const char* name;
    std::function<std::vector<std::byte>()> blob;
    const char* fault;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::byte> Valid() { return pmres::Encode(EveryKind()); }

const MalformedCase kMalformed[] = {
    {"Empty", [] { return std::vector<std::byte>{}; }, "the resource section is empty"},
    {"NotWholeWords",
     [] {
         auto b = Valid();
         b.resize(b.size() - 3);
         return b;
     },
     "not a whole number of words"},
    {"Truncated",
     [] {
         auto b = Valid();
         b.resize(b.size() - 8);
         return b;
     },
     "malformed resource section"},
    {"Garbage", [] { return Bytes("this is not a resource blob....."); }, "malformed resource section"},
    {"TwoBlobsConcatenated",
     [] {
         auto b = Valid();
         const auto second = Valid();
         b.insert(b.end(), second.begin(), second.end());
         return b;
     },
     "data after the end of the message"},
    {"WrongFormatVersion",
     [] { return Newer([](pmres::newer::ResourceFile::Builder file) { file.setFormatVersion(2); }); },
     "unsupported resource format version 2"},
    {"UnknownResourceKind",
     [] {
         return Newer([](pmres::newer::ResourceFile::Builder file) {
             file.setFormatVersion(pmres::kResourceFormatVersion);
             auto r = file.initResources(1)[0];
             r.setId(77);
             r.setIconSet("icons");
         });
     },
     "resource 77: unknown resource kind"},
    {"UnknownDeclarationKind",
     [] { return NewerClassTable(pmres::newer::ClassDeclaration::Kind::REPLACEMENT); },
     "class table 9: unknown declaration kind"},
    // A blob reads no more than its own size: small ones cannot decode into huge sets.
    {"SharedChildren", [] { return SharedChildren(19); }, "malformed resource section"},
    {"ManyEmptyResources", [] { return EmptyResources(1 << 20); }, "malformed resource section"},
};

class MalformedBlob : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedBlob, IsRefusedWithOneClearLine)
{
    const std::vector<std::byte> blob = GetParam().blob();
    try {
        pmres::Decode(blob);
        FAIL() << "decoded";
    } catch (const pmres::ResourceFormatError& e) {
        const std::string what = e.what();
        EXPECT_THAT(what, HasSubstr(GetParam().fault));
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedBlob, testing::ValuesIn(kMalformed),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
