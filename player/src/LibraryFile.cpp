#include <player/LibraryFile.h>

#include <utf/Codec.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace player {

// The library is read as a stream of parse events (nlohmann's SAX interface):
// tracks are built as their objects end, so that no document of the whole file
// is ever held. The faults and their order are those of checking a whole
// document: the top level's keys first, then the tracks in order, then the
// playlists in order, each object's unknown keys before its members. So a
// fault seen early is kept and reported only once the text is known to be
// well-formed JSON, and only when no fault that comes first was seen by then.

namespace {

using nlohmann::json;

// A library is four levels deep; anything much deeper is not one.
constexpr int kMaxDepth = 8;
// The shortest text of a track that loads: {"id":"a","name":"","size":0,"duration":0}
constexpr std::size_t kSmallestTrack = 42;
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

// Indexes in messages count from 0: "tracks[0]" is the first track.
std::string Indexed(const std::string& place, std::size_t index) { return place + "[" + std::to_string(index) + "]"; }

/** A fault found while reading, reported later if nothing that comes first is found too. */
using Fault = std::optional<std::pair<std::string, std::string>>;

void Note(Fault& fault, std::string place, std::string problem)
{
    if (!fault)
        fault.emplace(std::move(place), std::move(problem));
}

/** The value of one member as a document would hold it: its kind, and its content for strings and numbers. */
struct Scalar {
    enum class Kind { Missing, Null, Boolean, Integer, Unsigned, Float, String, Object, Array };
    explicit Scalar(Kind of = Kind::Missing) : kind(of) {}

    Kind kind;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t count = 0;
    std::string text;

    bool Present() const { return kind != Kind::Missing; }
    bool WholeNumber() const { return kind == Kind::Integer || kind == Kind::Unsigned; }
};

/** The smallest of the unknown keys of one object, as a document's sorted keys list it first. */
void NoteUnknown(std::optional<std::string>& first, const std::string& key)
{
    if (!first || key < *first)
        first = key;
}

/**
 * The track ids in the order the tracks came, found again by id. One block of
 * text and a table of positions, a fraction of what a map of strings takes.
 */
class IdIndex {
public:
    /** The track of `id`, when one has it. */
    std::optional<std::size_t> Find(std::string_view id) const
    {
        if (slots_.empty())
            return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = std::hash<std::string_view>()(id) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = slots_[slot];
            if (entry == 0)
                return std::nullopt;
            if (Id(entry - 1) == id)
                return entry - 1;
        }
    }
    /** Adds `id` as the next track; false when a track has it already. */
    bool Add(std::string_view id)
    {
        if (Find(id))
            return false;
        if ((starts_.size() + 1) * 2 > slots_.size())
            Grow();
        starts_.push_back(std::uint32_t(text_.size()));
        text_.append(id);
        Place(starts_.size() - 1);
        return true;
    }
    /** The id of track `track`, below the number added. */
    std::string_view Id(std::size_t track) const
    {
        const std::size_t end = track + 1 < starts_.size() ? starts_[track + 1] : text_.size();
        return std::string_view(text_).substr(starts_[track], end - starts_[track]);
    }
    void Clear() { *this = IdIndex(); }

private:
    void Place(std::size_t track)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = std::hash<std::string_view>()(Id(track)) & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = std::uint32_t(track + 1);
    }
    void Grow()
    {
        slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
        for (std::size_t track = 0; track < starts_.size(); ++track)
            Place(track);
    }

    std::string text_;
    std::vector<std::uint32_t> starts_;
    /** Open addressing, at most half full: a track's number plus one, 0 where free. */
    std::vector<std::uint32_t> slots_;
};

/** A declared playlist as read, checked once every track is known. */
struct PendingPlaylist {
    bool notObject = false;
    std::optional<std::string> unknownKey;
    Scalar name;
    /** The kind of its "tracks" member. */
    Scalar::Kind tracksKind = Scalar::Kind::Missing;
    /**
     * Its entries up to the first that is not a string: a track's index
     * where every track was known as it was read, else kUnresolved and the
     * place of the id in PlaylistIds, to be found once every track is.
     */
    std::vector<std::size_t> entries;
    /** How many entries "tracks" has. */
    std::size_t idCount = 0;
    /** The first entry of "tracks" that is not a string. */
    std::optional<std::size_t> notString;
    Scalar shuffle;
    Scalar repeat;
};

/** Marks an entry of PendingPlaylist that is an id not yet found. */
constexpr std::size_t kUnresolved = std::size_t(1) << (8 * sizeof(std::size_t) - 1);

/** The ids of playlists' entries not found as they were read, all in one block of text. */
struct PlaylistIds {
    std::string text;
    std::vector<std::uint32_t> ends;

    /** Keeps `id`; the entry that stands for it. */
    std::size_t Keep(std::string_view id)
    {
        text.append(id);
        ends.push_back(std::uint32_t(text.size()));
        return kUnresolved | (ends.size() - 1);
    }
    std::string_view At(std::size_t entry) const
    {
        const std::size_t i = entry & ~kUnresolved;
        const std::uint32_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(start, ends[i] - start);
    }
};

/**
 * The handler of nlohmann's parse events. Where a fault makes the rest of a
 * value pointless to look at, the value is still read (to find faults of the
 * JSON itself and nesting too deep) but not kept.
 */
class LibraryReader {
public:
    // What the value being read is.
    enum class Frame {
        Skip,      // an object or array whose content does not matter
        Root,      // the top-level object
        Tracks,    // the top level's "tracks" array
        Track,     // one object of "tracks"
        Playlists, // the top level's "playlists" array
        Playlist,  // one object of "playlists"
        Ids,       // a playlist's "tracks" array
    };

    bool null() { return Value(Scalar(Scalar::Kind::Null)); }
    bool boolean(bool value)
    {
        Scalar scalar{Scalar::Kind::Boolean};
        scalar.boolean = value;
        return Value(std::move(scalar));
    }
    bool number_integer(std::int64_t value)
    {
        Scalar scalar{Scalar::Kind::Integer};
        scalar.integer = value;
        return Value(std::move(scalar));
    }
    bool number_unsigned(std::uint64_t value)
    {
        Scalar scalar{Scalar::Kind::Unsigned};
        scalar.count = value;
        return Value(std::move(scalar));
    }
    bool number_float(double, const std::string&) { return Value(Scalar(Scalar::Kind::Float)); }
    bool string(std::string& value)
    {
        if (!frames_.empty() && frames_.back() == Frame::Ids) {
            AddId(value);
            return true;
        }
        Scalar scalar{Scalar::Kind::String};
        scalar.text = std::move(value);
        return Value(std::move(scalar));
    }
    bool binary(json::binary_t&) { return Value(Scalar(Scalar::Kind::Null)); }

    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(std::string& key)
    {
        key_ = std::move(key);
        switch (frames_.back()) {
        case Frame::Root:
            if (key_ != "tracks" && key_ != "playlists")
                NoteUnknown(rootUnknown_, key_);
            break;
        case Frame::Track:
            if (key_ != "id" && key_ != "name" && key_ != "album" && key_ != "artist" && key_ != "size" &&
                key_ != "duration")
                NoteUnknown(trackUnknown_, key_);
            break;
        case Frame::Playlist:
            if (key_ != "name" && key_ != "tracks" && key_ != "shuffle" && key_ != "repeat")
                NoteUnknown(playlists_.back().unknownKey, key_);
            break;
        default:
            break;
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

    /**
     * Makes room for as many tracks as a text of `bytes` can hold, so that
     * the tracks are never moved while they are read: the room they do not
     * use is never written, so it takes address space but no memory.
     */
    void Expect(std::size_t bytes) { tracks_.reserve(bytes / kSmallestTrack + 1); }

    /** The library, once the whole text was read without a fault of its JSON; throws LibraryError. */
    Library Finish();

private:
    /** A value that is not an object or array, at the place the frames say. */
    bool Value(Scalar value);
    bool Open(bool object);
    bool Close();
    void AddId(std::string_view id);
    /** Checks the track just read and adds it; a fault is kept for later. */
    void EndTrack();

    /** What to do with a member of the top level named `key_` that starts an object or array. */
    Frame RootMember(bool object);

    int depth_ = 0;
    std::vector<Frame> frames_;
    /** The key of the member being read in the innermost object. */
    std::string key_;

    std::optional<Scalar::Kind> root_;
    std::optional<std::string> rootUnknown_;
    Scalar::Kind tracksKind_ = Scalar::Kind::Missing;
    Scalar::Kind playlistsKind_ = Scalar::Kind::Missing;
    /** Whether the tracks array has ended, so that ids can be found as they are read. */
    bool tracksDone_ = false;

    // The tracks as far as they were read; the first fault among them.
    std::vector<Track> tracks_;
    IdIndex ids_;
    Fault trackFault_;
    std::size_t trackCount_ = 0;
    // The members of the track being read.
    std::optional<std::string> trackUnknown_;
    Scalar id_, name_, album_, artist_, size_, duration_;

    std::vector<PendingPlaylist> playlists_;
    PlaylistIds playlistIds_;
};

LibraryReader::Frame LibraryReader::RootMember(bool object)
{
    // A key given twice counts with its last value, as in a document.
    if (key_ == "tracks") {
        // The playlists read so far name tracks of the tracks given before: back to their ids.
        for (PendingPlaylist& playlist : playlists_)
            for (std::size_t& entry : playlist.entries)
                if (!(entry & kUnresolved))
                    entry = playlistIds_.Keep(ids_.Id(entry));
        tracksDone_ = false;
        tracks_.clear();
        ids_.Clear();
        trackFault_.reset();
        trackCount_ = 0;
        tracksKind_ = object ? Scalar::Kind::Object : Scalar::Kind::Array;
        return object ? Frame::Skip : Frame::Tracks;
    }
    if (key_ == "playlists") {
        playlists_.clear();
        playlistIds_ = {};
        playlistsKind_ = object ? Scalar::Kind::Object : Scalar::Kind::Array;
        return object ? Frame::Skip : Frame::Playlists;
    }
    return Frame::Skip;
}

bool LibraryReader::Open(bool object)
{
    if (++depth_ > kMaxDepth)
        Fail("library", "nested more than " + std::to_string(kMaxDepth) + " levels deep");
    Frame frame = Frame::Skip;
    if (frames_.empty()) {
        root_ = object ? Scalar::Kind::Object : Scalar::Kind::Array;
        frame = object ? Frame::Root : Frame::Skip;
    } else {
        switch (frames_.back()) {
        case Frame::Root:
            frame = RootMember(object);
            break;
        case Frame::Tracks:
            if (object && !trackFault_) {
                trackUnknown_.reset();
                id_ = name_ = album_ = artist_ = size_ = duration_ = Scalar();
                frame = Frame::Track;
            } else {
                if (!object)
                    Note(trackFault_, Indexed("tracks", trackCount_), "must be an object");
                ++trackCount_;
            }
            break;
        case Frame::Track:
            Value(Scalar(object ? Scalar::Kind::Object : Scalar::Kind::Array));
            break;
        case Frame::Playlists:
            playlists_.emplace_back();
            playlists_.back().notObject = !object;
            frame = object ? Frame::Playlist : Frame::Skip;
            break;
        case Frame::Playlist:
            if (key_ == "tracks" && !object) {
                PendingPlaylist& playlist = playlists_.back();
                playlist.tracksKind = Scalar::Kind::Array;
                playlist.entries.clear();
                playlist.idCount = 0;
                playlist.notString.reset();
                frame = Frame::Ids;
            } else {
                Value(Scalar(object ? Scalar::Kind::Object : Scalar::Kind::Array));
            }
            break;
        case Frame::Ids:
            Value(Scalar(object ? Scalar::Kind::Object : Scalar::Kind::Array));
            break;
        case Frame::Skip:
            break;
        }
    }
    frames_.push_back(frame);
    return true;
}

bool LibraryReader::Close()
{
    --depth_;
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame == Frame::Track)
        EndTrack();
    else if (frame == Frame::Tracks)
        tracksDone_ = true;
    return true;
}

void LibraryReader::AddId(std::string_view id)
{
    PendingPlaylist& playlist = playlists_.back();
    ++playlist.idCount;
    // Once an entry is not a string, the ones after it are never looked at.
    if (playlist.notString)
        return;
    if (tracksDone_ && !trackFault_)
        if (const auto found = ids_.Find(id))
            return playlist.entries.push_back(*found);
    playlist.entries.push_back(playlistIds_.Keep(id));
}

bool LibraryReader::Value(Scalar value)
{
    if (frames_.empty()) {
        root_ = value.kind;
        return true;
    }
    switch (frames_.back()) {
    case Frame::Root:
        if (key_ == "tracks") {
            RootMember(false);
            tracksKind_ = value.kind;
        } else if (key_ == "playlists") {
            RootMember(false);
            playlistsKind_ = value.kind;
        }
        break;
    case Frame::Tracks:
        Note(trackFault_, Indexed("tracks", trackCount_), "must be an object");
        ++trackCount_;
        break;
    case Frame::Track:
        if (key_ == "id")
            id_ = std::move(value);
        else if (key_ == "name")
            name_ = std::move(value);
        else if (key_ == "album")
            album_ = std::move(value);
        else if (key_ == "artist")
            artist_ = std::move(value);
        else if (key_ == "size")
            size_ = std::move(value);
        else if (key_ == "duration")
            duration_ = std::move(value);
        break;
    case Frame::Playlists:
        playlists_.emplace_back();
        playlists_.back().notObject = true;
        break;
    case Frame::Playlist: {
        PendingPlaylist& playlist = playlists_.back();
        if (key_ == "name")
            playlist.name = std::move(value);
        else if (key_ == "tracks")
            playlist.tracksKind = value.kind;
        else if (key_ == "shuffle")
            playlist.shuffle = std::move(value);
        else if (key_ == "repeat")
            playlist.repeat = std::move(value);
        break;
    }
    case Frame::Ids: {
        PendingPlaylist& playlist = playlists_.back();
        if (!playlist.notString)
            playlist.notString = playlist.idCount;
        ++playlist.idCount;
        break;
    }
    case Frame::Skip:
        break;
    }
    return true;
}

/** The fault of a string member, if any: missing when required, or not a string. */
Fault StringFault(const Scalar& value, const std::string& place, bool required)
{
    Fault fault;
    if (!value.Present()) {
        if (required)
            Note(fault, place, "missing");
    } else if (value.kind != Scalar::Kind::String) {
        Note(fault, place, "must be a string");
    }
    return fault;
}

Fault CountFault(const Scalar& value, const std::string& place)
{
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    Fault fault;
    if (!value.Present())
        Note(fault, place, "missing");
    else if (!value.WholeNumber())
        Note(fault, place, "must be a whole number");
    else if (value.kind == Scalar::Kind::Unsigned ? value.count > std::uint64_t(kMax) : value.integer > kMax)
        Note(fault, place, "must be at most " + std::to_string(kMax));
    else if (value.kind == Scalar::Kind::Integer && value.integer < 0)
        Note(fault, place, "must not be negative");
    return fault;
}

std::int32_t CountOf(const Scalar& value)
{
    return std::int32_t(value.kind == Scalar::Kind::Unsigned ? std::int64_t(value.count) : value.integer);
}

void LibraryReader::EndTrack()
{
    const std::size_t index = trackCount_++;
    const std::string place = Indexed("tracks", index);
    const auto check = [&](Fault fault) {
        if (fault)
            trackFault_ = std::move(fault);
        return !trackFault_;
    };
    if (trackUnknown_)
        return Note(trackFault_, place, "unknown key " + Quoted(*trackUnknown_));
    if (!check(StringFault(id_, place + ".id", true)))
        return;
    if (id_.text.empty())
        return Note(trackFault_, place + ".id", "must not be empty");
    if (!ids_.Add(id_.text)) {
        const std::size_t other = *ids_.Find(id_.text);
        return Note(trackFault_, place + ".id",
                    "duplicate id " + Quoted(id_.text) + " (also " + Indexed("tracks", other) + ")");
    }
    if (!check(StringFault(name_, place + ".name", true)) || !check(StringFault(album_, place + ".album", false)) ||
        !check(StringFault(artist_, place + ".artist", false)) || !check(CountFault(size_, place + ".size")) ||
        !check(CountFault(duration_, place + ".duration")))
        return;
    Track track;
    track.name = utf::ToUtf16(name_.text);
    track.album = utf::ToUtf16(album_.text);
    track.artist = utf::ToUtf16(artist_.text);
    track.sizeBytes = CountOf(size_);
    track.durationMs = CountOf(duration_);
    tracks_.push_back(std::move(track));
}

Library LibraryReader::Finish()
{
    if (root_ != Scalar::Kind::Object)
        Fail("library", "must be a JSON object");
    if (rootUnknown_)
        Fail("library", "unknown key " + Quoted(*rootUnknown_));
    if (tracksKind_ == Scalar::Kind::Missing)
        Fail("tracks", "missing");
    if (tracksKind_ != Scalar::Kind::Array)
        Fail("tracks", "must be an array");
    if (trackFault_)
        Fail(trackFault_->first, trackFault_->second);

    Library library;
    library.tracks = std::move(tracks_);
    if (playlistsKind_ == Scalar::Kind::Missing)
        return library;
    if (playlistsKind_ != Scalar::Kind::Array)
        Fail("playlists", "must be an array");
    library.playlists.reserve(playlists_.size());
    for (std::size_t i = 0; i < playlists_.size(); ++i) {
        PendingPlaylist& pending = playlists_[i];
        const std::string place = Indexed("playlists", i);
        if (pending.notObject)
            Fail(place, "must be an object");
        if (pending.unknownKey)
            Fail(place, "unknown key " + Quoted(*pending.unknownKey));
        if (const Fault fault = StringFault(pending.name, place + ".name", true))
            Fail(fault->first, fault->second);
        PlaylistEntries playlist;
        playlist.name = utf::ToUtf16(pending.name.text);
        if (playlist.name == PlayerModel::kLibraryName)
            Fail(place + ".name", "\"Library\" is the name of the whole library");
        if (pending.tracksKind == Scalar::Kind::Missing)
            Fail(place + ".tracks", "missing");
        if (pending.tracksKind != Scalar::Kind::Array)
            Fail(place + ".tracks", "must be an array");
        for (std::size_t j = 0; j < pending.idCount; ++j) {
            if (pending.notString == j)
                Fail(Indexed(place + ".tracks", j), "must be a string");
            if (std::size_t& entry = pending.entries[j]; entry & kUnresolved) {
                const std::string_view id = playlistIds_.At(entry);
                const auto found = ids_.Find(id);
                if (!found)
                    Fail(Indexed(place + ".tracks", j), "unknown track " + Quoted(id));
                entry = *found;
            }
        }
        playlist.tracks = std::move(pending.entries);
        if (pending.shuffle.Present()) {
            if (pending.shuffle.kind != Scalar::Kind::Boolean)
                Fail(place + ".shuffle", "must be true or false");
            playlist.shuffle = pending.shuffle.boolean;
        }
        if (const Scalar& repeat = pending.repeat; repeat.Present()) {
            // Unsigned values past the signed range count as negative, as a document's signed reading gives them.
            const bool valid = (repeat.kind == Scalar::Kind::Unsigned && repeat.count <= 2) ||
                               (repeat.kind == Scalar::Kind::Integer && repeat.integer >= 0 && repeat.integer <= 2);
            if (!valid)
                Fail(place + ".repeat", "must be 0 (off), 1 (one song) or 2 (all)");
            playlist.repeat = static_cast<RepeatMode>(CountOf(repeat));
        }
        library.playlists.push_back(std::move(playlist));
    }
    return library;
}

/** Line and column (from 1) of the byte before `byte` (nlohmann counts from 1), read from `next`, which gives -1 at the end. */
template <class Next>
std::pair<std::size_t, std::size_t> PlaceOf(std::size_t byte, Next next)
{
    const std::size_t end = byte == 0 ? 0 : byte - 1;
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < end; ++i) {
        const int c = next();
        if (c < 0)
            break;
        if (c == '\n')
            ++line, column = 1;
        else
            ++column;
    }
    return {line, column};
}

/** The parse error without nlohmann's prefix, placed by line and column. */
[[noreturn]] void FailSyntax(std::pair<std::size_t, std::size_t> place, const json::parse_error& error)
{
    // The place is counted here; the wording is nlohmann's, without its own place.
    std::string detail = Detail(error);
    if (const auto at = detail.find(": "); detail.starts_with("parse error") && at != std::string::npos)
        detail.erase(0, at + 2);
    Fail("line " + std::to_string(place.first) + ", column " + std::to_string(place.second),
         "not valid JSON: " + detail);
}

/**
 * Reads a library from the `bytes` characters `first` to `last`; `placeOf` gives the
 * line and column of a byte of them when the JSON is not valid.
 */
template <class Iterator, class PlaceOfByte>
Library Read(Iterator first, Iterator last, std::size_t bytes, const PlaceOfByte& placeOf)
{
    LibraryReader reader;
    reader.Expect(bytes);
    try {
        json::sax_parse(std::move(first), std::move(last), &reader);
    } catch (const json::parse_error& error) {
        FailSyntax(placeOf(error.byte), error);
    } catch (const json::exception& error) {
        Fail("library", "not valid JSON: " + Detail(error));
    }
    return reader.Finish();
}

/**
 * The bytes of an open file, read in blocks as the parser asks for them, as
 * the input iterators nlohmann's parser takes. Bad() tells whether reading
 * failed (which ends the bytes early).
 */
class FileBytes {
public:
    explicit FileBytes(std::ifstream& in) : in_(in) {}

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        Iterator() = default;
        explicit Iterator(FileBytes* bytes) : bytes_(bytes && bytes->Fill() ? bytes : nullptr) {}
        const char& operator*() const { return bytes_->block_[bytes_->at_]; }
        Iterator& operator++()
        {
            if (++bytes_->at_ == bytes_->size_ && !bytes_->Fill())
                bytes_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        /** Every iterator at the end is equal; others are the same reading. */
        bool operator==(const Iterator& other) const { return bytes_ == other.bytes_; }

    private:
        FileBytes* bytes_ = nullptr;
    };

    Iterator begin() { return Iterator(this); }
    static Iterator end() { return Iterator(); }
    bool Bad() const { return in_.bad(); }

private:
    /** Whether a byte is there at at_, reading the next block when the last one is used up. */
    bool Fill()
    {
        if (at_ < size_)
            return true;
        at_ = 0;
        size_ = std::size_t(in_.read(block_, sizeof block_).gcount());
        return size_ > 0;
    }

    std::ifstream& in_;
    char block_[64 * 1024];
    std::size_t at_ = 0;
    std::size_t size_ = 0;
};

[[noreturn]] void FailTooLarge()
{
    Fail("library", "larger than " + std::to_string(kMaxLibraryBytes / (1024 * 1024)) + " MiB");
}

} // namespace

Library ParseLibrary(std::string_view text)
{
    if (text.size() > kMaxLibraryBytes)
        FailTooLarge();
    return Read(text.begin(), text.end(), text.size(), [text](std::size_t byte) {
        std::size_t i = 0;
        return PlaceOf(byte, [&] { return i < text.size() ? int(static_cast<unsigned char>(text[i++])) : -1; });
    });
}

Library LoadLibraryFile(const std::filesystem::path& path)
{
    const std::string name = path.string();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw LibraryError(name + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LibraryError(name + ": cannot open (" + std::strerror(errno) + ")");
    struct stat status {};
    const bool regular = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    std::string text;
    if (!regular) {
        // A pipe or device: its length is known only once it is read, so it is read whole first.
        char chunk[64 * 1024];
        while (text.size() <= kMaxLibraryBytes && in.read(chunk, sizeof chunk).gcount() > 0)
            text.append(chunk, std::size_t(in.gcount()));
        if (in.bad())
            throw LibraryError(name + ": cannot read");
    }
    try {
        if (!regular)
            return ParseLibrary(text);
        if (std::uintmax_t(status.st_size) > kMaxLibraryBytes)
            FailTooLarge();
        // A regular file is read as it is parsed, never held whole.
        const auto bytes = std::make_unique<FileBytes>(in);
        return Read(bytes->begin(), FileBytes::end(), std::size_t(status.st_size), [&](std::size_t byte) {
            if (bytes->Bad())
                throw LibraryError("cannot read");
            std::ifstream again(path, std::ios::binary);
            FileBytes reread(again);
            auto at = reread.begin();
            return PlaceOf(byte, [&] {
                if (at == FileBytes::end())
                    return -1;
                const int c = static_cast<unsigned char>(*at);
                ++at;
                return c;
            });
        });
    } catch (const LibraryError& error) {
        throw LibraryError(name + ": " + error.what());
    }
}

} // namespace player
