// What the host reads from the built plug-in library before any of its code runs.

#include "plugin/VMXID.h"

#include <pagehost/ResourceReader.h>

#include <gtest/gtest.h>

namespace {

using pmres::ClassDeclaration;
using Kind = ClassDeclaration::Kind;

const pmres::ResourceSet& Declarations()
{
    static const pmres::ResourceSet set = pagehost::ReadPluginResources(MELODEX_LIBRARY_PATH);
    return set;
}

TEST(Declarations, ClassTableHoldsTheSixClassesInOrder)
{
    const auto tables = Declarations().All<pmres::ClassTable>();
    ASSERT_EQ(tables.size(), 1u);
    const std::vector<ClassDeclaration> expected = {
        {Kind::NewClass,
         ClassID{0xA8232},
         kInvalidClass,
         {{PMIID{0x149}, ImplementationID{0xA8231}},
          {PMIID{0x124}, ImplementationID{0x1A9}},
          {PMIID{0x11A}, ImplementationID{0xA8232}}}},
        {Kind::NewClass,
         ClassID{0xA8230},
         kInvalidClass,
         {{PMIID{0xD201}, ImplementationID{0xA8230}}, {PMIID{0x130}, ImplementationID{0x14F}}}},
        {Kind::NewClass,
         ClassID{0xA8231},
         ClassID{0x6B4},
         {{PMIID{0x617}, ImplementationID{0x609}},
          {PMIID{0x11A}, ImplementationID{0xA8233}},
          {PMIID{0x648}, ImplementationID{0x76A}},
          {PMIID{0x11E}, ImplementationID{0x13E}}}},
        {Kind::NewClass, ClassID{0xA8233}, ClassID{0x770B}, {{PMIID{0x7704}, ImplementationID{0xA8234}}}},
        {Kind::Addition, ClassID{0x2201}, kInvalidClass, {{PMIID{0xA8230}, ImplementationID{0xA8236}}}},
        {Kind::NewClass,
         ClassID{0xA8234},
         kInvalidClass,
         {{PMIID{0x1001}, ImplementationID{0xA8237}}, {PMIID{0xA8230}, ImplementationID{0xA8235}}}},
    };
    EXPECT_EQ(tables[0]->classes, expected);
}

TEST(Declarations, ImplementationListAndVersionRecord)
{
    const auto lists = Declarations().All<pmres::ImplementationList>();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->header, 259u);
    std::vector<ImplementationID> ids;
    for (uint32 id = 0xA8230; id <= 0xA8237; ++id)
        ids.push_back(ImplementationID{id});
    EXPECT_EQ(lists[0]->implementations, ids);

    const auto versions = Declarations().All<pmres::PluginVersion>();
    ASSERT_EQ(versions.size(), 1u);
    const pmres::PluginVersion& v = *versions[0];
    EXPECT_EQ(v.leading, 0u);
    EXPECT_EQ(v.plugin, kVMXPluginID);
    EXPECT_EQ(v.pluginVersion, (pmres::VersionPair{4, 0}));
    EXPECT_EQ(v.hostVersion, (pmres::VersionPair{4, 0}));
    EXPECT_EQ(v.dataFormatVersion, (pmres::VersionPair{1, 0}));
    EXPECT_EQ(v.products, (std::vector<uint32>{0x101, 0x102}));
    EXPECT_EQ(v.featureSets, 0xFFFEu);
    EXPECT_EQ(v.versionText, "4.0.6.0");
}

TEST(Declarations, LocaleIndexSendsEveryLanguageToOneTable)
{
    const auto indexes = Declarations().All<pmres::LocaleIndex>();
    ASSERT_EQ(indexes.size(), 4u);
    struct Expected {
        uint32 id, type, target;
    };
    const Expected expected[] = {{250, 501, 251}, {300, 504, 301}, {350, 504, 351}, {700, 501, 701}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(indexes[i]->id.Get(), expected[i].id);
        EXPECT_EQ(indexes[i]->type.Get(), expected[i].type);
        for (const auto& entry : indexes[i]->entries)
            EXPECT_EQ(entry.resource.Get(), expected[i].target);
    }
    // Record 300: languages 1 to 13 for any product, but 5 only for product 0x101.
    std::vector<std::pair<uint32, uint32>> strings;
    for (const auto& entry : indexes[1]->entries)
        strings.emplace_back(entry.product, entry.language);
    std::vector<std::pair<uint32, uint32>> expectedStrings;
    for (uint32 language : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u})
        expectedStrings.emplace_back(0xFFFE, language);
    expectedStrings.emplace_back(0x101, 5);
    EXPECT_EQ(strings, expectedStrings);
    for (std::size_t i : {0u, 2u, 3u}) {
        ASSERT_EQ(indexes[i]->entries.size(), 1u);
        EXPECT_EQ(indexes[i]->entries[0].product, 0xFFFEu);
        EXPECT_EQ(indexes[i]->entries[0].language, 0xFEu);
    }
}

} // namespace
