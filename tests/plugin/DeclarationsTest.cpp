// What the host reads from the built plug-in library before any of its code runs.

#include "plugin/VMXID.h"

#include <pagehost/ResourceReader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>

namespace {

using pmres::ClassDeclaration;
using Kind = ClassDeclaration::Kind;

// The read happens on the first call and every test shares its result. Pointers taken from All
// outlive the list All returned, as in PanelView, so the data behind them needs a holder that
// lasts as long as the tests, which the function-local static is.
const pmres::ResourceSet& Declarations()
{
    static const pmres::ResourceSet set = pagehost::ReadPluginResources(MELODEX_LIBRARY_PATH);
    return set;
}

TEST(Declarations, ClassTableHoldsTheSixClassesInOrder)
{
    const auto tables = Declarations().All<pmres::ClassTable>();
    // The assertion is fatal because tables[0] is indexed below; an empty list would otherwise be
    // read out of bounds.
    ASSERT_EQ(tables.size(), 1u);
    // Vector equality checks the order of the classes and of the pairs inside each class. Numbers
    // do not line up across id kinds: ClassID 0xA8232 uses ImplementationID 0xA8231 and 0xA8232,
    // and ClassID 0xA8233 uses 0xA8234. Interface 0xA8230 appears twice with different
    // implementations: 0xA8236 in the addition to class 0x2201, and 0xA8235 in class 0xA8234.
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
    // The bound is inclusive, so this yields eight ids. They are the same eight that the class
    // table above uses from the 0xA8230 range; its other implementation ids, such as 0x1A9 and
    // 0x609, do not belong in this list. A new implementation in that range therefore changes both
    // tests.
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
    // Row i is compared with the i-th index read, so the order of the resources counts too. In
    // each row the target is the record's own id plus one; 700 leads to 701, the view that
    // PanelView looks up.
    const Expected expected[] = {{250, 501, 251}, {300, 504, 301}, {350, 504, 351}, {700, 501, 701}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(indexes[i]->id.Get(), expected[i].id);
        EXPECT_EQ(indexes[i]->type.Get(), expected[i].type);
        // This loop passes without checking anything when a record has no entries. The later
        // checks rule that out: record 300 must match a list of 13 pairs, and the other three must
        // hold exactly one entry.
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
    // The pair for language 5 comes last, after 13, because the comparison follows stored order
    // and not language order.
    expectedStrings.emplace_back(0x101, 5);
    EXPECT_EQ(strings, expectedStrings);
    for (std::size_t i : {0u, 2u, 3u}) {
        ASSERT_EQ(indexes[i]->entries.size(), 1u);
        EXPECT_EQ(indexes[i]->entries[0].product, 0xFFFEu);
        EXPECT_EQ(indexes[i]->entries[0].language, 0xFEu);
    }
}

/** One row of a view's widgets in drawing order, children after their parent. */
struct WidgetRow {
    // The root has depth 0 and each level of children adds one. Since parents precede their
    // children, depth and order together describe the whole tree, so comparing flat lists also
    // checks the nesting.
    int depth;
    uint32 cls;
    uint32 id;
    pmres::Frame frame;
    bool visible;
    uint32 icon;
    uint32 binding;
    std::string text;
    // The defaulted comparison covers every member, so a field added to the row takes part at
    // once; Flatten must then fill it and PrintTo should show it.
    bool operator==(const WidgetRow&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of WidgetRow. The stream keeps its number base, hence the switch back to decimal before the
// frame and again nowhere later, as no hexadecimal value follows.
void PrintTo(const WidgetRow& r, std::ostream* os)
{
    *os << "depth " << r.depth << " class 0x" << std::hex << r.cls << " id 0x" << r.id << std::dec << " frame "
        << r.frame.left << ',' << r.frame.top << ',' << r.frame.right << ',' << r.frame.bottom << " visible "
        << r.visible << " icon " << r.icon << " binding " << r.binding << " text '" << r.text << "'";
}

void Flatten(const pmres::Widget& w, int depth, std::vector<WidgetRow>& out)
{
    // The values follow the field order of WidgetRow. The prefix separates literal text from a key
    // with the same characters: empty literal text becomes "plain:", while an empty key stays
    // empty.
    out.push_back({depth, w.widgetClass.Get(), w.id.Get(), w.frame, w.visible, w.icon.Get(), w.binding,
                   w.textIsKey ? w.text : "plain:" + w.text});
    for (const pmres::Widget& child : w.children)
        Flatten(child, depth + 1, out);
}

// Visits the root first and then each subtree, in the same order as Flatten. It hands over the
// widget itself, for checks on fields that WidgetRow does not carry.
void ForEachWidget(const pmres::Widget& w, const std::function<void(const pmres::Widget&)>& f)
{
    f(w);
    for (const pmres::Widget& child : w.children)
        ForEachWidget(child, f);
}

// Returns the first view with id 701, or null if there is none. The pointer stays usable after the
// loop's temporary list is gone because the shared set keeps the data.
const pmres::View* PanelView()
{
    for (const pmres::View* view : Declarations().All<pmres::View>())
        if (view->id.Get() == 701)
            return view;
    return nullptr;
}

TEST(Declarations, PanelViewLaysOutTheFourRows)
{
    const pmres::View* view = PanelView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->type.Get(), 501u);
    EXPECT_EQ(view->root.menuName, "0xA8230kVMXInternalPopupMenuNameKey");

    const std::string k = "0xA8230kVMX";
    // Child frames read as relative to their parent: the list in row 0xA8238 has top 2 although
    // the row itself starts at 22. Of the four rows at depth 1, only 0xA823E is stored visible. Id
    // 0 is shared by several widgets, among them the three captions with key texts, so an id does
    // not always single out one widget.
    const std::vector<WidgetRow> expected = {
        {0, 0xA8231, 0xA8230, {0, 0, 207, 0}, true, 0, 0, k + "PanelTitleKey"},
        {1, 0x61C, 0xA823E, {-2, 0, 210, 16}, true, 0, 0, "plain:"},
        {2, 0x604, 0, {-2, 1, 210, 2}, true, 0, 0, "plain:"},
        {2, 0x6A0, 0xA8241, {2, 2, 18, 17}, true, 145, 9, "plain:"},
        {2, 0x6A0, 0xA823F, {40, 2, 70, 17}, true, 139, 0, "plain:"},
        {2, 0x6A0, 0xA8240, {75, 2, 105, 17}, true, 141, 0, "plain:"},
        {2, 0x6A0, 0xA8242, {191, 2, 207, 17}, true, 146, 9, "plain:"},
        {1, 0x61C, 0xA8237, {0, 0, 207, 22}, false, 0, 0, "plain:"},
        {2, 0x64F, 0xA8235, {5, 2, 105, 18}, true, 0, 0, "plain:"},
        {2, 0x6A0, 0xA8233, {115, 2, 131, 18}, true, 136, 0, "plain:"},
        {2, 0x6A0, 0xA8232, {135, 2, 151, 18}, true, 135, 0, "plain:"},
        {2, 0x6A0, 0xA8234, {155, 2, 171, 18}, true, 137, 0, "plain:"},
        {2, 0x6A0, 0xA8236, {186, 2, 202, 18}, true, 138, 0, "plain:"},
        {1, 0x61C, 0xA8238, {0, 22, 207, 44}, false, 0, 0, "plain:"},
        {2, 0x64F, 0xA823A, {5, 2, 171, 18}, true, 0, 0, "plain:"},
        {1, 0x61C, 0xA8239, {0, 0, 207, 56}, false, 0, 0, "plain:"},
        {2, 0x60B, 0, {5, 2, 40, 18}, true, 0, 0, k + "TitleTextStringKey"},
        {2, 0x60B, 0xA823B, {40, 2, 205, 18}, true, 0, 0, "plain:"},
        {2, 0x60B, 0, {5, 20, 40, 36}, true, 0, 0, k + "AlbumTextStringKey"},
        {2, 0x60B, 0xA823C, {40, 20, 205, 36}, true, 0, 0, "plain:"},
        {2, 0x60B, 0, {5, 38, 40, 54}, true, 0, 0, k + "ArtistTextStringKey"},
        {2, 0x60B, 0xA823D, {40, 38, 205, 54}, true, 0, 0, "plain:"},
    };
    std::vector<WidgetRow> rows;
    Flatten(view->root, 0, rows);
    EXPECT_EQ(rows, expected);

    ForEachWidget(view->root, [](const pmres::Widget& w) {
        EXPECT_TRUE(w.enabled) << std::hex << w.id.Get();
        // A widget without an icon must have a zero plug-in id as well; one with an icon must name
        // 0xA8230.
        EXPECT_EQ(w.iconPlugin.Get(), w.icon.Get() == 0 ? 0u : 0xA8230u) << std::hex << w.id.Get();
    });
}

TEST(Declarations, TipTableNamesTenWidgetsInOrder)
{
    const auto tables = Declarations().All<pmres::TipTable>();
    ASSERT_EQ(tables.size(), 1u);
    const std::pair<uint32, const char*> expected[] = {
        {0xA823F, "Shuffle"},          {0xA8240, "PlaylistMode"}, {0xA8235, "Playlist"},
        {0xA8236, "RefreshPlaylist"},  {0xA8233, "Prev"},         {0xA8232, "PlayPause"},
        {0xA8234, "Next"},             {0xA823A, "TrackList"},    {0xA8241, "EnableMelodex"},
        {0xA8242, "MuteMelodex"},
    };
    std::vector<pmres::TipEntry> tips;
    // The explicit std::string is needed because two character pointers cannot be added. The first
    // row gives "0xA8230kVMXShuffleTipStringKey".
    for (const auto& [widget, name] : expected)
        tips.push_back({WidgetID{widget}, std::string("0xA8230kVMX") + name + "TipStringKey"});
    EXPECT_EQ(tables[0]->tips, tips);

    // Every tip names a widget of the panel and a key of the translated strings.
    std::set<uint32> widgets;
    ForEachWidget(PanelView()->root, [&](const pmres::Widget& w) { widgets.insert(w.id.Get()); });
    // Keys from all string tables are pooled, so a tip passes when at least one table holds its
    // key.
    std::set<std::string> keys;
    for (const pmres::StringTable* table : Declarations().All<pmres::StringTable>())
        for (const auto& entry : table->entries)
            keys.insert(entry.key);
    for (const pmres::TipEntry& tip : tables[0]->tips) {
        EXPECT_TRUE(widgets.contains(tip.widget.Get())) << std::hex << tip.widget.Get();
        EXPECT_TRUE(keys.contains(tip.key)) << tip.key;
    }
}

TEST(Declarations, PanelListShowsThePanelThroughItsAction)
{
    const auto lists = Declarations().All<pmres::PanelList>();
    ASSERT_EQ(lists.size(), 1u);
    // The entry names resource 700, the locale index that leads to view 701, not the view itself.
    // The last string joins two keys with a colon; the second is also the text of the panel's root
    // widget.
    const std::vector<pmres::PanelListEntry> expected = {
        {RsrcID{700}, PluginID{0xA8230}, ActionID{0xA8231}, "0x64F00kVelmarStringKey:0xA8230kVMXPanelTitleKey"}};
    EXPECT_EQ(lists[0]->panels, expected);
}

TEST(Declarations, DetailLevelsAddRowsAboveTheControls)
{
    const auto all = Declarations().All<pmres::DetailLevels>();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->settingA, 9999u);
    EXPECT_EQ(all[0]->settingB, 5u);
    // These are the four depth-1 rows of the panel view, so a changed row id must be changed in
    // both tests.
    const WidgetID controls{0xA823E}, playlist{0xA8237}, tracks{0xA8238}, details{0xA8239};
    // The position in the outer list is the level. The controls row closes each level, although
    // the view stores it first. Levels do not simply grow: level 3 has the details but drops the
    // track list that level 2 shows, and level 4 has both.
    const std::vector<std::vector<WidgetID>> expected = {
        {controls},
        {playlist, controls},
        {playlist, tracks, controls},
        {playlist, details, controls},
        {playlist, tracks, details, controls},
    };
    EXPECT_EQ(all[0]->levels, expected);
}

/** The mean colour of an icon's opaque pixels. */
struct Mean {
    double r = 0, g = 0, b = 0;
};

// The pixel at i is an index into the palette, and the mask at the same i decides whether it
// counts. The mask must be at least as long as the pixels, and each index of an opaque pixel must
// lie inside the palette.
Mean MeanOpaqueColour(const pmres::Icon& icon)
{
    Mean m;
    int n = 0;
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
        if (icon.mask[i] == 0)
            continue;
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x3366CC adds 51, 102
        // and 204.
        const uint32 c = icon.palette[icon.pixels[i]];
        m.r += (c >> 16) & 0xFF;
        m.g += (c >> 8) & 0xFF;
        m.b += c & 0xFF;
        ++n;
    }
    // An icon with no opaque pixel keeps the zero mean; dividing by n would give NaN.
    if (n > 0)
        m = {m.r / n, m.g / n, m.b / n};
    return m;
}

/** How much bluer than grey: blue above the mean of red and green. */
double Blueness(const pmres::Icon& icon)
{
    const Mean m = MeanOpaqueColour(icon);
    // A mean of (50, 100, 200) gives 200 - 75 = 125, any grey gives 0, and a yellowish icon gives
    // a negative value.
    return m.b - (m.r + m.g) / 2;
}

TEST(Declarations, TwelveIconsOf32By32WithPaletteAndMask)
{
    const auto icons = Declarations().All<pmres::Icon>();
    ASSERT_EQ(icons.size(), 12u);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const pmres::Icon& icon = *icons[i];
        // The trace lives for one pass of the loop and adds the icon's id to each failure reported
        // in it.
        SCOPED_TRACE(icon.id.Get());
        EXPECT_EQ(icon.id.Get(), 135 + i);
        EXPECT_EQ(icon.width, 32u);
        EXPECT_EQ(icon.height, 32u);
        EXPECT_EQ(icon.palette.size(), 256u);
        EXPECT_TRUE(std::all_of(icon.palette.begin(), icon.palette.end(), [](uint32 c) { return c <= 0xFFFFFF; }));
        ASSERT_EQ(icon.pixels.size(), 32u * 32u);
        // Fatal like the line above, since the corner checks read the mask up to index 1023.
        ASSERT_EQ(icon.mask.size(), 32u * 32u);
        EXPECT_TRUE(std::all_of(icon.mask.begin(), icon.mask.end(), [](uint8 m) { return m <= 1; }));
        const auto opaque = std::count(icon.mask.begin(), icon.mask.end(), uint8{1});
        // Integer division makes the limits 102 and 768, so between 103 and 767 of the 1024 pixels
        // must be opaque. An empty or nearly full mask fails.
        EXPECT_GT(opaque, 32 * 32 / 10);
        EXPECT_LT(opaque, 32 * 32 * 3 / 4);
        // The corners are background.
        for (std::size_t corner : {0u, 31u, 32u * 31u, 32u * 32u - 1u})
            EXPECT_EQ(icon.mask[corner], 0u);
    }
}

TEST(Declarations, ActiveIconsAreBlueNeutralOnesDark)
{
    std::map<uint32, const pmres::Icon*> byId;
    for (const pmres::Icon* icon : Declarations().All<pmres::Icon>())
        byId[icon->id.Get()] = icon;
    // Equal ids would collapse in the map, so twelve entries mean twelve distinct ids. Lookups
    // below must use ids that exist, because operator[] adds a null pointer for an absent one.
    ASSERT_EQ(byId.size(), 12u);
    for (uint32 id : {140u, 142u, 143u, 144u})
        EXPECT_GT(Blueness(*byId[id]), 60) << id;
    // These eight are the icons the panel view stores in its widgets; with the four blue ones they
    // make up all twelve.
    for (uint32 id : {135u, 136u, 137u, 138u, 139u, 141u, 145u, 146u})
        EXPECT_LT(Blueness(*byId[id]), 10) << id;
    // The same glyph in both inks; repeat-one differs from repeat-all in its form.
    for (const auto& [dark, blue] : {std::pair{139u, 140u}, {141u, 142u}, {145u, 144u}}) {
        EXPECT_EQ(byId[dark]->mask, byId[blue]->mask) << dark;
        // This is stricter than the two limits above: blueness 65 and 8 would meet both, but they
        // differ by only 57 and fail here.
        EXPECT_GT(Blueness(*byId[blue]), Blueness(*byId[dark]) + 60) << blue;
    }
    EXPECT_NE(byId[142]->mask, byId[143]->mask);
}

} // namespace

namespace {

std::string Chars(ScriptID code)
{
    std::string out;
    // The highest byte comes first, so 0x566D5050 gives "VmPP". The result always has four
    // characters, even if a byte is zero.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((code.Get() >> shift) & 0xFF));
    return out;
}

/** "name: type" for each parameter, in order. */
std::string Parameters(const pmres::ScriptEvent& e)
{
    std::string out;
    for (const pmres::ScriptParameter& p : e.parameters) {
        // The kind's numeric value picks the name, so this list must keep the order of the enum
        // and gain an entry with each new kind.
        static const char* const kTypes[] = {"nothing", "string", "int16", "boolean", "strings"};
        // The separator is added only once there is text before it, so an event without parameters
        // yields an empty string.
        out += (out.empty() ? "" : ", ") + Chars(p.code) + " " + p.name + ": " + kTypes[int(p.type.kind)] + " (" +
               p.description + ")";
    }
    return out;
}

} // namespace

TEST(Declarations, ScriptElementsDeclareFifteenEventsAndTheirProvider)
{
    const auto resources = Declarations().All<pmres::ScriptElements>();
    ASSERT_EQ(resources.size(), 1u);
    const pmres::ScriptElements& r = *resources[0];
    EXPECT_EQ(r.id, RsrcID{10});
    ASSERT_EQ(r.contexts.size(), 1u);
    EXPECT_EQ(r.contexts[0], (pmres::ScriptContext{0, 0, PMIID{0x7704}, 0x00FEFFFE}));
    // Fifteen events and, in last place, the provider.
    ASSERT_EQ(r.elements.size(), 16u);

    using K = pmres::ScriptType::Kind;
    struct Expected {
        uint32 element;
        const char* scriptID;
        const char* name;
        const char* description;
        pmres::ScriptType returns;
        const char* returnDescription;
        const char* parameters;
    };
    // Rows stand in stored order, which is not id order: 0xA8239 follows 0xA8235, and 0xA823B
    // precedes 0xA823A. Script ids are case-sensitive: "VmGt" is the current track and "VmGT" the
    // track list.
    const Expected expected[] = {
        {0xA8231, "VmPP", "velmar melodex playpause", "Play/Pause ITunes", {K::Nothing}, "", ""},
        {0xA8232, "VmPl", "velmar melodex play", "Play ITunes", {K::Nothing}, "", ""},
        {0xA8233, "VmPa", "velmar melodex pause", "Pause ITunes", {K::Nothing}, "", ""},
        {0xA8234, "VmPT", "velmar melodex previous track", "Previous Track ITunes", {K::Nothing}, "", ""},
        {0xA8235, "VmNT", "velmar melodex next track", "Next Track ITunes", {K::Nothing}, "", ""},
        {0xA8239, "VmGP", "velmar melodex playlists", "Get array of all playlist names", {K::StringList, 0},
         "Array of all playlists", ""},
        {0xA8236, "VmCP", "velmar melodex current playlist", "Get name of current playlist", {K::String},
         "Name of current playlist", ""},
        {0xA8237, "VmSP", "velmar melodex changeto", "Change playlist", {K::Nothing}, "",
         "VMpl playlist: string (Name of playlist)"},
        {0xA8238, "VmGt", "velmar melodex current track", "Get info array of current track", {K::StringList, 3},
         "Track info array", ""},
        {0xA823B, "VmGT", "velmar melodex tracks", "Get track array from", {K::StringList, 0},
         "Array of all tracks in current playlist", "VMpl playlist: string (Name of playlist)"},
        {0xA823A, "VmCT", "velmar melodex play track", "Change track of playlist", {K::Nothing}, "",
         "VMpl playlist: string (Name of playlist), VMtn named: string (Name of track)"},
        {0xA823C, "VmSS", "velmar melodex set shuffle", "Change shuffle mode for current playlist", {K::Nothing}, "",
         "VMtv toValue: boolean (shuffle mode value)"},
        {0xA823D, "VmSR", "velmar melodex set repeatmode", "Change repeat mode for current playlist", {K::Nothing}, "",
         "VMtv toValue: int16 (repeat mode value (0 = off, 1 = single track, 2 = all))"},
        {0xA823E, "VmSV", "velmar melodex set volume", "Change volume", {K::Nothing}, "",
         "VMtv toValue: int16 (volume (0 = off, 100 = max))"},
        {0xA823F, "VmSM", "velmar melodex set mute", "Mute volume", {K::Nothing}, "", "VMtv toValue: boolean (mute)"},
    };
    std::vector<ScriptElementID> order;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // The result is null when the element holds another alternative, so the fatal check must
        // come before any use of e.
        const auto* e = std::get_if<pmres::ScriptEvent>(&r.elements[i]);
        ASSERT_NE(e, nullptr) << i;
        const Expected& x = expected[i];
        EXPECT_EQ(e->element, ScriptElementID{x.element}) << x.name;
        EXPECT_EQ(Chars(e->scriptID), x.scriptID) << x.name;
        EXPECT_EQ(e->name, x.name);
        EXPECT_EQ(e->description, x.description) << x.name;
        EXPECT_EQ(e->returnType, x.returns) << x.name;
        EXPECT_EQ(e->returnDescription, x.returnDescription) << x.name;
        EXPECT_EQ(Parameters(*e), x.parameters) << x.name;
        EXPECT_EQ(e->lastVersion, 0x7FFFFFFFu) << x.name;
        // Collected from the elements as read, so the provider check below compares the resource
        // with itself: it must list the same events in the same order.
        order.push_back(e->element);
    }
    const auto* provider = std::get_if<pmres::ScriptProviderElement>(&r.elements.back());
    ASSERT_NE(provider, nullptr);
    // The class table declares this class with interface 0x7704, the same interface that the
    // context above names.
    EXPECT_EQ(provider->provider, ClassID{0xA8233});
    EXPECT_EQ(provider->objects, std::vector<ScriptElementID>{ScriptElementID{0x16128}});
    EXPECT_EQ(provider->events, order);
    EXPECT_EQ(provider->lastVersion, 0x7FFFFFFFu);
}
