// The library file: what it builds, how each fault is reported, the sample library.

#include "support/TempDir.h"

#include <player/LibraryFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using player::LibraryError;
using player::ParseLibrary;
using player::RepeatMode;

namespace {

/** The message of the LibraryError that parsing `text` throws; "" when none is thrown. */
std::string ErrorOf(std::string_view text)
{
    // The parsed library is thrown away, since callers want just the message. Exceptions of
    // another type are not caught here, so they escape and fail the calling test instead of
    // passing for a reported fault.
    try {
        ParseLibrary(text);
    } catch (const LibraryError& error) {
        // The text is copied into the returned string, because the pointer from what() must not
        // outlive the exception object.
        return error.what();
    }
    return "";
}

// One valid document covers optional members both given and left out, JSON escapes, and the step
// from track ids to positions in library.tracks.
TEST(LibraryFile, BuildsTracksAndPlaylists)
{
    const player::Library library = ParseLibrary(R"({
        "tracks": [
            {"id": "t1", "name": "Caf\u00e9 \ud834\udd1e", "album": "Nuit", "artist": "Les Quatre", "size": 4200000, "duration": 215000},
            {"id": "t2", "name": "nul\u0000inside", "size": 0, "duration": 0}
        ],
        "playlists": [
            {"name": "Focus", "tracks": ["t2", "t1", "t2"], "shuffle": true, "repeat": 2},
            {"name": "Bare", "tracks": []}
        ]
    })");
    // ASSERT stops the test here on a wrong size, since the lines below index into the vector.
    ASSERT_EQ(library.tracks.size(), 2u);
    const player::Track& first = library.tracks[0];
    // The pair d834 dd1e is one character: 0x10000 + 0x34 * 0x400 + 0x11E = 0x1D11E. The expected
    // literal holds the same two UTF-16 units.
    EXPECT_EQ(first.name, u"Café \U0001D11E");
    EXPECT_EQ(first.album, u"Nuit");
    EXPECT_EQ(first.artist, u"Les Quatre");
    EXPECT_EQ(first.sizeBytes, 4200000);
    EXPECT_EQ(first.durationMs, 215000);
    // The length 10 is needed: without it the string would be built only up to the nul and hold
    // "nul". Counted out, it is 3 letters, the nul and the 6 letters of "inside".
    EXPECT_EQ(library.tracks[1].name, std::u16string(u"nul\0inside", 10));
    // An album that is left out is not a fault and comes back as an empty string.
    EXPECT_EQ(library.tracks[1].album, u"");

    ASSERT_EQ(library.playlists.size(), 2u);
    EXPECT_EQ(library.playlists[0].name, u"Focus");
    // Playlists hold indexes into library.tracks, not ids: "t2", "t1", "t2" becomes 1, 0, 1. Order
    // and repeats are kept.
    EXPECT_EQ(library.playlists[0].tracks, (std::vector<std::size_t>{1, 0, 1}));
    EXPECT_TRUE(library.playlists[0].shuffle);
    EXPECT_EQ(library.playlists[0].repeat, RepeatMode::All);
    // "Bare" gives neither shuffle nor repeat, so these two lines fix the defaults: no shuffle,
    // and RepeatMode::Off.
    EXPECT_FALSE(library.playlists[1].shuffle);
    EXPECT_EQ(library.playlists[1].repeat, RepeatMode::Off);
    // The playlists member may be absent, and an empty track list is valid.
    EXPECT_EQ(ErrorOf(R"({"tracks": []})"), "");
}

// One row of the fault table. The name becomes the last part of the test's name, so it must be
// unique and made of characters GoogleTest accepts there. The message is compared as a prefix,
// which lets a row leave out wording that follows the place and the fault.
struct FaultCase {
    const char* name;
    std::string text;
    std::string message; // the start of the message
};
// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Without it the
// object would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class LibraryFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LibraryFaultTest, NamesThePlaceOnOneLine)
{
    // Text that parses without a fault gives "" here, which fails the prefix check below because
    // no row expects an empty message.
    const std::string message = ErrorOf(GetParam().text);
    EXPECT_EQ(message.substr(0, GetParam().message.size()), GetParam().message) << message;
    // Ids quoted from the input must be escaped for this to hold. UnknownTrackWithNewline has an
    // id with a real newline once decoded, and expects it shown as a backslash and an n.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // Long input must be shortened in the message: UnknownLongTrack has an id of 5000 characters,
    // and UnterminatedLongString a string of 100000.
    EXPECT_LT(message.size(), 300u) << message;
}

/** A library whose one track has `fields` after its id and name. */
std::string WithTrack(const std::string& fields)
{
    // The fields are placed right before the closing brace, so they must not end in a comma. They
    // may repeat or add keys, as the text is joined without checks.
    return R"({"tracks": [{"id": "t1", "name": "A", )" + fields + "}]}";
}
/** A library of tracks t1 and t2 and the playlist `playlist`. */
std::string WithPlaylist(const std::string& playlist)
{
    // A valid playlist comes first, so the one under test has index 1 and its faults read
    // playlists[1]. This also shows that the index is counted and not fixed at 0.
    return R"({"tracks": [{"id": "t1", "name": "A", "size": 1, "duration": 1},
                          {"id": "t2", "name": "B", "size": 1, "duration": 1}],
               "playlists": [{"name": "Ok", "tracks": ["t1"]}, )" +
           playlist + "]}";
}
// Valid size and duration members, added to a row so that the fault it is about is the one
// reported.
const std::string kGoodSizes = R"("size": 1, "duration": 1)";

// Columns count from 1 and point at the offending byte, or one past the end: in Syntax the stray
// brace is byte 13, and in UnterminatedLongString 13 + 100000 bytes precede column 100014. Bad
// JSON outranks faults in the content, even earlier ones. An unknown key outranks faults in the
// members beside it, and of several the alphabetically first is named: "aa" before "zz". Within a
// playlist the name is checked before the tracks, whatever their order in the text. Numbers above
// 2147483647 are refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Faults, LibraryFaultTest,
    ::testing::Values(
        FaultCase{"Empty", "", "line 1, column 1: not valid JSON"},
        FaultCase{"Syntax", R"({"tracks": [})", "line 1, column 13: not valid JSON"},
        FaultCase{"SyntaxOnALaterLine", "{\n  \"tracks\": [\n    1,,\n", "line 3, column 7: not valid JSON"},
        FaultCase{"IllFormedUtf8", "{\"tracks\": [], \"x\xff\": 1}", "line 1, column 18: not valid JSON"},
        FaultCase{"NumberOverflow", R"({"tracks": [1e400]})", "library: not valid JSON"},
        FaultCase{"UnterminatedLongString", "{\"tracks\": [\"" + std::string(100000, 'x'),
                  "line 1, column 100014: not valid JSON"},
        FaultCase{"TooDeep", R"({"tracks": [[[[[[[[[[]]]]]]]]]]})", "library: nested more than 8 levels deep"},
        FaultCase{"TooLarge", std::string(player::kMaxLibraryBytes + 1, ' '), "library: larger than 16 MiB"},
        FaultCase{"NotAnObject", "[]", "library: must be a JSON object"},
        FaultCase{"UnknownTopKey", R"({"tracks": [], "extra": 1})", R"(library: unknown key "extra")"},
        FaultCase{"NoTracks", "{}", "tracks: missing"},
        FaultCase{"TracksNotArray", R"({"tracks": {}})", "tracks: must be an array"},
        FaultCase{"TrackNotObject", R"({"tracks": [5]})", "tracks[0]: must be an object"},
        FaultCase{"NoId", R"({"tracks": [{"name": "A", "size": 1, "duration": 1}]})", "tracks[0].id: missing"},
        FaultCase{"IdNotString", R"({"tracks": [{"id": 1}]})", "tracks[0].id: must be a string"},
        FaultCase{"EmptyId", R"({"tracks": [{"id": ""}]})", "tracks[0].id: must not be empty"},
        FaultCase{"DuplicateId",
                  R"({"tracks": [{"id": "t1", "name": "A", "size": 1, "duration": 1}, {"id": "t1"}]})",
                  R"(tracks[1].id: duplicate id "t1" (also tracks[0]))"},
        FaultCase{"NoName", R"({"tracks": [{"id": "t1", "size": 1, "duration": 1}]})", "tracks[0].name: missing"},
        FaultCase{"AlbumNotString", WithTrack(R"("album": 3, )" + kGoodSizes), "tracks[0].album: must be a string"},
        FaultCase{"UnknownTrackKey", WithTrack(R"("lenght": 3, )" + kGoodSizes), R"(tracks[0]: unknown key "lenght")"},
        FaultCase{"NoSize", WithTrack(R"("duration": 1)"), "tracks[0].size: missing"},
        FaultCase{"NegativeSize", WithTrack(R"("size": -1, "duration": 1)"), "tracks[0].size: must not be negative"},
        FaultCase{"FractionalSize", WithTrack(R"("size": 1.5, "duration": 1)"), "tracks[0].size: must be a whole number"},
        FaultCase{"SizeAsText", WithTrack(R"("size": "12", "duration": 1)"), "tracks[0].size: must be a whole number"},
        FaultCase{"NegativeDuration", WithTrack(R"("size": 1, "duration": -5)"),
                  "tracks[0].duration: must not be negative"},
        FaultCase{"HugeDuration", WithTrack(R"("size": 1, "duration": 3000000000)"),
                  "tracks[0].duration: must be at most 2147483647"},
        FaultCase{"HugerSize", WithTrack(R"("size": 18446744073709551615, "duration": 1)"),
                  "tracks[0].size: must be at most 2147483647"},
        FaultCase{"PlaylistsNotArray", R"({"tracks": [], "playlists": {}})", "playlists: must be an array"},
        FaultCase{"PlaylistNotObject", WithPlaylist("7"), "playlists[1]: must be an object"},
        FaultCase{"PlaylistWithoutName", WithPlaylist(R"({"tracks": []})"), "playlists[1].name: missing"},
        FaultCase{"PlaylistNamedLibrary", WithPlaylist(R"({"name": "Library", "tracks": []})"),
                  R"(playlists[1].name: "Library" is the name of the whole library)"},
        FaultCase{"PlaylistWithoutTracks", WithPlaylist(R"({"name": "P"})"), "playlists[1].tracks: missing"},
        FaultCase{"UnknownTrack", WithPlaylist(R"({"name": "P", "tracks": ["t2", "t9"]})"),
                  R"(playlists[1].tracks[1]: unknown track "t9")"},
        FaultCase{"UnknownTrackWithNewline", WithPlaylist(R"({"name": "P", "tracks": ["t\n9"]})"),
                  R"(playlists[1].tracks[0]: unknown track "t\n9")"},
        FaultCase{"UnknownLongTrack", WithPlaylist(R"({"name": "P", "tracks": [")" + std::string(5000, 'y') + "\"]}"),
                  R"(playlists[1].tracks[0]: unknown track "yyyy)"},
        FaultCase{"TrackRefNotString", WithPlaylist(R"({"name": "P", "tracks": [1]})"),
                  "playlists[1].tracks[0]: must be a string"},
        FaultCase{"ShuffleNotBool", WithPlaylist(R"({"name": "P", "tracks": [], "shuffle": 1})"),
                  "playlists[1].shuffle: must be true or false"},
        FaultCase{"RepeatTooLarge", WithPlaylist(R"({"name": "P", "tracks": [], "repeat": 3})"),
                  "playlists[1].repeat: must be 0 (off), 1 (one song) or 2 (all)"},
        FaultCase{"RepeatNegative", WithPlaylist(R"({"name": "P", "tracks": [], "repeat": -1})"),
                  "playlists[1].repeat: must be 0"},
        FaultCase{"RepeatFractional", WithPlaylist(R"({"name": "P", "tracks": [], "repeat": 1.0})"),
                  "playlists[1].repeat: must be 0"},
        FaultCase{"UnknownPlaylistKey", WithPlaylist(R"({"name": "P", "tracks": [], "order": 1})"),
                  R"(playlists[1]: unknown key "order")"},
        // Read as a stream, a library still reports the fault a reading of the whole document finds first.
        FaultCase{"TopLevelKeyAfterABadTrack", R"({"tracks": [{"id": 1}], "zz": 1, "aa": 2})",
                  R"(library: unknown key "aa")"},
        FaultCase{"BadTrackThenBadJson", R"({"tracks": [{"id": 1}], )", "line 1, column 25: not valid JSON"},
        FaultCase{"FirstUnknownKeyInOrder", R"({"tracks": [{"zeta": 1, "id": "t1", "alpha": 2, "name": "A"}]})",
                  R"(tracks[0]: unknown key "alpha")"},
        FaultCase{"LastOfARepeatedKey", R"({"tracks": [], "tracks": [5]})", "tracks[0]: must be an object"},
        FaultCase{"PlaylistsBeforeTracks",
                  R"({"playlists": [{"name": "P", "tracks": ["t1", "t9"]}], "tracks": [{"id": "t1", "name": "A", )" +
                      kGoodSizes + "}]}",
                  R"(playlists[0].tracks[1]: unknown track "t9")"},
        FaultCase{"UnknownTrackBeforeANumber", WithPlaylist(R"({"name": "P", "tracks": ["t9", 1]})"),
                  R"(playlists[1].tracks[0]: unknown track "t9")"},
        FaultCase{"NumberBeforeAnUnknownTrack", WithPlaylist(R"({"name": "P", "tracks": ["t1", {"id": "t9"}, "t9"]})"),
                  "playlists[1].tracks[1]: must be a string"},
        FaultCase{"UnknownTrackBeforeABadName", WithPlaylist(R"({"tracks": ["t9"], "name": 5})"),
                  "playlists[1].name: must be a string"}),
    [](const auto& test) { return std::string(test.param.name); });

// Covers input where a reader that settles each member as it arrives would go wrong: playlists
// ahead of the tracks they name, and a tracks member that is later replaced.
TEST(LibraryFile, MembersCountInAnyOrderAndARepeatedKeyByItsLastValue)
{
    const std::string track = R"("size": 1, "duration": 1)";
    // The second tracks array replaces the first, so "First A" is gone and its id "a" does not
    // count as a duplicate. The playlist's ids are matched against the final array, where b is 0
    // and a is 1, giving 0, 1, 0.
    const player::Library library = ParseLibrary(
        R"({"playlists": [{"tracks": ["b", "a", "b"], "name": "P"}],
            "tracks": [{"id": "a", "name": "First A", )" + track + R"(}],
            "tracks": [{"name": "B", "id": "b", )" + track + R"(}, {"id": "a", "name": "A", )" + track + "}]}");
    ASSERT_EQ(library.tracks.size(), 2u);
    EXPECT_EQ(library.tracks[0].name, u"B");
    EXPECT_EQ(library.tracks[1].name, u"A");
    ASSERT_EQ(library.playlists.size(), 1u);
    EXPECT_EQ(library.playlists[0].tracks, (std::vector<std::size_t>{0, 1, 0}));

    // A playlist read after tracks that a later member replaces names the later tracks.
    const player::Library replaced = ParseLibrary(
        R"({"tracks": [{"id": "a", "name": "A", )" + track + R"(}],
            "playlists": [{"name": "P", "tracks": ["a"]}],
            "tracks": [{"id": "z", "name": "Z", )" + track + R"(}, {"id": "a", "name": "A", )" + track + "}]}");
    ASSERT_EQ(replaced.playlists.size(), 1u);
    // In the replaced array "a" stood at 0, in the final one it stands at 1. An index fixed while
    // the playlist was being read would wrongly stay 0.
    EXPECT_EQ(replaced.playlists[0].tracks, (std::vector<std::size_t>{1}));
}

// The file holds roughly 340,000 bytes, so that reading it in blocks must give the same library
// and the same fault positions as parsing the text in one piece.
TEST(LibraryFile, AFileIsReadAsItsTextIs)
{
    TempDir dir;
    const std::string path = dir.Path("library.json");
    // The text stays open after the loop, each entry ending in a comma. Both halves of the test
    // append their own last entry and closing brackets to it.
    std::string text = "{\n  \"tracks\": [\n";
    for (int i = 0; i < 5000; ++i)
        text += "    {\"id\": \"t" + std::to_string(i) + "\", \"name\": \"Track " + std::to_string(i) +
                "\", \"size\": 1, \"duration\": 1},\n";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. Binary mode keeps each newline one byte, so the file matches the
    // text exactly.
    std::ofstream(path, std::ios::binary) << text + "    {\"id\": \"last\", \"name\": \"Last\", \"size\": 1, \"duration\": 1}\n  ]\n}\n";
    const player::Library library = player::LoadLibraryFile(path);
    ASSERT_EQ(library.tracks.size(), 5001u);
    EXPECT_EQ(library.tracks.back().name, u"Last");

    // A fault well past the first block read is placed as in the text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text + "    {\"id\": \"x\",, }\n  ]\n}\n";
    try {
        player::LoadLibraryFile(path);
        // Reached only when nothing was thrown. Without it a load that wrongly succeeds would pass
        // unnoticed.
        ADD_FAILURE() << "loaded";
    } catch (const LibraryError& error) {
        EXPECT_EQ(std::string(error.what()).substr(0, path.size() + 28), path + ": line 5003, column 16: not ")
            << error.what();
        // The file's message must be the path, a colon and a space, then exactly the message for
        // the same text in memory. An empty ErrorOf would be found at 0 and fail as well.
        EXPECT_EQ(std::string(error.what()).find(ErrorOf(text + "    {\"id\": \"x\",, }\n  ]\n}\n")), path.size() + 2);
    }
}

TEST(LibraryFile, LoadingNamesTheFile)
{
    TempDir dir;
    const std::string bad = dir.Path("bad.json");
    // Two faults are present: the first track has no name and the second repeats its id. The
    // missing name is expected, as tracks are checked one after another.
    std::ofstream(bad) << R"({"tracks": [{"id": "t1"}, {"id": "t1"}]})";
    const std::pair<std::string, std::string> cases[] = {
        {dir.Path("absent.json"), dir.Path("absent.json") + ": cannot open"},
        {dir.Root().string(), dir.Root().string() + ": is a directory"},
        {bad, bad + ": tracks[0].name: missing"},
    };
    for (const auto& [path, message] : cases) {
        try {
            player::LoadLibraryFile(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const LibraryError& error) {
            // Just the start is compared, so a message may go on with more detail after the
            // expected part.
            EXPECT_EQ(std::string(error.what()).substr(0, message.size()), message);
        }
    }
}

TEST(LibraryFile, SampleLibraryLoadsAndPlays)
{
    // Loads the real sample file, so edits to that file have to keep to the names and counts
    // below.
    player::PlayerModel model(player::LoadLibraryFile(SAMPLE_LIBRARY_PATH));
    EXPECT_GE(model.TrackCount(), 40u);
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < model.PlaylistCount(); ++i)
        names.emplace_back(model.PlaylistName(i));
    // A library file may not call a playlist "Library", so the first entry stands for the whole
    // library and the other five come from the file, in this order.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Library", u"Focus", u"Late Night Jazz", u"Road Trip",
                                                  u"Nordic & Far East", u"Odds & Ends"}));

    std::size_t missing = 0;
    std::size_t withoutAlbum = 0;
    bool nonAscii = false;
    for (std::size_t i = 0; i < model.TrackCount(); ++i) {
        const player::Track& track = model.TrackAt(i);
        // A bool adds 0 or 1, so these two lines count the tracks of size 0 and those with no
        // album.
        missing += track.sizeBytes == 0;
        withoutAlbum += track.album.empty();
        // Pointers in the braces avoid copying three strings per track. One UTF-16 unit above 0x7F
        // anywhere is enough.
        for (const std::u16string* text : {&track.name, &track.album, &track.artist})
            nonAscii = nonAscii || std::any_of(text->begin(), text->end(), [](char16_t c) { return c > 0x7F; });
    }
    // Exactly one track of each special kind must stay in the sample: adding a second zero-size
    // track fails here just as removing the first does.
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(withoutAlbum, 1u);
    EXPECT_TRUE(nonAscii);
    for (std::size_t i = 0; i < model.PlaylistCount(); ++i) {
        // The same model is used throughout, so from the second playlist on, playback starts while
        // another playlist is already playing.
        model.PlayFirstTrack(i);
        EXPECT_EQ(model.State(), player::PlayerState::Playing) << i;
    }
}

} // namespace
