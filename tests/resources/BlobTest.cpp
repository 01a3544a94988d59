// Encoding and decoding the resource blob.
#include <sdk/resources/ResourceBlob.h>

#include "ResourceSamples.h"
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
using pmres::samples::EveryKind;
using pmres::samples::NestedWidget;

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
