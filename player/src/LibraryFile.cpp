/*
 * Turns JSON text into a Library, or throws a LibraryError that names the offending place, such as
 * "playlists[0].tracks[2]". LoadLibraryFile reads a bounded amount of the file and passes it to
 * ParseLibrary, which first builds the JSON document under size and depth limits and then checks
 * it member by member. Tracks are read before playlists, because a playlist refers to tracks by id
 * and is stored as indexes into the track list. The first problem found ends the work, so a caller
 * never gets a partial library.
 */
#include <player/LibraryFile.h>

#include <utf/Codec.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <unordered_map>

namespace player {

namespace {

using nlohmann::json;

// A library is four levels deep; anything much deeper is not one.
constexpr int kMaxDepth = 8;
// Names and ids quoted in messages are cut to this many bytes.
constexpr std::size_t kMaxQuoted = 60;

// Being noreturn, it lets callers carry on as if their check held: CountMember dereferences the
// result of a required Member without testing it.
[[noreturn]] void Fail(const std::string& place, const std::string& problem)
{
    throw LibraryError(place + ": " + problem);
}

/** At most `limit` bytes of `text`, cut between UTF-8 sequences and marked when cut. */
std::string Cut(std::string_view text, std::size_t limit)
{
    // Text of exactly `limit` bytes stays whole. The dots are added on top, so a cut result can be
    // up to limit + 3 bytes long.
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    // text[end] is the first byte to be dropped; if it has the form 10xxxxxx, the cut would split
    // a character. With a limit of 60 and a two-byte character at offsets 59 and 60, `end` moves
    // back to 59 and the whole character goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

/** nlohmann's message without its "[json.exception...] " prefix, as well-formed UTF-8 of bounded length. */
std::string Detail(const json::exception& error)
{
    std::string_view text = error.what();
    if (const auto end = text.find("] "); text.starts_with("[json.exception") && end != std::string_view::npos)
        text.remove_prefix(end + 2);
    // The message can quote bytes of the input, which need not be valid UTF-8, so it is re-encoded
    // by way of UTF-16. Cutting first keeps that work to at most 163 bytes.
    return utf::ToUtf8(utf::ToUtf16(Cut(text, 160)));
}

/** `text` as a JSON string literal, cut short when long, so that a message stays one line. */
std::string Quoted(std::string_view text)
{
    // The `replace` handler puts U+FFFD in place of invalid UTF-8. The default handler would
    // throw, and the real problem would be lost.
    return json(Cut(text, kMaxQuoted)).dump(-1, ' ', false, json::error_handler_t::replace);
}

/** The place of `key` in the object at `place` ("" for the top level). */
std::string Join(const std::string& place, const char* key) { return place.empty() ? key : place + "." + key; }

// Indexes in messages count from 0: "tracks[0]" is the first track.
std::string Indexed(const std::string& place, std::size_t index) { return place + "[" + std::to_string(index) + "]"; }

// Refusing unknown keys turns a misspelt optional key such as "shufle" into an error; otherwise
// the setting would be dropped without notice.
void CheckKeys(const json& object, const std::string& place, std::initializer_list<std::string_view> known)
{
    for (const auto& [key, value] : object.items()) {
        bool found = false;
        for (std::string_view k : known)
            found = found || key == k;
        if (!found)
            Fail(place, "unknown key " + Quoted(key));
    }
}

// Null is returned just for an absent optional key. A key that holds JSON null counts as present
// and is left to the caller's type check. The pointer leads into `object` and is valid only as
// long as the document is.
const json* Member(const json& object, const std::string& place, const char* key, bool required)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required)
            Fail(Join(place, key), "missing");
        return nullptr;
    }
    return &*it;
}

std::string Utf8String(const json& value, const std::string& place)
{
    if (!value.is_string())
        Fail(place, "must be a string");
    return value.get<std::string>();
}

// An absent optional member gives an empty string, the same as an explicit "".
std::u16string StringMember(const json& object, const std::string& place, const char* key, bool required)
{
    const json* value = Member(object, place, key, required);
    return value ? utf::ToUtf16(Utf8String(*value, Join(place, key))) : std::u16string();
}

// Accepts 0 to 2147483647, the non-negative range of a 32-bit signed integer.
std::int32_t CountMember(const json& object, const std::string& place, const char* key)
{
    const json& value = *Member(object, place, key, true);
    const std::string at = Join(place, key);
    // 3.0 is refused, since nlohmann stores it as floating point. So is a literal too large for 64
    // bits, which it stores the same way.
    if (!value.is_number_integer())
        Fail(at, "must be a whole number");
    // nlohmann keeps an integer literal without a minus sign as unsigned. Comparing it as unsigned
    // stops a huge value from turning negative: 5000000000 is refused here for its size.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            Fail(at, "must be at most " + std::to_string(std::numeric_limits<std::int32_t>::max()));
        return static_cast<std::int32_t>(n);
    }
    // Parsed text gets here with a leading minus sign: -1 is refused below, while -0 reads as 0
    // and passes.
    const auto n = value.get<std::int64_t>();
    if (n < 0)
        Fail(at, "must not be negative");
    if (n > std::numeric_limits<std::int32_t>::max())
        Fail(at, "must be at most " + std::to_string(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(n);
}

const json& ArrayMember(const json& object, const std::string& place, const char* key)
{
    const json& value = *Member(object, place, key, true);
    if (!value.is_array())
        Fail(Join(place, key), "must be an array");
    return value;
}

/** The parse error without nlohmann's prefix, placed by line and column. */
[[noreturn]] void FailSyntax(std::string_view text, const json::parse_error& error)
{
    const std::size_t end = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    // Columns count bytes, so a two-byte character moves the column by two.
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n')
            ++line, column = 1;
        else
            ++column;
    }
    // The place is counted here; the wording is nlohmann's, without its own place.
    std::string detail = Detail(error);
    if (const auto at = detail.find(": "); detail.starts_with("parse error") && at != std::string::npos)
        detail.erase(0, at + 2);
    Fail("line " + std::to_string(line) + ", column " + std::to_string(column), "not valid JSON: " + detail);
}

/**
 * Builds the document like nlohmann's own DOM parser (in time linear in the
 * text), refusing nesting deeper than kMaxDepth as soon as it is met.
 */
class DepthLimitedParser : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    // `true` makes the base class throw on a syntax error, which ParseJson relies on to build its
    // message.
    explicit DepthLimitedParser(json& result) : json_sax_dom_parser(result, true) {}

    // These methods hide the base class's methods and do not override virtual ones. They are
    // called because sax_parse is a template over the handler type and gets a pointer to this
    // class.
    bool start_object(std::size_t elements)
    {
        Enter();
        return json_sax_dom_parser::start_object(elements);
    }
    bool end_object()
    {
        // Undoes the matching Enter, so only nesting counts: a thousand tracks side by side are no
        // deeper than one.
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements)
    {
        Enter();
        return json_sax_dom_parser::start_array(elements);
    }
    bool end_array()
    {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

private:
    void Enter()
    {
        // The root object is level 1, "playlists" 2, a playlist 3 and its "tracks" 4. Level 8
        // still passes; opening a ninth throws out of sax_parse at once.
        if (++depth_ > kMaxDepth)
            Fail("library", "nested more than " + std::to_string(kMaxDepth) + " levels deep");
    }
    int depth_ = 0;
};

json ParseJson(std::string_view text)
{
    // Checked before parsing starts. LoadLibraryFile counts on this check to report a file that is
    // too large.
    if (text.size() > kMaxLibraryBytes)
        Fail("library", "larger than " + std::to_string(kMaxLibraryBytes / (1024 * 1024)) + " MiB");
    try {
        json result;
        DepthLimitedParser parser(result);
        json::sax_parse(text.begin(), text.end(), &parser);
        // parse_error derives from json::exception, so its handler has to come first. The second
        // one takes the rest, such as a number too large for a double.
        return result;
    } catch (const json::parse_error& error) {
        FailSyntax(text, error);
    } catch (const json::exception& error) {
        Fail("library", "not valid JSON: " + Detail(error));
    }
}

} // namespace

Library ParseLibrary(std::string_view text)
{
    const json root = ParseJson(text);
    if (!root.is_object())
        Fail("library", "must be a JSON object");
    CheckKeys(root, "library", {"tracks", "playlists"});

    Library library;
    // Maps each id to an index in library.tracks. The ids serve only to resolve playlists and are
    // not kept in the result.
    std::unordered_map<std::string, std::size_t> trackById;
    // The empty place makes messages read "tracks: missing", with no prefix for the top level.
    const json& tracks = ArrayMember(root, "", "tracks");
    library.tracks.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const json& entry = tracks[i];
        const std::string place = Indexed("tracks", i);
        if (!entry.is_object())
            Fail(place, "must be an object");
        CheckKeys(entry, place, {"id", "name", "album", "artist", "size", "duration"});
        const std::string id = Utf8String(*Member(entry, place, "id", true), place + ".id");
        if (id.empty())
            Fail(place + ".id", "must not be empty");
        // emplace leaves an existing entry alone, so it->second is the first track with this id.
        // If tracks[3] repeats the id of tracks[0], the message ends in "(also tracks[0])".
        if (const auto [it, added] = trackById.emplace(id, i); !added)
            Fail(place + ".id", "duplicate id " + Quoted(id) + " (also " + Indexed("tracks", it->second) + ")");
        Track track;
        track.name = StringMember(entry, place, "name", true);
        track.album = StringMember(entry, place, "album", false);
        track.artist = StringMember(entry, place, "artist", false);
        track.sizeBytes = CountMember(entry, place, "size");
        track.durationMs = CountMember(entry, place, "duration");
        // Each entry either adds one track or ends the parse, so the index stored in trackById
        // matches the position here.
        library.tracks.push_back(std::move(track));
    }

    // A library without playlists is valid, but "playlists": null is refused because the key is
    // present.
    const json* playlists = Member(root, "", "playlists", false);
    if (!playlists)
        return library;
    if (!playlists->is_array())
        Fail("playlists", "must be an array");
    library.playlists.reserve(playlists->size());
    for (std::size_t i = 0; i < playlists->size(); ++i) {
        const json& entry = (*playlists)[i];
        const std::string place = Indexed("playlists", i);
        if (!entry.is_object())
            Fail(place, "must be an object");
        CheckKeys(entry, place, {"name", "tracks", "shuffle", "repeat"});
        PlaylistEntries playlist;
        playlist.name = StringMember(entry, place, "name", true);
        // PlayerModel adds a playlist of this name itself. The comparison is exact, so a different
        // case is accepted.
        if (playlist.name == PlayerModel::kLibraryName)
            Fail(place + ".name", "\"Library\" is the name of the whole library");
        const json& ids = ArrayMember(entry, place, "tracks");
        playlist.tracks.reserve(ids.size());
        // A track may be listed more than once; each mention becomes an entry of its own.
        for (std::size_t j = 0; j < ids.size(); ++j) {
            const std::string at = Indexed(place + ".tracks", j);
            const std::string id = Utf8String(ids[j], at);
            const auto found = trackById.find(id);
            if (found == trackById.end())
                Fail(at, "unknown track " + Quoted(id));
            playlist.tracks.push_back(found->second);
        }
        // When the key is absent, the default from PlaylistEntries stays.
        if (const json* shuffle = Member(entry, place, "shuffle", false)) {
            if (!shuffle->is_boolean())
                Fail(place + ".shuffle", "must be true or false");
            playlist.shuffle = shuffle->get<bool>();
        }
        if (const json* repeat = Member(entry, place, "repeat", false)) {
            // Unsigned values past the signed range read as negative here.
            if (!repeat->is_number_integer() || repeat->get<std::int64_t>() < 0 || repeat->get<std::int64_t>() > 2)
                Fail(place + ".repeat", "must be 0 (off), 1 (one song) or 2 (all)");
            // The range test above comes first, so the cast can only produce one of the three
            // modes.
            playlist.repeat = static_cast<RepeatMode>(repeat->get<std::int32_t>());
        }
        library.playlists.push_back(std::move(playlist));
    }
    return library;
}

Library LoadLibraryFile(const std::filesystem::path& path)
{
    const std::string name = path.string();
    std::error_code ec;
    // With the error code overload a missing path answers false and does not throw; opening the
    // file below then reports it.
    if (std::filesystem::is_directory(path, ec))
        throw LibraryError(name + ": is a directory");
    // Binary mode keeps line endings as they are, so sizes and error positions refer to the bytes
    // in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LibraryError(name + ": cannot open (" + std::strerror(errno) + ")");
    std::string text;
    char chunk[64 * 1024];
    // The last chunk is usually short: read then fails, but gcount is still above 0 and the bytes
    // are appended. Reading stops once the limit is passed, at most one chunk beyond it, which
    // leaves enough for ParseLibrary to see that the text is too large.
    while (text.size() <= kMaxLibraryBytes && in.read(chunk, sizeof chunk).gcount() > 0)
        text.append(chunk, std::size_t(in.gcount()));
    // Only bad() signals a read error. Reaching the end sets the eof and fail bits, so testing the
    // stream itself would reject good files.
    if (in.bad())
        throw LibraryError(name + ": cannot read");
    try {
        // Rethrown with the file name in front, for example "lib.json: tracks[0].size: missing".
        return ParseLibrary(text);
    } catch (const LibraryError& error) {
        throw LibraryError(name + ": " + error.what());
    }
}

} // namespace player
