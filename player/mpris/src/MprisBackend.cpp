/*
 * Carries playback, playlist and volume commands over the session bus to one media player and
 * turns its replies into results. A command first runs Begin, which sets the deadline, connects if
 * needed, handles queued name changes and picks the player; the methods that follow address the
 * connection that choice left in owner_. Replies are parsed into plain structs, from which tracks
 * and playlists are built. Commands that change playback are followed by a bounded wait, so that
 * the next read shows their effect. Mute is kept here, as a remembered volume and the player it
 * belongs to.
 */
#include <player/MprisBackend.h>

#include <player/MprisNames.h>
#include <player/SdBus.h>

#include <utf/Codec.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#include <utility>

namespace player {

namespace {

using Clock = std::chrono::steady_clock;

using mpris::kObjectPath;
using mpris::kPlayerInterface;
using mpris::kPlaylistsInterface;
using mpris::kTrackListInterface;
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// Serves as destination and as interface in BusCall, and as the sender a name signal must have in
// OnNameOwnerChanged.
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
/** Only the bus itself sends this, and only about players' names. */
constexpr const char* kPlayersMatch = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                      "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                                      "arg0namespace='org.mpris.MediaPlayer2'";

/** PlaylistId numbers: "Library" (no name); one of the player's playlists, named by its object path. */
constexpr std::uint32_t kLibrary = 0;
constexpr std::uint32_t kPlayerPlaylist = 1;

/** The most a command waits for the player to carry it out. */
constexpr int kSettleMs = 500;

// Takes position 0, which is why Listed numbers the player's own playlists from 1.
PlaylistInfo LibraryInfo() { return {PlaylistId{kLibrary, {}}, utf::ToUtf16(kMprisLibraryName), 0}; }

// Both parts must fit: number 0 with a name is not "Library", and Resolve then refuses it as an
// invalid argument.
bool IsLibrary(const PlaylistId& id) { return id.number == kLibrary && id.name.empty(); }

// sd-bus returns failures as negative errno values, so the sign is turned before strerror sees it.
std::string Words(int negativeErrno) { return std::strerror(-negativeErrno); }

/** The connection serial of a unique name (":1.42" is 42): later connections have larger ones. */
std::uint64_t SerialOf(const std::string& unique)
{
    // In ":1.42" the dot is at index 2, so reading starts at 3. Without a dot the loop does not
    // run and the serial is 0.
    const auto dot = unique.find('.');
    std::uint64_t serial = 0;
    for (std::size_t i = dot == std::string::npos ? unique.size() : dot + 1; i < unique.size(); ++i) {
        if (unique[i] < '0' || unique[i] > '9')
            return 0;
        // Builds the number digit by digit: 0, then 4, then 42. Compared as numbers, 42 comes
        // before 107; as text it would come after.
        serial = serial * 10 + std::uint64_t(unique[i] - '0');
    }
    return serial;
}

/** A track as Metadata describes it. */
struct Metadata {
    // An object path. CurrentTrack looks it up among the TrackList's ids to find the entry number,
    // and ReadLibrary matches descriptions to entries by it.
    std::string trackId;
    std::string title;
    std::string album;
    std::string artist;
    std::string url;
    // Microseconds, as MPRIS gives lengths; stays 0 when the player names none.
    std::int64_t lengthUs = 0;

    /** No track: nothing said of it, or MPRIS's own id for none. */
    bool Empty() const
    {
        // The missing id alone is not enough: a player that gives a title or a URL without a
        // usable id still has a track.
        return (trackId.empty() || trackId == "/org/mpris/MediaPlayer2/TrackList/NoTrack") && title.empty() &&
               url.empty();
    }
};

/** Reads a text value of type `type` ("s", "o", or "as", joined with ", "); skips any other. */
int ReadText(sd_bus_message* m, const char* type, std::string& out)
{
    if (std::strcmp(type, "s") == 0 || std::strcmp(type, "o") == 0) {
        // sd-bus hands out a pointer into the message, so the text is copied into `out` while the
        // message is still held.
        const char* text = nullptr;
        const int r = sd_bus_message_read_basic(m, type[0], &text);
        if (r >= 0 && text)
            out = text;
        return r;
    }
    if (std::strcmp(type, "as") == 0) {
        int r = sd_bus_message_enter_container(m, 'a', "s");
        if (r < 0)
            return r;
        // `out` is emptied first, so a key that comes twice replaces the earlier text instead of
        // adding to it. Two artists "A" and "B" become "A, B"; the read gives 0 at the end of the
        // array.
        const char* text = nullptr;
        out.clear();
        while ((r = sd_bus_message_read_basic(m, 's', &text)) > 0)
            out += (out.empty() ? "" : ", ") + std::string(text);
        return r < 0 ? r : sd_bus_message_exit_container(m);
    }
    // The value is consumed even though it is not wanted: ReadMetadata could not leave the variant
    // with something unread in it. `out` keeps what it had.
    return sd_bus_message_skip(m, type);
}

/** Reads a number of any of D-Bus's integer types, or a double; skips any other type. */
int ReadNumber(sd_bus_message* m, const char* type, std::int64_t& out)
{
    // sd_bus_message_read_basic writes as many bytes as the D-Bus type has, so one storage fits
    // all five and the type letter tells which member to read afterwards.
    union {
        std::int64_t x;
        std::uint64_t t;
        std::int32_t i;
        std::uint32_t u;
        double d;
    } value{};
    // The length is checked as well as the letter: "xs" begins with a number's letter but is no
    // single number.
    if (std::strlen(type) != 1 || !std::strchr("xtiud", type[0]))
        return sd_bus_message_skip(m, type);
    const int r = sd_bus_message_read_basic(m, type[0], &value);
    if (r < 0)
        return r;
    switch (type[0]) {
    case 'x': out = value.x; break;
    // An unsigned value above the signed maximum is capped, as a plain conversion would make it
    // negative.
    case 't': out = std::int64_t(std::min<std::uint64_t>(value.t, std::numeric_limits<std::int64_t>::max())); break;
    case 'i': out = value.i; break;
    case 'u': out = value.u; break;
    // Converting a double outside the integer's range is undefined, so it is held to 9.0e18, just
    // inside the limit of about 9.22e18; infinity and NaN become 0.
    default: out = std::isfinite(value.d) ? std::int64_t(std::clamp(value.d, -9.0e18, 9.0e18)) : 0; break;
    }
    return r;
}

/** Reads one a{sv} of track metadata at the message's position. */
int ReadMetadata(sd_bus_message* m, Metadata& meta)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    // Entering gives 1 for a further entry and 0 at the end of the array, so the loop ends with r
    // telling a clean end (0) from a failure (negative).
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        // The order is fixed by the wire format: the key, then a look at the variant's content
        // type, then the step into it. The peek comes before entering because sd-bus wants the
        // content type named there. If nothing failed but no content type was given, the message
        // is reported as bad.
        if ((r = sd_bus_message_read_basic(m, 's', &key)) < 0 ||
            (r = sd_bus_message_peek_type(m, &type, &contents)) < 0 || !contents ||
            (r = sd_bus_message_enter_container(m, 'v', contents)) < 0)
            return r < 0 ? r : -EBADMSG;
        // Keys are matched exactly. Each branch below consumes the value, wanted or not, so that
        // the containers can be left.
        const std::string name = key;
        if (name == "mpris:trackid")
            r = ReadText(m, contents, meta.trackId);
        else if (name == "xesam:title")
            r = ReadText(m, contents, meta.title);
        else if (name == "xesam:album")
            r = ReadText(m, contents, meta.album);
        else if (name == "xesam:artist")
            r = ReadText(m, contents, meta.artist);
        else if (name == "xesam:url")
            r = ReadText(m, contents, meta.url);
        else if (name == "mpris:length")
            r = ReadNumber(m, contents, meta.lengthUs);
        else
            r = sd_bus_message_skip(m, contents);
        // Two containers are left, first the variant and then the dictionary entry; the next pass
        // would otherwise start inside this one.
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 || (r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

/** The track Metadata describes; untitled, the file's name without folder and extension. */
Track TrackOf(const Metadata& meta)
{
    std::string name = meta.title;
    if (name.empty()) {
        // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole URL is taken. A
        // dot in first place is kept, so that ".hidden" does not become an empty name.
        name = meta.url.substr(meta.url.find_last_of('/') + 1);
        if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
            name.erase(dot);
    }
    // The clamp turns a negative length into 0 and keeps a very long one within 32 bits.
    // 215,000,000 microseconds become 215,000 ms, and at 16 bytes per millisecond 3,440,000 bytes.
    const std::int64_t ms = std::clamp<std::int64_t>(meta.lengthUs / 1000, 0, 0x7FFFFFFF);
    // Players tell no file sizes: a track counts as 128 kbit/s of its length, at least 1 byte (0 means missing).
    const std::int64_t bytes = std::clamp<std::int64_t>(ms * 16, 1, 0x7FFFFFFF);
    return {utf::ToUtf16(name), utf::ToUtf16(meta.album), utf::ToUtf16(meta.artist), std::int32_t(bytes),
            std::int32_t(ms)};
}

/** Whether the player answered that it has no such interface, property or method. */
bool Lacks(const bus::Error& error)
{
    // InvalidArgs is in the list because a property read with an unknown interface or property
    // name can be answered with it. Callers use the result to fall back, for instance from the
    // TrackList to the current track, instead of failing.
    for (const char* name : {SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_PROPERTY, SD_BUS_ERROR_UNKNOWN_METHOD,
                             SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_INVALID_ARGS, SD_BUS_ERROR_NOT_SUPPORTED})
        if (error.Is(name))
            return true;
    return false;
}

// What is known of one bus name. When the name gets a new owner the whole entry is replaced, so a
// process id or playing state of the former owner does not linger.
struct PlayerEntry {
    /** The unique name that owns it now. */
    std::string owner;
    /** When it was last seen: appeared, or started playing (larger is later). */
    std::uint64_t seen = 0;
    /** The owner's process, once asked. */
    std::optional<pid_t> pid;
    // The state Choose found when it last compared players; the change from false to true is what
    // counts as having started.
    bool wasPlaying = false;
};

/** One of the player's own playlists. */
struct OwnPlaylist {
    // An object path; it becomes the name in PlaylistId and the argument of ActivatePlaylist.
    std::string path;
    std::string name;

    /**
     * The player's own library (another jukebox lists its "Library"): the
     * name is taken by the stand-in for the player's tracks, so this one is
     * not listed again beside it, and it is what starting "Library" starts.
     */
    bool IsLibrary() const { return name == kMprisLibraryName; }
};

/** The playlists listed after "Library": the player's own but its library, at their places in the listing. */
std::vector<PlaylistInfo> Listed(const std::vector<OwnPlaylist>& own)
{
    // The position comes from the count listed so far, so skipping the player's library leaves no
    // gap: own playlists "A", "Library", "B" give "A" 1 and "B" 2.
    std::vector<PlaylistInfo> listed;
    for (const OwnPlaylist& playlist : own)
        if (!playlist.IsLibrary())
            listed.push_back({{kPlayerPlaylist, playlist.path}, utf::ToUtf16(playlist.name), listed.size() + 1});
    return listed;
}

/** What "Library" holds: the TrackList where the player offers one, else the current track alone. */
struct Library {
    // False also when the player has a TrackList that is empty; `tracks` then holds the current
    // track or nothing.
    bool trackList = false;
    /** The TrackList's track ids, entry by entry; empty without one. */
    std::vector<std::string> ids;
    // With a TrackList this has the same length and order as `ids`, so an entry number can be used
    // in both.
    TrackList tracks;
};

} // namespace

// "vlc" matches "vlc" and "vlc.instance7" but not "vlcplayer": after the name the bus name must
// end or go on with a dot. What follows the dot is not looked at. An empty name matches nothing.
bool MprisNameMatches(const std::string& name, const std::string& busName)
{
    const std::string prefix = kMprisPrefix;
    if (name.empty() || busName.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string player = busName.substr(prefix.size());
    return player == name || (player.size() > name.size() && player.compare(0, name.size(), name) == 0 &&
                              player[name.size()] == '.');
}

// " vlc,, mpv " gives "vlc" and "mpv": blanks and tabs around a name are cut off, those inside it
// are kept.
std::vector<std::string> SplitPlayerNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // Equality is let in so that an empty last piece also gets its turn; after the last piece
    // start is size + 1, which ends the loop.
    while (start <= list.size()) {
        // Without a further comma find gives npos, which the minimum turns into the end of the
        // list.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string name = list.substr(start, comma - start);
        // For a piece of blanks alone both searches give npos: the first erase then empties the
        // name, and the second, at npos + 1 = 0, has nothing left to take.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (!name.empty())
            names.push_back(std::move(name));
        start = comma + 1;
    }
    return names;
}

// The state and the D-Bus work behind the public class. Begin must have succeeded before the
// methods that talk to the player are used, as they rely on its deadline, connection and choice.
// The object's address is registered with the bus in Connect, so it must stay where it is while
// connected.
class MprisBackend::Impl {
public:
    // Does not touch the bus: the first Begin connects, so a missing bus shows as a failed call
    // and not as a failed construction.
    Impl(MprisSettings settings, std::function<void(const std::string&)> report)
        : settings_(std::move(settings)), report_(std::move(report))
    {
    }

    /** Starts one backend call: its deadline, the bus, the players it announced, the choice. */
    Result<void> Begin()
    {
        // Set before anything else, so that connecting, listing and choosing use up the same time
        // as the command itself.
        deadline_ = Clock::now() + settings_.callTimeout;
        // A connection that broke is made again at once: the bus may have been restarted.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A second attempt is for a connection that turns out broken in Drain, which drops it
            // so that Connect opens a new one. A failure to connect is not retried within the
            // call.
            if (!Connect())
                return Fail(Failure::Refused, fault_);
            if (Drain())
                break;
            if (attempt == 1)
                return Fail(Failure::Refused, fault_);
        }
        Result<std::string> chosen = Choose();
        if (!chosen) {
            // Clears the name Choose may have left while comparing players, and the reported one
            // too, so that the same player is announced again when it comes back.
            Chose({});
            SetFault(chosen.error().reason);
            return chosen.error();
        }
        // Emptied directly, because SetFault would report an empty line, and before Chose, so that
        // its report finds Fault() empty already.
        fault_.clear();
        Chose(*chosen);
        return {};
    }

    // Calls to the chosen player, each bounded by what is left of the deadline.

    Result<bus::Message> NewCall(const char* interface, const char* member)
    {
        // The connection broke earlier in this call: not another one made behind its back.
        if (!bus_)
            return Fail(Failure::Refused, fault_.empty() ? std::string("lost the session bus") : fault_);
        bus::Message call;
        // Addressed to the owner's unique name and not to the well-known one, so that a whole
        // command goes to the same connection even if the name changes hands meanwhile.
        const int r = sd_bus_message_new_method_call(bus_.get(), bus::Out(call), owner_.c_str(), kObjectPath, interface,
                                                     member);
        if (r < 0)
            return Fail(Failure::Refused, "cannot make a D-Bus call: " + Words(r));
        return call;
    }

    /** Sends `call` and waits for its reply until the deadline; `lacking` is filled when the player lacks it. */
    Result<bus::Message> Send(const bus::Message& call, const std::string& what, bool* lacking = nullptr)
    {
        return SendTo(bus_, call, chosen_, what, lacking);
    }

    // Takes the connection as an argument because Connect uses it before bus_ is set. The time
    // allowed is what the earlier calls left: with 2000 ms in total and 1500 used, this one gets
    // 500. `lacking` is written only when sd_bus_call fails, so callers set it to false
    // beforehand.
    Result<bus::Message> SendTo(const bus::Bus& connection, const bus::Message& call, const std::string& who,
                                  const std::string& what, bool* lacking = nullptr)
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
        // Must be caught here: sd_bus_call takes a timeout of 0 as its default timeout, not as no
        // time at all.
        if (left.count() <= 0)
            return Fail(Failure::Refused, who + ": no time left for " + what + " (" +
                                              std::to_string(settings_.callTimeout.count()) + " ms per call)");
        bus::Error error;
        bus::Message reply;
        const auto usec = std::uint64_t(left.count());
        const int r = sd_bus_call(connection.get(), call.get(), usec, error.get(), bus::Out(reply));
        if (r >= 0)
            return reply;
        // Filled before the failure is sorted, so the caller gets it whichever of the messages
        // below is chosen.
        if (lacking)
            *lacking = Lacks(error);
        // Running out of time can show as sd-bus's own result or as an error reply with a name of
        // its own; both get the same wording.
        if (r == -ETIMEDOUT || error.Is(SD_BUS_ERROR_NO_REPLY) || error.Is(SD_BUS_ERROR_TIMEOUT))
            return Fail(Failure::Refused, who + " did not answer " + what + " within " +
                                              std::to_string(settings_.callTimeout.count()) + " ms");
        if (error.Is(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.Is(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
            return Fail(Failure::Refused, who + " left the bus");
        if (!error.IsSet()) {
            // The connection itself failed: made again on the next call.
            Drop();
            return Fail(Failure::Refused, "lost the session bus: " + Words(r));
        }
        return Fail(Failure::Refused, who + " refused " + what + ": " + error.Name() + ": " + error.Text(error.Name()));
    }

    /** Reads property `name`; the reply is left inside its variant, whose type is `type`. */
    Result<bus::Message> Get(const char* interface, const char* name, std::string& type, bool* lacking = nullptr)
    {
        // A Get of org.freedesktop.DBus.Properties answers with a single variant. It is entered
        // here, so the caller can check `type` and read the value straight away.
        Result<bus::Message> call = NewCall(kPropertiesInterface, "Get");
        if (!call)
            return call.error();
        if (const int r = sd_bus_message_append(call->get(), "ss", interface, name); r < 0)
            return Fail(Failure::Refused, "cannot make a D-Bus call: " + Words(r));
        bool lacks = false;
        // Gives messages such as "NAME did not answer its Volume within 2000 ms".
        Result<bus::Message> reply = Send(*call, std::string("its ") + name, &lacks);
        if (lacking)
            *lacking = lacks;
        // A lacking property is worded as such and keeps the player's own answer in brackets;
        // other failures pass unchanged.
        if (!reply)
            return lacks ? Fail(Failure::Refused, chosen_ + " has no " + name + " (" + reply.error().reason + ")")
                         : reply.error();
        char kind = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(reply->get(), &kind, &contents) < 0 || kind != 'v' || !contents ||
            sd_bus_message_enter_container(reply->get(), 'v', contents) < 0)
            return Malformed(name);
        // Copied out, as `contents` points into memory that belongs to the reply.
        type = contents;
        return reply;
    }

    // Returns an Error and not a Result, so that functions with different result types can return
    // it directly.
    Error Malformed(const char* name) const
    {
        return Fail(Failure::Refused, chosen_ + " answered " + name + " in a form MPRIS does not give it");
    }

    /** A property of a fixed-size type (`kind` "b", "u", "d"). */
    template <class T>
    Result<T> GetBasic(const char* interface, const char* name, char kind, bool* lacking = nullptr)
    {
        // T must have the size sd-bus writes for `kind`: int for "b", a 32-bit unsigned for "u",
        // double for "d". A property of another type is refused, not converted.
        std::string type;
        Result<bus::Message> reply = Get(interface, name, type, lacking);
        if (!reply)
            return reply.error();
        T value{};
        if (type != std::string(1, kind) || sd_bus_message_read_basic(reply->get(), kind, &value) < 0)
            return Malformed(name);
        return value;
    }

    Result<bool> GetBool(const char* interface, const char* name)
    {
        // sd-bus writes a D-Bus boolean as an int, so it is read into one; a C++ bool would be too
        // small for it.
        Result<int> value = GetBasic<int>(interface, name, 'b');
        if (!value)
            return value.error();
        return *value != 0;
    }

    Result<std::string> GetString(const char* interface, const char* name)
    {
        std::string type;
        Result<bus::Message> reply = Get(interface, name, type);
        if (!reply)
            return reply.error();
        // The text lives in the reply: copied while it is held.
        const char* text = nullptr;
        if (type != "s" || sd_bus_message_read_basic(reply->get(), 's', &text) < 0 || !text)
            return Malformed(name);
        return std::string(text);
    }

    // ReadText and ReadNumber copy the values out, so the result does not depend on the reply
    // after this returns.
    Result<Metadata> GetMetadata()
    {
        std::string type;
        Result<bus::Message> reply = Get(kPlayerInterface, "Metadata", type);
        if (!reply)
            return reply.error();
        Metadata meta;
        if (type != "a{sv}" || ReadMetadata(reply->get(), meta) < 0)
            return Malformed("Metadata");
        return meta;
    }

    /** Sets property `name` to `value`, of D-Bus type `type` ("b", "s", "d"). */
    template <class T>
    Result<void> Set(const char* interface, const char* name, const char* type, T value)
    {
        // Costs one more round trip within the deadline, but gives a player that may not be
        // controlled a reason of its own.
        if (Result<void> control = Require("CanControl", "be controlled"); !control)
            return control;
        Result<bus::Message> call = NewCall(kPropertiesInterface, "Set");
        if (!call)
            return call.error();
        // The "v" takes two arguments, the content type and then the value. They pass through a
        // variadic call, so T must be what sd-bus expects for `type`: int for "b", double for "d",
        // const char* for "s".
        if (const int r = sd_bus_message_append(call->get(), "ssv", interface, name, type, value); r < 0)
            return Fail(Failure::Refused, "cannot make a D-Bus call: " + Words(r));
        bool lacking = false;
        Result<bus::Message> reply = Send(*call, std::string("to set ") + name, &lacking);
        if (!reply)
            return lacking ? Fail(Failure::Refused, chosen_ + " has no " + name + " (" + reply.error().reason + ")")
                           : reply.error();
        return {};
    }

    /** Calls method `member` of the Player interface, with an object path when `path` is set. */
    Result<void> Invoke(const char* interface, const char* member, const std::string* path = nullptr)
    {
        Result<bus::Message> call = NewCall(interface, member);
        if (!call)
            return call.error();
        // The path may come from a caller's PlaylistId. sd-bus refuses text that is not an object
        // path, which makes it an invalid argument and not a refusal by the player.
        if (path)
            if (const int r = sd_bus_message_append(call->get(), "o", path->c_str()); r < 0)
                return Fail(Failure::InvalidArgument, "not an object path: " + *path);
        Result<bus::Message> reply = Send(*call, member);
        if (!reply)
            return reply.error();
        return {};
    }

    /** Fails unless the player's `can` (CanPlay, CanGoNext, ...) is true. */
    Result<void> Require(const char* can, const char* what)
    {
        // A player that lacks the property fails here too, with Get's reason, as its absence is
        // not taken for a yes.
        Result<bool> able = GetBool(kPlayerInterface, can);
        if (!able)
            return able.error();
        if (!*able)
            return Fail(Failure::Refused, chosen_ + " cannot " + what + " now (" + can + " is false)");
        return {};
    }

    // Accepts exactly the three words MPRIS defines, case included; another word is an error and
    // not a guess at Stopped.
    Result<PlayerState> State()
    {
        Result<std::string> status = GetString(kPlayerInterface, "PlaybackStatus");
        if (!status)
            return status.error();
        if (*status == "Playing")
            return PlayerState::Playing;
        if (*status == "Paused")
            return PlayerState::Paused;
        if (*status == "Stopped")
            return PlayerState::Stopped;
        return Fail(Failure::Refused, chosen_ + " has an unknown PlaybackStatus \"" + *status + "\"");
    }

    /** The volume as the player has it, 0 to 100. */
    Result<std::int32_t> PlayerVolume()
    {
        Result<double> volume = GetBasic<double>(kPlayerInterface, "Volume", 'd');
        if (!volume)
            return volume.error();
        // NaN would pass through the clamp unchanged, and lround has no defined result for it.
        if (!std::isfinite(*volume))
            return Malformed("Volume");
        // Rounded and not cut off: 0.29 times 100 is a little under 29 in floating point, and
        // cutting would give 28 for a volume set as 29. Players that go above 1.0 are shown as
        // 100.
        return std::int32_t(std::lround(std::clamp(*volume, 0.0, 1.0) * 100.0));
    }

    /** Whether this player is muted by jukebox; ends the mute when someone else turned the volume up. */
    Result<bool> CheckMuted()
    {
        // The mute belongs to one player. While another is chosen the answer is false, but the
        // remembered volume stays for when the first is chosen again.
        if (!mutedVolume_ || mutedPlayer_ != chosen_)
            return false;
        Result<std::int32_t> volume = PlayerVolume();
        if (!volume)
            return volume.error();
        // Compared after rounding, so a trace such as 0.004 still counts as 0 and leaves the mute
        // in place.
        if (*volume > 0) {
            mutedVolume_.reset();
            mutedPlayer_.clear();
            return false;
        }
        return true;
    }

    /**
     * Players carry out a command after answering it (mpv loads the next file,
     * VLC starts its input): waits, a bounded while, until `done` holds, so
     * that what the caller reads next shows the command done. A player that
     * never gets there leaves it as it is; the command still succeeded.
     */
    void Settle(const std::function<bool()>& done)
    {
        // Two limits, whichever comes first. With a callTimeout of 2000 ms the wait stops 500 ms
        // before the deadline, so that the calls after it still have time, and it lasts no longer
        // than kSettleMs.
        const auto bound = std::min<Clock::time_point>(deadline_ - settings_.callTimeout / 4,
                                                       Clock::now() + std::chrono::milliseconds(kSettleMs));
        // `done` is asked at least once, even when the bound has already passed. It makes D-Bus
        // calls itself, and those are held by the deadline and not by this bound.
        while (!done() && Clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    /** The current track as Metadata tells it; empty when it cannot be read. */
    Metadata CurrentOrNothing()
    {
        // A failure becomes an empty description because MoveTo only compares tracks with it; the
        // command's own result must not depend on that reading.
        Result<Metadata> meta = GetMetadata();
        return meta ? *meta : Metadata();
    }

    /** Runs a command that moves to another track, then waits until the player shows that track, tags and all. */
    Result<void> MoveTo(const char* interface, const char* member, const std::string* path = nullptr)
    {
        // Read before the command is sent, or there would be nothing to tell the new track from
        // the old. If it cannot be read, a track that shows an id or a URL afterwards counts as
        // another.
        const Metadata before = CurrentOrNothing();
        if (Result<void> moved = Invoke(interface, member, path); !moved)
            return moved;
        // A command that lands on the same track again, or on a file whose title stays its name,
        // never fulfils this; the wait then runs to its bound and the move still succeeds.
        Settle([&] {
            const Metadata now = CurrentOrNothing();
            const bool other = now.trackId != before.trackId || now.url != before.url;
            // A file's tags come a moment after it is opened: until then players give its name as the title.
            const std::string file = now.url.substr(now.url.find_last_of('/') + 1);
            return other && !now.title.empty() && (now.url.empty() || now.title != file);
        });
        return {};
    }

    Result<void> PlayNow()
    {
        if (Result<void> able = Require("CanPlay", "play"); !able)
            return able;
        if (Result<void> played = Invoke(kPlayerInterface, "Play"); !played)
            return played;
        Settle([&] {
            Result<PlayerState> state = State();
            // A state that cannot be read ends the wait as well, as the Play command itself was
            // accepted.
            return !state || *state == PlayerState::Playing;
        });
        return {};
    }

    /** The TrackList's track ids; none when the player offers no TrackList. */
    Result<std::optional<std::vector<std::string>>> TrackIds()
    {
        // Three outcomes that callers tell apart: no value when the player lacks the interface, an
        // empty list when it lists nothing, and an error when the reading failed.
        std::string type;
        bool lacking = false;
        Result<bus::Message> reply = Get(kTrackListInterface, "Tracks", type, &lacking);
        if (!reply) {
            if (lacking)
                return std::optional<std::vector<std::string>>();
            return reply.error();
        }
        std::vector<std::string> ids;
        if (type != "ao" || sd_bus_message_enter_container(reply->get(), 'a', "o") < 0)
            return Malformed("Tracks");
        const char* id = nullptr;
        int r = 0;
        // The read gives 0 at the end of the array and a negative value for a broken one, so r is
        // checked after the loop.
        while ((r = sd_bus_message_read_basic(reply->get(), 'o', &id)) > 0)
            ids.emplace_back(id);
        if (r < 0)
            return Malformed("Tracks");
        return std::optional(std::move(ids));
    }

    // Builds the entries in two steps, the ids from Tracks and then their descriptions in a single
    // GetTracksMetadata call, so that a long list does not cost a round trip for each track.
    Result<Library> ReadLibrary()
    {
        Result<std::optional<std::vector<std::string>>> ids = TrackIds();
        if (!ids)
            return ids.error();
        Library library;
        // A TrackList that lists nothing while a track is current (Strawberry's) tells nothing: the track stands alone.
        if (!ids->has_value() || (*ids)->empty()) {
            Result<Metadata> current = GetMetadata();
            if (!current)
                return current.error();
            // A player without a current track gives an empty list and not one blank entry.
            library.tracks = current->Empty() ? TrackList() : TrackList({TrackOf(*current)});
            return library;
        }
        library.trackList = true;
        library.ids = std::move(**ids);
        Result<bus::Message> call = NewCall(kTrackListInterface, "GetTracksMetadata");
        if (!call)
            return call.error();
        // r carries the first failure through the loop, after which nothing more is appended; the
        // check behind the loop then catches it.
        int r = sd_bus_message_open_container(call->get(), 'a', "o");
        for (const std::string& id : library.ids)
            if (r >= 0)
                r = sd_bus_message_append_basic(call->get(), 'o', id.c_str());
        if (r < 0 || (r = sd_bus_message_close_container(call->get())) < 0)
            return Fail(Failure::Refused, chosen_ + " lists a track id that is not an object path");
        Result<bus::Message> reply = Send(*call, "GetTracksMetadata");
        if (!reply)
            return reply.error();
        // Matched by id: a player may leave out a track that went meanwhile.
        std::map<std::string, Metadata> byId;
        if (sd_bus_message_enter_container(reply->get(), 'a', "a{sv}") < 0)
            return Malformed("GetTracksMetadata");
        for (;;) {
            Metadata meta;
            // With false the question is about the container being read, the array, and not about
            // the whole message.
            r = sd_bus_message_at_end(reply->get(), false);
            if (r < 0)
                return Malformed("GetTracksMetadata");
            if (r > 0)
                break;
            if (ReadMetadata(reply->get(), meta) < 0)
                return Malformed("GetTracksMetadata");
            // emplace keeps the first description when two have the same id.
            byId.emplace(meta.trackId, std::move(meta));
        }
        std::vector<Track> tracks;
        tracks.reserve(library.ids.size());
        for (const std::string& id : library.ids) {
            const auto found = byId.find(id);
            // A track without a description keeps its place as a blank one. Leaving it out would
            // shift the entries behind it, and PlayListed would go to the wrong id.
            tracks.push_back(found != byId.end() ? TrackOf(found->second) : Track{});
        }
        library.tracks = TrackList(std::move(tracks));
        return library;
    }

    /** The player's own playlists, in its order; none when it offers no Playlists interface. */
    Result<std::optional<std::vector<OwnPlaylist>>> OwnPlaylists()
    {
        bool lacking = false;
        Result<std::uint32_t> count = GetBasic<std::uint32_t>(kPlaylistsInterface, "PlaylistCount", 'u', &lacking);
        if (!count) {
            if (lacking)
                return std::optional<std::vector<OwnPlaylist>>();
            return count.error();
        }
        std::vector<OwnPlaylist> playlists;
        // Nothing to list, so the two further calls are spared.
        if (*count == 0)
            return std::optional(std::move(playlists));
        // The player's own order where it has one ("User"), else the first it offers.
        std::string order = "Alphabetical";
        std::string type;
        // A failure here is not passed on: the order is a matter of taste, and "Alphabetical"
        // serves when the orderings cannot be read. Offered "Alphabetical" and "User" give "User";
        // "Played" alone gives "Played".
        Result<bus::Message> orderings = Get(kPlaylistsInterface, "Orderings", type);
        if (orderings && type == "as" && sd_bus_message_enter_container(orderings->get(), 'a', "s") >= 0) {
            std::vector<std::string> offered;
            const char* name = nullptr;
            while (sd_bus_message_read_basic(orderings->get(), 's', &name) > 0)
                offered.emplace_back(name);
            if (std::find(offered.begin(), offered.end(), "User") != offered.end())
                order = "User";
            else if (!offered.empty())
                order = offered.front();
        }
        Result<bus::Message> call = NewCall(kPlaylistsInterface, "GetPlaylists");
        if (!call)
            return call.error();
        // The arguments are the first index, the most to return, the ordering and whether to
        // reverse it: the whole list from the start, in forward order.
        if (const int r = sd_bus_message_append(call->get(), "uusb", 0u, *count, order.c_str(), 0); r < 0)
            return Fail(Failure::Refused, "cannot make a D-Bus call: " + Words(r));
        Result<bus::Message> reply = Send(*call, "GetPlaylists");
        if (!reply)
            return reply.error();
        if (sd_bus_message_enter_container(reply->get(), 'a', "(oss)") < 0)
            return Malformed("GetPlaylists");
        const char* path = nullptr;
        const char* name = nullptr;
        const char* icon = nullptr;
        int r = 0;
        // The icon is not used, but it belongs to the structure and has to be read along with it.
        while ((r = sd_bus_message_read(reply->get(), "(oss)", &path, &name, &icon)) > 0)
            playlists.push_back({path, name});
        if (r < 0)
            return Malformed("GetPlaylists");
        return std::optional(std::move(playlists));
    }

    /** The object path of the player's active playlist; empty when it has none (or no Playlists interface). */
    Result<std::string> ActivePlaylist()
    {
        // The property is a flag with a playlist structure behind it. An empty result covers both
        // a player without the interface and one with no playlist active, so callers need no third
        // case.
        std::string type;
        bool lacking = false;
        Result<bus::Message> reply = Get(kPlaylistsInterface, "ActivePlaylist", type, &lacking);
        if (!reply)
            return lacking ? Result<std::string>(std::string()) : Result<std::string>(reply.error());
        int valid = 0;
        const char* path = nullptr;
        const char* name = nullptr;
        const char* icon = nullptr;
        if (type != "(b(oss))" || sd_bus_message_read(reply->get(), "(b(oss))", &valid, &path, &name, &icon) < 0)
            return Malformed("ActivePlaylist");
        // With the flag false the structure is still sent, but its path means nothing and is
        // ignored.
        return std::string(valid ? path : "");
    }

    // On success there is a value in every case, since "Library" stands in when no playlist is
    // active; CurrentTrack relies on that.
    Result<std::optional<PlaylistInfo>> Current()
    {
        Result<std::optional<std::vector<OwnPlaylist>>> own = OwnPlaylists();
        if (!own)
            return own.error();
        if (own->has_value()) {
            Result<std::string> active = ActivePlaylist();
            if (!active)
                return active.error();
            if (!active->empty()) {
                // The player's own library playing is "Library": the TrackList is its tracks then.
                if (std::any_of((*own)->begin(), (*own)->end(),
                                [&](const OwnPlaylist& p) { return p.path == *active && p.IsLibrary(); }))
                    return std::optional(LibraryInfo());
                // Taken from the listing so that the position agrees with what Playlists gives.
                for (PlaylistInfo& listed : Listed(**own))
                    if (listed.id.name == *active)
                        return std::optional(std::move(listed));
                // An active playlist the player does not list is still named, by its path and
                // without a position.
                return std::optional(PlaylistInfo{{kPlayerPlaylist, *active}, utf::ToUtf16(*active), std::nullopt});
            }
        }
        return std::optional(LibraryInfo());
    }

    /** What `id` lists: "Library" and the active playlist the player's tracks; its other playlists nothing. */
    Result<std::optional<Library>> Resolve(const PlaylistId& id)
    {
        // No value means a playlist that exists but is not active, so its tracks are unknown. That
        // differs from an empty Library: Tracks shows it as an empty list, PlayEntry refuses it.
        if (IsLibrary(id)) {
            Result<Library> library = ReadLibrary();
            if (!library)
                return library.error();
            return std::optional(*std::move(library));
        }
        if (id.number != kPlayerPlaylist)
            return Fail(Failure::InvalidArgument, "not one of the player's playlists");
        Result<std::optional<std::vector<OwnPlaylist>>> own = OwnPlaylists();
        if (!own)
            return own.error();
        // Checked before the active playlist is compared, so that a deleted playlist is a failure
        // and not an inactive one.
        if (!own->has_value() || std::none_of((*own)->begin(), (*own)->end(),
                                              [&](const OwnPlaylist& p) { return p.path == id.name; }))
            return Fail(Failure::Refused, chosen_ + " no longer has the playlist " + id.name);
        Result<std::string> active = ActivePlaylist();
        if (!active)
            return active.error();
        // MPRIS shows tracks for what is playing now, not for a given playlist, so ReadLibrary
        // describes this one only while it is active.
        if (*active != id.name)
            return std::optional<Library>();
        Result<Library> library = ReadLibrary();
        if (!library)
            return library.error();
        return std::optional(*std::move(library));
    }

    Result<void> PlayListed(const Library& library, std::size_t entry)
    {
        // Also guards ids[entry] below, as with a TrackList both lists have the same length.
        if (entry >= library.tracks.size())
            return Fail(Failure::InvalidArgument, "no entry " + std::to_string(entry) + " in " +
                                                      std::to_string(library.tracks.size()));
        // Without a TrackList at most the current track is listed, so an entry that got this far
        // is 0 and needs no move.
        if (library.trackList) {
            if (Result<void> went = MoveTo(kTrackListInterface, "GoTo", &library.ids[entry]); !went)
                return went;
            // GoTo need not start a paused or stopped player, so the state is asked and Play is
            // sent only when needed.
            Result<PlayerState> state = State();
            if (!state)
                return state.error();
            if (*state == PlayerState::Playing)
                return {};
        }
        return PlayNow();
    }

    // What the backend keeps.

    MprisSettings settings_;
    // May be empty; it is checked before being called.
    std::function<void(const std::string&)> report_;
    // The player's bus name, for messages and for matching the mute. Choose overwrites it while it
    // compares players; Chose sets the final one.
    std::string chosen_;
    // The unique name calls are sent to; set together with the choice.
    std::string owner_;
    std::string fault_;
    // Has a value exactly while a mute is kept, and is set and cleared together with mutedPlayer_.
    // From 0 to 100, it is the volume to go back to.
    std::optional<std::int32_t> mutedVolume_;
    std::string mutedPlayer_;

private:
    // Works on local objects and moves them into the members once everything has succeeded, so a
    // failure halfway leaves no connection without a match or a player list.
    bool Connect()
    {
        if (bus_)
            return true;
        bus::Bus connection;
        if (const int r = sd_bus_open_user(bus::Out(connection)); r < 0) {
            SetFault(std::string("cannot reach the session bus: ") + Words(r));
            return false;
        }
        // Converted from milliseconds to microseconds, 2000 to 2,000,000. It holds for calls that
        // name no timeout of their own.
        sd_bus_set_method_call_timeout(connection.get(), std::uint64_t(settings_.callTimeout.count()) * 1000u);
        // Asked before the names are listed: the bus answers in order, so no change falls between.
        bus::Slot match;
        // `this` comes back as the handler's second argument. Signals that arrive while the
        // players are listed wait in the queue until Drain, by when players_ is filled, so they
        // change the new list and are not overwritten by it.
        if (const int r = sd_bus_add_match_async(connection.get(), bus::Out(match), kPlayersMatch,
                                                 &Impl::OnNameOwnerChanged, nullptr, this);
            r < 0) {
            SetFault(std::string("cannot follow the players on the session bus: ") + Words(r));
            return false;
        }
        std::map<std::string, PlayerEntry> players;
        if (Result<void> listed = ListPlayers(connection, players); !listed) {
            SetFault(listed.error().reason);
            return false;
        }
        bus_ = std::move(connection);
        match_ = std::move(match);
        players_ = std::move(players);
        return true;
    }

    /** A call of the bus's own method `member` into `call`; sd-bus's result. */
    static int BusCall(const bus::Bus& connection, const char* member, bus::Message& call)
    {
        return sd_bus_message_new_method_call(connection.get(), bus::Out(call), kBusName, kBusPath, kBusName, member);
    }

    /** The players on the bus now, the newest connection seen last. */
    Result<void> ListPlayers(const bus::Bus& connection, std::map<std::string, PlayerEntry>& players)
    {
        // Asks for the names and then for the owner of each player's name; these calls all count
        // against the command's deadline.
        bus::Message call;
        if (const int r = BusCall(connection, "ListNames", call); r < 0)
            return Fail(Failure::Refused, "cannot reach the session bus: " + Words(r));
        Result<bus::Message> reply = SendTo(connection, call, "the session bus", "ListNames");
        if (!reply)
            return Fail(Failure::Refused, "cannot reach the session bus: " + reply.error().reason);
        std::vector<std::string> names;
        if (sd_bus_message_enter_container(reply->get(), 'a', "s") < 0)
            return Fail(Failure::Refused, "the session bus answered ListNames in a form D-Bus does not give it");
        const char* name = nullptr;
        while (sd_bus_message_read_basic(reply->get(), 's', &name) > 0)
            if (std::strncmp(name, kMprisPrefix, std::strlen(kMprisPrefix)) == 0)
                names.emplace_back(name);
        std::vector<std::pair<std::string, std::string>> owned;
        for (const std::string& player : names) {
            bus::Message ask;
            if (BusCall(connection, "GetNameOwner", ask) < 0 ||
                sd_bus_message_append(ask.get(), "s", player.c_str()) < 0)
                continue;
            Result<bus::Message> owner = SendTo(connection, ask, "the session bus", "GetNameOwner");
            const char* unique = nullptr;
            // A player that left meanwhile is not listed.
            if (owner && sd_bus_message_read(owner->get(), "s", &unique) >= 0 && unique)
                owned.emplace_back(player, unique);
        }
        // Sorted by connection serial because the bus does not tell when a name appeared: the
        // newest connection stands in for the newest player.
        std::sort(owned.begin(), owned.end(),
                  [](const auto& a, const auto& b) { return SerialOf(a.second) < SerialOf(b.second); });
        // seen_ is raised for each, so the last in order gets the largest number. It is not reset
        // on a new connection, so numbers keep growing.
        for (auto& [player, unique] : owned)
            players[player] = PlayerEntry{std::move(unique), ++seen_, std::nullopt, false};
        return {};
    }

    // Static because sd-bus takes a plain function pointer. It runs inside sd_bus_process, which
    // Drain calls, and so not while a reply is awaited. Returning 0 lets sd-bus carry on with the
    // message as usual.
    static int OnNameOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*)
    {
        // The match names the bus as the sender; a signal from anyone else is not taken.
        const char* sender = sd_bus_message_get_sender(m);
        if (!sender || std::strcmp(sender, kBusName) != 0)
            return 0;
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        // The prefix ends with a dot: the match's namespace also lets through the bare
        // "org.mpris.MediaPlayer2", which names no player.
        if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 ||
            std::strncmp(name, kMprisPrefix, std::strlen(kMprisPrefix)) != 0)
            return 0;
        auto& impl = *static_cast<Impl*>(self);
        // An empty new owner means the name was given up. Otherwise the name is new or has moved,
        // and a fresh entry makes it the latest seen, with its process still to be asked.
        if (*after == '\0')
            impl.players_.erase(name);
        else
            impl.players_[name] = PlayerEntry{after, ++impl.seen_, std::nullopt, false};
        return 0;
    }

    /** Handles what the bus sent meanwhile; false (with the connection dropped) when it broke. */
    bool Drain()
    {
        for (;;) {
            // Handles at most one message per call, so it is repeated until it gives 0, nothing
            // left to do.
            const int r = sd_bus_process(bus_.get(), nullptr);
            if (r == 0)
                return true;
            if (r < 0) {
                // Dropped before the report, so that the next Connect opens a new connection
                // instead of keeping the broken one.
                Drop();
                SetFault("lost the session bus: " + Words(r));
                return false;
            }
        }
    }

    void Drop()
    {
        // The match is released before the connection it belongs to. The players go too: without
        // the connection their changes would be missed, and Connect lists them anew.
        match_.reset();
        bus_.reset();
        players_.clear();
    }

    /** The bus name of the player to use now, setting `owner_`. */
    Result<std::string> Choose()
    {
        // The names the settings give, the first one present winning; else every player.
        std::vector<std::map<std::string, PlayerEntry>::iterator> pool;
        // Goes through the names in map order, where "vlc" comes before "vlc.instance7" of the
        // same owner, so the plain name is the one kept.
        const auto add = [&](auto it) {
            // One player may own several names (VLC: vlc and vlc.instanceN): the first, shortest, stands for it.
            for (const auto& taken : pool)
                if (taken->second.owner == it->second.owner)
                    return;
            // Asked once and then kept in the entry. When the bus does not answer, the id stays
            // unset, which equals no process id, so the player is still let in and is asked about
            // again at the next choice.
            if (!it->second.pid) {
                bus::Message ask;
                std::uint32_t pid = 0;
                const char* const member = "GetConnectionUnixProcessID";
                const std::string& owner = it->second.owner;
                if (BusCall(bus_, member, ask) >= 0 && sd_bus_message_append(ask.get(), "s", owner.c_str()) >= 0)
                    if (Result<bus::Message> reply = SendTo(bus_, ask, "the session bus", member);
                        reply && sd_bus_message_read(reply->get(), "u", &pid) >= 0)
                        it->second.pid = pid_t(pid);
            }
            // This process's own publication is never its player: that would be a loop.
            if (it->second.pid == ::getpid())
                return;
            pool.push_back(it);
        };
        if (settings_.players.empty()) {
            for (auto it = players_.begin(); it != players_.end(); ++it)
                add(it);
        } else {
            for (const std::string& wanted : settings_.players) {
                for (auto it = players_.begin(); it != players_.end(); ++it)
                    if (MprisNameMatches(wanted, it->first))
                        add(it);
                // A name lower in the list is tried only when the ones before it matched nothing:
                // with "vlc" and "mpv" set and both running, mpv is not considered.
                if (!pool.empty())
                    break;
            }
        }
        if (pool.empty()) {
            if (settings_.players.empty())
                return Fail(Failure::Refused, "no MPRIS player on the session bus");
            // Builds the list for the message, each name in quotes: "vlc", "mpv".
            std::string names;
            for (const std::string& name : settings_.players)
                names += (names.empty() ? "\"" : ", \"") + name + "\"";
            return Fail(Failure::Refused, "no MPRIS player " + names + " on the session bus");
        }
        // With a single candidate no state is asked, which spares a round trip in the usual case.
        auto best = pool.front();
        if (pool.size() > 1) {
            // The one playing (the one that started last, when several do), else the one seen last.
            bool bestPlaying = false;
            for (const auto& it : pool) {
                // State() sends to owner_ and names chosen_ in its errors, so both point at the
                // candidate for the length of its question.
                owner_ = it->second.owner;
                chosen_ = it->first;
                Result<PlayerState> state = State();
                const bool playing = state && *state == PlayerState::Playing;
                // Starting to play counts as being seen, so of several playing at once the one
                // that began last wins. Going on playing does not raise the number again.
                if (playing && !it->second.wasPlaying)
                    it->second.seen = ++seen_;
                it->second.wasPlaying = playing;
            }
            for (const auto& it : pool) {
                const bool playing = it->second.wasPlaying;
                // Playing beats everything else, and `seen` decides between equals: a paused
                // player seen at 9 loses to a playing one seen at 4. The first candidate, if
                // playing, wins its own comparison and so sets bestPlaying.
                if ((playing && !bestPlaying) || (playing == bestPlaying && it->second.seen > best->second.seen)) {
                    best = it;
                    bestPlaying = playing;
                }
            }
        }
        // Replaces what the comparison left there, which is the last candidate asked and not
        // necessarily the best.
        owner_ = best->second.owner;
        return best->first;
    }

    void SetFault(const std::string& fault)
    {
        // A fault that lasts is found again at each call; comparing with the kept one reports it
        // once and again only when its text changes.
        if (fault == fault_)
            return;
        // Stored before the report, so that a receiver that asks Fault() gets the new one.
        fault_ = fault;
        if (report_)
            report_(fault_);
    }

    void Chose(const std::string& player)
    {
        // Set even when the choice is the same as before, because Choose may have left another
        // candidate's name here.
        chosen_ = player;
        if (player == reported_)
            return;
        reported_ = player;
        // Losing the player is not reported here, as Begin reports the fault for it.
        if (!player.empty() && report_)
            report_("controls the MPRIS player " + player);
    }

    bus::Bus bus_;
    // Declared after bus_ so that it is destroyed first, the same order as in Drop.
    bus::Slot match_;
    /** The players on the bus, by bus name. */
    std::map<std::string, PlayerEntry> players_;
    // A counter and not a time: only the order of its values matters.
    std::uint64_t seen_ = 0;
    // The end of the running call's time, set by Begin and read by SendTo and Settle.
    Clock::time_point deadline_;
    /** The choice last reported. */
    std::string reported_;
};

MprisBackend::MprisBackend(MprisSettings settings, std::function<void(const std::string&)> report)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(report)))
{
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that class.
MprisBackend::~MprisBackend() = default;

const std::string& MprisBackend::ChosenPlayer() const { return impl_->chosen_; }
const std::string& MprisBackend::Fault() const { return impl_->fault_; }

// A fixed name that needs no bus, so it works without a player.
std::u16string MprisBackend::SourceName() { return utf::ToUtf16(kMprisLibraryName); }

Result<std::vector<PlaylistInfo>> MprisBackend::Playlists()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    Result<std::optional<std::vector<OwnPlaylist>>> own = impl_->OwnPlaylists();
    if (!own)
        return own.error();
    // "Library" is listed even when the player offers no playlists of its own.
    std::vector<PlaylistInfo> playlists{LibraryInfo()};
    if (own->has_value())
        for (PlaylistInfo& playlist : Listed(**own))
            playlists.push_back(std::move(playlist));
    return playlists;
}

Result<TrackList> MprisBackend::Tracks(const PlaylistId& playlist)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    Result<std::optional<Library>> listed = impl_->Resolve(playlist);
    if (!listed)
        return listed.error();
    // An inactive playlist gives an empty list, not an error, so that it can still be shown.
    return listed->has_value() ? (*listed)->tracks : TrackList();
}

Result<void> MprisBackend::PlayFirstTrack(const PlaylistId& playlist)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    if (!IsLibrary(playlist)) {
        if (playlist.number != kPlayerPlaylist)
            return Fail(Failure::InvalidArgument, "not one of the player's playlists");
        // The id's name is the object path. The player is not asked first whether it still has the
        // playlist: its own refusal is passed on.
        return impl_->MoveTo(kPlaylistsInterface, "ActivatePlaylist", &playlist.name);
    }
    // A player with a library of its own (another jukebox) starts it.
    Result<std::optional<std::vector<OwnPlaylist>>> own = impl_->OwnPlaylists();
    if (!own)
        return own.error();
    if (own->has_value())
        for (const OwnPlaylist& mine : **own)
            if (mine.IsLibrary())
                return impl_->MoveTo(kPlaylistsInterface, "ActivatePlaylist", &mine.path);
    Result<Library> library = impl_->ReadLibrary();
    if (!library)
        return library.error();
    // Goes to the first entry even when another track is current. Without a TrackList there is
    // nowhere to go, so the current track is simply played.
    if (library->trackList && !library->ids.empty())
        return impl_->PlayListed(*library, 0);
    return impl_->PlayNow();
}

Result<void> MprisBackend::PlayEntry(const PlaylistId& playlist, std::size_t entry)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    Result<std::optional<Library>> listed = impl_->Resolve(playlist);
    if (!listed)
        return listed.error();
    // Unlike Tracks, this has to fail: without a list there is no entry to go to.
    if (!listed->has_value())
        return Fail(Failure::InvalidArgument, "the player lists no tracks of a playlist that is not active");
    return impl_->PlayListed(**listed, entry);
}

Result<bool> MprisBackend::Shuffle(const PlaylistId&)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    return impl_->GetBool(kPlayerInterface, "Shuffle");
}

Result<void> MprisBackend::SetShuffle(const PlaylistId&, bool shuffle)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    // Passed as int, the type sd-bus takes for a D-Bus boolean.
    return impl_->Set(kPlayerInterface, "Shuffle", "b", int(shuffle));
}

Result<RepeatMode> MprisBackend::Repeat(const PlaylistId&)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    Result<std::string> loop = impl_->GetString(kPlayerInterface, "LoopStatus");
    if (!loop)
        return loop.error();
    if (*loop == "None")
        return RepeatMode::Off;
    if (*loop == "Track")
        return RepeatMode::One;
    if (*loop == "Playlist")
        return RepeatMode::All;
    return Fail(Failure::Refused, impl_->chosen_ + " has an unknown LoopStatus \"" + *loop + "\"");
}

Result<void> MprisBackend::SetRepeat(const PlaylistId&, RepeatMode mode)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    // A mode other than One and All is sent as "None", the counterpart of Off in Repeat.
    const char* loop = mode == RepeatMode::One ? "Track" : mode == RepeatMode::All ? "Playlist" : "None";
    return impl_->Set(kPlayerInterface, "LoopStatus", "s", loop);
}

Result<void> MprisBackend::Play()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    return impl_->PlayNow();
}

Result<void> MprisBackend::Pause()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    Result<PlayerState> state = impl_->State();
    if (!state)
        return state.error();
    // Comes before the CanPause check, so that pausing a stopped player succeeds even when it says
    // it cannot pause.
    if (*state != PlayerState::Playing)
        return {};
    if (Result<void> able = impl_->Require("CanPause", "pause"); !able)
        return able;
    if (Result<void> paused = impl_->Invoke(kPlayerInterface, "Pause"); !paused)
        return paused;
    // Waits until the player no longer shows Playing, so that a State right after the command does
    // not show the old one. A state that cannot be read ends the wait too.
    impl_->Settle([&] {
        Result<PlayerState> now = impl_->State();
        return !now || *now != PlayerState::Playing;
    });
    return {};
}

Result<void> MprisBackend::NextTrack()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    // Asked first because MPRIS lets a player ignore Next without an error when it cannot go on;
    // the caller would take that for success.
    if (Result<void> able = impl_->Require("CanGoNext", "go to the next track"); !able)
        return able;
    return impl_->MoveTo(kPlayerInterface, "Next");
}

Result<void> MprisBackend::PreviousTrack()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    if (Result<void> able = impl_->Require("CanGoPrevious", "go to the previous track"); !able)
        return able;
    return impl_->MoveTo(kPlayerInterface, "Previous");
}

Result<PlayerState> MprisBackend::State()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    return impl_->State();
}

Result<std::int32_t> MprisBackend::Volume()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    Result<bool> muted = impl_->CheckMuted();
    if (!muted)
        return muted.error();
    // While muted the player itself stands at 0, so the volume shown is the one unmuting will
    // bring back.
    if (*muted)
        return *impl_->mutedVolume_;
    return impl_->PlayerVolume();
}

Result<void> MprisBackend::SetVolume(std::int32_t volume)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    // Values outside the range are moved to its ends, 130 to 100 and -5 to 0, instead of being
    // refused.
    volume = std::clamp(volume, 0, 100);
    Result<bool> muted = impl_->CheckMuted();
    if (!muted)
        return muted.error();
    // While muted, the volume asked for is the one the unmute restores.
    if (*muted) {
        impl_->mutedVolume_ = volume;
        return {};
    }
    return impl_->Set(kPlayerInterface, "Volume", "d", double(volume) / 100.0);
}

Result<bool> MprisBackend::Muted()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    return impl_->CheckMuted();
}

Result<void> MprisBackend::SetMuted(bool mute)
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun;
    Result<bool> muted = impl_->CheckMuted();
    if (!muted)
        return muted.error();
    // Keeps a second mute from remembering the 0 the first one set, which would lose the real
    // volume.
    if (*muted == mute)
        return {};
    if (mute) {
        Result<std::int32_t> volume = impl_->PlayerVolume();
        if (!volume)
            return volume.error();
        if (Result<void> silenced = impl_->Set(kPlayerInterface, "Volume", "d", 0.0); !silenced)
            return silenced;
        // Remembered after the player accepted 0, so a refused change leaves no mute behind.
        // Muting at volume 0 remembers 0.
        impl_->mutedVolume_ = *volume;
        impl_->mutedPlayer_ = impl_->chosen_;
        return {};
    }
    // The remembered volume is there for certain: `muted` differs from the wanted false, so
    // CheckMuted has just found it.
    if (Result<void> restored = impl_->Set(kPlayerInterface, "Volume", "d", double(*impl_->mutedVolume_) / 100.0);
        !restored)
        return restored;
    // Forgotten only after the player took the volume back, so that a failed unmute can be tried
    // again.
    impl_->mutedVolume_.reset();
    impl_->mutedPlayer_.clear();
    return {};
}

Result<std::optional<PlaylistInfo>> MprisBackend::CurrentPlaylist()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    return impl_->Current();
}

Result<std::optional<CurrentEntry>> MprisBackend::CurrentTrack()
{
    if (Result<void> begun = impl_->Begin(); !begun)
        return begun.error();
    Result<Metadata> meta = impl_->GetMetadata();
    if (!meta)
        return meta.error();
    // Asked before the playlist and the ids, so a player without a track costs no further calls.
    if (meta->Empty())
        return std::optional<CurrentEntry>();
    Result<std::optional<PlaylistInfo>> playlist = impl_->Current();
    if (!playlist)
        return playlist.error();
    // Stays 0 when there is no TrackList, where the current track is the single entry, and also
    // when the list does not hold the track's id.
    std::size_t entry = 0;
    Result<std::optional<std::vector<std::string>>> ids = impl_->TrackIds();
    if (!ids)
        return ids.error();
    if (ids->has_value()) {
        // When a track id stands in the list more than once, the first place is given.
        const auto found = std::find((*ids)->begin(), (*ids)->end(), meta->trackId);
        if (found != (*ids)->end())
            entry = std::size_t(found - (*ids)->begin());
    }
    return std::optional(CurrentEntry{**playlist, entry, TrackOf(*meta)});
}

nlohmann::json MprisBackend::CaptureState() const
{
    nlohmann::json state = nlohmann::json::object();
    // Reads kept values alone, so it needs no bus. A mute is captured even while another player is
    // chosen.
    if (impl_->mutedVolume_) {
        state["mutedVolume"] = *impl_->mutedVolume_;
        state["mutedPlayer"] = impl_->mutedPlayer_;
    }
    return state;
}

void MprisBackend::RestoreState(const nlohmann::json& state)
{
    // Both members are needed, as a volume without its player could not be matched to one. If
    // something is missing or of the wrong type, a mute already kept stays as it is.
    if (!state.is_object() || !state.contains("mutedVolume") || !state.contains("mutedPlayer"))
        return;
    const nlohmann::json& volume = state.at("mutedVolume");
    const nlohmann::json& player = state.at("mutedPlayer");
    // A number with a fraction, such as 50.5, is not an integer to the JSON library and is
    // refused.
    if (!volume.is_number_integer() || !player.is_string() || player.get<std::string>().empty())
        return;
    // Clamped before it is narrowed to 32 bits, so a huge number ends at 100 and does not wrap.
    // The mute holds if that player is still at 0 when CheckMuted next looks; if it is louder,
    // CheckMuted ends it.
    impl_->mutedVolume_ = std::int32_t(std::clamp<std::int64_t>(volume.get<std::int64_t>(), 0, 100));
    impl_->mutedPlayer_ = player.get<std::string>();
}

} // namespace player
