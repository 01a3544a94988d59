/*
 * Serves a playback backend on the session bus through sd-bus, from the loop's one thread. The
 * loop waits on what Watch names, and Watched runs Serve, where sd-bus calls back through
 * OwnUserOnly and the vtables into State's handlers. Getters answer from View, one read shared
 * within the pass; handlers that change the player end in Done, which drops that read and asks for
 * a signal. At the end of the pass Signal compares a new read with the one last shown and emits
 * the differences. Start makes the first connection; after a failure or a loss Serve tries again
 * once retryAt has come.
 */
#include <player/MprisPublisher.h>

#include "ObjectPaths.h"
#include "PlayerView.h"

#include <player/MprisNames.h>
#include <player/SdBus.h>

#include <utf/Codec.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace player {
namespace {

using Clock = std::chrono::steady_clock;

using mpris::kObjectPath;
// MPRIS clients find players by the org.mpris.MediaPlayer2. prefix, so the name has to keep it;
// Connect appends .instance and the process id when the plain name is taken.
constexpr const char* kBusName = "org.mpris.MediaPlayer2.jukebox";
constexpr const char* kRoot = mpris::kRootInterface;
constexpr const char* kPlayer = mpris::kPlayerInterface;
constexpr const char* kPlaylists = mpris::kPlaylistsInterface;
constexpr const char* kTrackList = mpris::kTrackListInterface;

/** How often the player is read again for changes nobody told of (MPD changed by mpc, the clock). */
constexpr std::chrono::milliseconds kReadEvery{1000};
/** The least time between two reads that the other clients' calls ask for. */
constexpr std::chrono::milliseconds kNudgeGap{100};
/**
 * How often a player that did not answer is read again: a remote MPD out of
 * reach may take its whole timeout to say so, which the serving thread
 * spends waiting.
 */
constexpr std::chrono::seconds kReadUnreachableEvery{10};
/** Without a bus: how long until it is tried again. */
constexpr std::chrono::seconds kRetryEvery{10};
/** The bound on each call jukebox itself makes to the bus (taking its name, asking who a caller is). */
constexpr std::uint64_t kBusCallTimeoutUs = 2'000'000;
/** Callers whose user is remembered; forgotten all at once past this. */
constexpr std::size_t kCallersKept = 256;

// D-Bus strings are UTF-8 while the player's names are UTF-16. The callers pass the temporary's
// c_str() straight to sd_bus_message_append, which copies it before the temporary goes.
std::string Utf8(const std::u16string& text) { return utf::ToUtf8(text); }

/** A negative errno of sd-bus in words. */
std::string Words(int negativeErrno) { return std::strerror(-negativeErrno); }

// Fills in the error that sd-bus sends back and returns the negative errno it maps the name to, so
// a handler can return the result directly and count as failed.
int Fail(sd_bus_error* error, const char* name, const std::string& message)
{
    // sd_bus_error_set copies the name and the text, so message may be a temporary of the caller.
    return sd_bus_error_set(error, name, message.c_str());
}

/** A backend's failure as the bus's error. */
int Fail(sd_bus_error* error, const Error& failure)
{
    // A failure without a reason still gets a readable text, as bus clients tend to show the
    // message to the user.
    const std::string reason = failure.reason.empty() ? "the player did not do it" : failure.reason;
    return Fail(error, failure.failure == Failure::InvalidArgument ? SD_BUS_ERROR_INVALID_ARGS : SD_BUS_ERROR_FAILED,
                reason);
}

/** Runs one callback of sd-bus: nothing thrown gets past it, into C. */
template <class Body>
int Guarded(sd_bus_error* error, Body&& body)
{
    // sd-bus's C frames cannot be unwound by a C++ exception, so failures become bus errors here.
    // bad_alloc is caught first because it is itself a std::exception and would otherwise end as
    // the general failure.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(error, SD_BUS_ERROR_NO_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        return Fail(error, SD_BUS_ERROR_FAILED, e.what());
    }
}

/** Appends one track's metadata, an a{sv}. */
int AppendMetadata(sd_bus_message* m, const std::string& path, const Track& track)
{
    // Each step runs only while r is not negative, so the first failure skips the rest and is what
    // the caller gets.
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "mpris:trackid", "o", path.c_str());
    // A field the track does not have is left out instead of sent empty; the track id above is the
    // one entry that is always written.
    if (r >= 0 && !track.name.empty())
        r = sd_bus_message_append(m, "{sv}", "xesam:title", "s", Utf8(track.name).c_str());
    if (r >= 0 && !track.album.empty())
        r = sd_bus_message_append(m, "{sv}", "xesam:album", "s", Utf8(track.album).c_str());
    if (r >= 0 && !track.artist.empty())
        r = sd_bus_message_append(m, "{sv}", "xesam:artist", "as", 1, Utf8(track.artist).c_str());
    // MPRIS counts the length in microseconds: 215000 ms is sent as 215000000. The widening comes
    // before the multiplication, which would overflow 32 bits from about 36 minutes on, and "x"
    // reads a 64-bit argument from the variable argument list.
    if (r >= 0 && track.durationMs > 0)
        r = sd_bus_message_append(m, "{sv}", "mpris:length", "x", std::int64_t(track.durationMs) * 1000);
    return r < 0 ? r : sd_bus_message_close_container(m);
}

/** What of a read the Metadata property shows, as one text to compare two reads by. */
std::string MetadataKey(const mpris::PlayerView& view)
{
    // No current entry gives the empty key, which differs from the key of any entry, as that holds
    // at least its separators.
    if (!view.current)
        return {};
    // The playlist's id and the entry belong to the key because the track id is built from them:
    // the same song at another place in the list is a change of Metadata too.
    const CurrentEntry& c = *view.current;
    return std::to_string(c.playlist.id.number) + '\n' + c.playlist.id.name + '\n' + std::to_string(c.entry) + '\n' +
           Utf8(c.track.name) + '\n' + Utf8(c.track.album) + '\n' + Utf8(c.track.artist) + '\n' +
           std::to_string(c.track.durationMs);
}

// Reduces a playlist to its identity, so that two reads compare as the same playlist even when its
// name has changed.
std::optional<PlaylistId> IdOf(const std::optional<PlaylistInfo>& playlist)
{
    return playlist ? std::optional(playlist->id) : std::nullopt;
}

/** Where sd-bus looks for the session bus, in words for the log. */
std::string SessionBusAddress()
{
    // A variable that is set but empty counts as not set, here and for XDG_RUNTIME_DIR below.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/bus";
    return "$XDG_RUNTIME_DIR/bus (XDG_RUNTIME_DIR is not set)";
}

/** CLOCK_MONOTONIC microseconds (sd-bus's timeouts) as the steady clock's time. */
Clock::time_point FromMonotonicUs(std::uint64_t usec)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds, the rest cut off: 12 s and 345678901 ns make 12345678.
    const std::uint64_t nowUs = std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
    const Clock::time_point here = Clock::now();
    // Only the distance from now is carried over, so the two clocks need not share a starting
    // point. With now at 5000000 and usec at 5250000 the result is 250 ms ahead; a time already
    // past, 0 included, becomes now, which also keeps the unsigned subtraction from wrapping.
    return usec <= nowUs ? here : here + std::chrono::microseconds(usec - nowUs);
}

} // namespace

// All of the publisher's data, along with the handlers sd-bus calls. sd-bus keeps its address as
// the callbacks' user data, so it must stay where it is while slots holds registrations; the
// publisher keeps it on the heap.
struct MprisPublisher::State {
    std::shared_ptr<Backend> backend;
    std::function<void()> quit;
    Say say;

    // The bus before its registrations, so that they are undone first.
    bus::Bus bus;
    // The filter and the four object tables. Members are destroyed in reverse order, so these go
    // before the connection they are registered on.
    std::vector<bus::Slot> slots;
    // Empty while not published; set by Connect and cleared by Drop.
    std::string name;
    mpris::ObjectPaths paths;

    /** What the bus was last told. */
    mpris::PlayerView shown;
    /** The backend as read in this pass; none once something may have changed it. */
    std::optional<mpris::PlayerView> fresh;
    /** A bus caller changed the player: signal at the end of this pass. */
    bool changedByBus = false;
    // Set by Nudge and cleared by Signal, so any number of nudges between two reads cost one read.
    bool nudged = false;
    // When Signal or Connect last read the backend; the nudge gap is counted from here.
    Clock::time_point lastRead{};
    // The next periodic read, due even when nobody called or nudged.
    Clock::time_point nextRead{};
    /** While without a bus: when to try again. */
    std::optional<Clock::time_point> retryAt;
    /** Each caller's unique name, and whether it runs as this process's user. */
    std::map<std::string, bool> callers;
    /** When a caller of this user last called the object; none before the first. */
    std::optional<Clock::time_point> lastCall;

    // Reads the backend on first use and answers from that read until fresh is reset, so a client
    // asking for all properties costs one read. The reference points into fresh: do not hold it
    // across Done or anything else that resets fresh.
    const mpris::PlayerView& View()
    {
        if (!fresh)
            fresh = mpris::ReadView(*backend);
        return *fresh;
    }

    /** A call's answer: its error, or an empty reply and a signal of what it changed. */
    int Done(sd_bus_message* m, sd_bus_error* error, const Result<void>& result)
    {
        // Dropped on failure as well, since a call that reports an error may still have changed
        // something.
        fresh.reset();
        if (!result)
            return Fail(error, result.error());
        changedByBus = true;
        // Methods pass their message and are answered here. Property setters pass null, because
        // sd-bus itself replies to a Set once the setter returns without an error.
        return m ? sd_bus_reply_method_return(m, "") : 1;
    }

    // The playlist whose repeat and shuffle modes are to be set. When there is none the error is
    // already filled in, so the setters' -EIO only marks the failure and the text given here is
    // what the caller sees.
    std::optional<PlaylistId> ModesOf(sd_bus_error* error)
    {
        const std::optional<PlaylistId> id = View().modesOf;
        if (!id)
            Fail(error, SD_BUS_ERROR_FAILED, View().reachable ? "the player has no playlist" : "the player is out of reach");
        return id;
    }

    // Compares the sender's effective user with this process's own. The first call of a sender
    // asks for its credentials; later ones are answered from callers.
    bool FromOwnUser(sd_bus_message* m)
    {
        const char* sender = sd_bus_message_get_sender(m);
        // Without a sender there is nobody to look up, so the message counts as foreign.
        if (!sender)
            return false;
        if (const auto known = callers.find(sender); known != callers.end())
            return known->second;
        sd_bus_creds* raw = nullptr;
        if (sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID | SD_BUS_CREDS_AUGMENT, &raw) < 0)
            return false; // not remembered: asked again next time
        const bus::Creds creds(raw);
        uid_t uid = 0;
        const bool own = sd_bus_creds_get_euid(creds.get(), &uid) >= 0 && uid == ::geteuid();
        // Every new connection to the bus brings a new unique name, so the map would grow for as
        // long as the server runs. With 256 held, the next new caller empties it and is stored
        // alone; the others are simply asked about again.
        if (callers.size() >= kCallersKept)
            callers.clear();
        callers.emplace(sender, own);
        return own;
    }

    bool Connect(std::string& why);
    void Drop(const std::string& why);
    void Signal();
    void Emit(const char* interface, const std::vector<const char*>& names);
    int AppendTracks(sd_bus_message* m, const std::optional<PlaylistId>& playlist);

    // The root interface.
    int Quit(sd_bus_message* m, sd_bus_error*)
    {
        // The reply goes first: quit() begins the server's leave, and the caller should have its
        // answer by then.
        const int r = sd_bus_reply_method_return(m, "");
        quit();
        return r;
    }

    // The Player interface.
    int PlaybackStatus(sd_bus_message* reply, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "s", mpris::StatusName(View().state));
    }
    int LoopStatus(sd_bus_message* reply, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "s", mpris::LoopName(View().repeat));
    }
    int SetLoopStatus(sd_bus_message* value, sd_bus_error* error)
    {
        // text points into the message and is valid only as long as the message is, which covers
        // this call.
        const char* text = nullptr;
        if (const int r = sd_bus_message_read(value, "s", &text); r < 0)
            return r;
        const std::optional<RepeatMode> mode = mpris::LoopMode(text);
        if (!mode)
            return Fail(error, SD_BUS_ERROR_INVALID_ARGS, "LoopStatus is None, Track or Playlist");
        const std::optional<PlaylistId> playlist = ModesOf(error);
        return playlist ? Done(nullptr, error, backend->SetRepeat(*playlist, *mode)) : -EIO;
    }
    int ShuffleValue(sd_bus_message* reply, sd_bus_error*) { return sd_bus_message_append(reply, "b", int(View().shuffle)); }
    int SetShuffle(sd_bus_message* value, sd_bus_error* error)
    {
        // sd-bus reads a "b" into an int; a bool here would be too small for what it writes.
        int on = 0;
        if (const int r = sd_bus_message_read(value, "b", &on); r < 0)
            return r;
        const std::optional<PlaylistId> playlist = ModesOf(error);
        return playlist ? Done(nullptr, error, backend->SetShuffle(*playlist, on != 0)) : -EIO;
    }
    int VolumeValue(sd_bus_message* reply, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "d", mpris::VolumeOf(View()));
    }
    int SetVolume(sd_bus_message* value, sd_bus_error* error)
    {
        double volume = 0;
        if (const int r = sd_bus_message_read(value, "d", &volume); r < 0)
            return r;
        const std::optional<std::int32_t> level = mpris::VolumeFrom(volume);
        if (!level)
            return Fail(error, SD_BUS_ERROR_INVALID_ARGS, "the volume is a number from 0.0 to 1.0");
        // Setting a level above zero also ends muting, so a client's volume slider is heard;
        // setting 0 leaves muting as it is. This is decided before SetVolume, from the read made
        // ahead of the change.
        const bool unmute = View().muted && *level > 0;
        // Stops here when the level could not be set or nothing needs unmuting. While muted, a
        // valid level above zero goes on to SetMuted below, and the caller is answered once, with
        // that call's result.
        if (const Result<void> set = backend->SetVolume(*level); !set || !unmute)
            return Done(nullptr, error, set);
        return Done(nullptr, error, backend->SetMuted(false));
    }
    int Metadata(sd_bus_message* reply, sd_bus_error*)
    {
        const std::optional<CurrentEntry>& current = View().current;
        // Without a current entry the property is still a valid, empty a{sv}; a getter that
        // appended nothing would leave the reply without its value.
        if (!current) {
            const int r = sd_bus_message_open_container(reply, 'a', "{sv}");
            return r < 0 ? r : sd_bus_message_close_container(reply);
        }
        return AppendMetadata(reply, paths.Track(current->playlist.id, current->entry), current->track);
    }
    // Answers both CanGoNext and CanGoPrevious, which is why Signal names the two together.
    int HasCurrent(sd_bus_message* reply, sd_bus_error*) { return sd_bus_message_append(reply, "b", int(View().current.has_value())); }
    int Reachable(sd_bus_message* reply, sd_bus_error*) { return sd_bus_message_append(reply, "b", int(View().reachable)); }

    int Next(sd_bus_message* m, sd_bus_error* error) { return Done(m, error, backend->NextTrack()); }
    int Previous(sd_bus_message* m, sd_bus_error* error) { return Done(m, error, backend->PreviousTrack()); }
    int Play(sd_bus_message* m, sd_bus_error* error) { return Done(m, error, backend->Play()); }
    /** Pause; also what Stop does, as neither backend stops otherwise. */
    int Pause(sd_bus_message* m, sd_bus_error* error) { return Done(m, error, backend->Pause()); }
    int PlayPause(sd_bus_message* m, sd_bus_error* error)
    {
        // Asks the backend directly and not View, so that the choice between pausing and playing
        // rests on the state at this moment.
        const Result<PlayerState> state = backend->State();
        if (!state)
            return Fail(error, state.error());
        return Done(m, error, *state == PlayerState::Playing ? backend->Pause() : backend->Play());
    }
    // Seek and SetPosition both end here; the error matches the CanSeek property, which is
    // constantly false.
    int NoSeeking(sd_bus_message*, sd_bus_error* error)
    {
        return Fail(error, SD_BUS_ERROR_NOT_SUPPORTED, "jukebox cannot seek (CanSeek is false)");
    }
    int NoUris(sd_bus_message*, sd_bus_error* error)
    {
        return Fail(error, SD_BUS_ERROR_NOT_SUPPORTED, "jukebox opens no URIs: it plays its own playlists");
    }

    // The Playlists interface.
    int PlaylistCount(sd_bus_message* reply, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "u", std::uint32_t(View().playlists.size()));
    }
    int ActivePlaylist(sd_bus_message* reply, sd_bus_error*)
    {
        const std::optional<PlaylistInfo>& playlist = View().playlist;
        // MPRIS marks "no active playlist" by the leading false. The structure must still be
        // complete, and since an object path cannot be empty, "/" fills its place.
        if (!playlist)
            return sd_bus_message_append(reply, "(b(oss))", 0, "/", "", "");
        return sd_bus_message_append(reply, "(b(oss))", 1, paths.Playlist(playlist->id).c_str(),
                                     Utf8(playlist->name).c_str(), "");
    }
    int ActivatePlaylist(sd_bus_message* m, sd_bus_error* error)
    {
        const char* path = nullptr;
        if (const int r = sd_bus_message_read(m, "o", &path); r < 0)
            return r;
        // Takes back the paths that GetPlaylists and ActivePlaylist give out, through the same
        // paths object.
        const std::optional<PlaylistId> playlist = paths.PlaylistOf(path);
        if (!playlist)
            return Fail(error, SD_BUS_ERROR_INVALID_ARGS, std::string("no such playlist: ") + path);
        return Done(m, error, backend->PlayFirstTrack(*playlist));
    }
    int GetPlaylists(sd_bus_message* m, sd_bus_error* error)
    {
        std::uint32_t index = 0, count = 0;
        const char* order = nullptr;
        int reverse = 0;
        if (const int r = sd_bus_message_read(m, "uusb", &index, &count, &order, &reverse); r < 0)
            return r;
        // A copy, because sorting and reversing must not disturb the read that other getters of
        // this pass share.
        std::vector<PlaylistInfo> listed = View().playlists;
        // The sort is stable and compares UTF-16 code units, so playlists of the same name keep
        // the player's order and capitals come before small letters.
        if (std::string_view(order) == "Alphabetical")
            std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        else if (std::string_view(order) != "User")
            return Fail(error, SD_BUS_ERROR_INVALID_ARGS, "the orderings are User and Alphabetical");
        // Applied before the cut below, so index and count refer to the reversed list.
        if (reverse)
            std::reverse(listed.begin(), listed.end());
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_return(m, &raw);
        if (r < 0)
            return r;
        // Owns the reply from here on, so that a failure below does not leak it; sending takes a
        // reference of its own.
        const bus::Message reply(raw);
        // Of the ordered list, index 2 and count 3 give the entries 2, 3 and 4. An index past the
        // end gives an empty array, and comparing i - index with count avoids the overflow index +
        // count could have.
        r = sd_bus_message_open_container(raw, 'a', "(oss)");
        for (std::size_t i = index; r >= 0 && i < listed.size() && i - index < count; ++i)
            r = sd_bus_message_append(raw, "(oss)", paths.Playlist(listed[i].id).c_str(), Utf8(listed[i].name).c_str(), "");
        if (r >= 0)
            r = sd_bus_message_close_container(raw);
        return r < 0 ? r : sd_bus_send(nullptr, raw, nullptr);
    }

    // The TrackList interface: the current playlist's tracks.
    int Tracks(sd_bus_message* reply, sd_bus_error* error)
    {
        // AppendTracks reports a backend that does not list the tracks as -ENXIO, which becomes a
        // readable error here; other negative results are failures to build the message and pass
        // through.
        const int r = AppendTracks(reply, IdOf(View().playlist));
        return r == -ENXIO ? Fail(error, SD_BUS_ERROR_FAILED, "the player does not list the playlist's tracks") : r;
    }
    int GetTracksMetadata(sd_bus_message* m, sd_bus_error* error)
    {
        const std::optional<PlaylistId> playlist = IdOf(View().playlist);
        std::optional<TrackList> tracks;
        // With no current playlist tracks stays empty, and the answer is an empty array, not an
        // error.
        if (playlist) {
            Result<TrackList> listed = backend->Tracks(*playlist);
            if (!listed)
                return Fail(error, listed.error());
            tracks = std::move(listed).value();
        }
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_return(m, &raw);
        if (r < 0)
            return r;
        const bus::Message reply(raw);
        r = sd_bus_message_open_container(raw, 'a', "a{sv}");
        if (r >= 0)
            r = sd_bus_message_enter_container(m, 'a', "o");
        // The read gives 1 for each path and 0 at the end of the array, which ends the loop
        // without an error. A failure in AppendMetadata ends it too, through the check of r.
        const char* path = nullptr;
        while (r >= 0 && (r = sd_bus_message_read(m, "o", &path)) > 0) {
            // Only tracks of the current playlist have metadata; others are left out, as MPRIS has it.
            const std::optional<mpris::TrackPath> track = paths.TrackOf(path);
            // tracks is set only when playlist is, so testing it first is what allows *playlist.
            // The entry is checked against the list just read because a client may hold a path
            // from when the list was longer.
            if (track && tracks && track->playlist == *playlist && track->entry < tracks->size())
                r = AppendMetadata(raw, path, (*tracks)[track->entry]);
        }
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        if (r >= 0)
            r = sd_bus_message_close_container(raw);
        return r < 0 ? r : sd_bus_send(nullptr, raw, nullptr);
    }
    int GoTo(sd_bus_message* m, sd_bus_error* error)
    {
        const char* path = nullptr;
        if (const int r = sd_bus_message_read(m, "o", &path); r < 0)
            return r;
        const std::optional<mpris::TrackPath> track = paths.TrackOf(path);
        const std::optional<PlaylistId> playlist = IdOf(View().playlist);
        // A path from a playlist that is no longer current is refused, so an outdated client
        // cannot switch playlists by way of GoTo.
        if (!track || !playlist || track->playlist != *playlist)
            return Fail(error, SD_BUS_ERROR_INVALID_ARGS, std::string("not a track of the current playlist: ") + path);
        return Done(m, error, backend->PlayEntry(track->playlist, track->entry));
    }
    int NoEditing(sd_bus_message*, sd_bus_error* error)
    {
        return Fail(error, SD_BUS_ERROR_NOT_SUPPORTED, "jukebox's playlists are not edited over the bus (CanEditTracks is false)");
    }
};

namespace {

using State = MprisPublisher::State;
using Method = int (State::*)(sd_bus_message*, sd_bus_error*);

// Turns a member of State into the plain function sd-bus wants, one instance for each handler.
// self is the State that Connect passed when it registered the table.
template <Method method>
int Call(sd_bus_message* m, void* self, sd_bus_error* error)
{
    return Guarded(error, [&] { return (static_cast<State*>(self)->*method)(m, error); });
}

// As Call, for reading a property: the handler appends its value to reply. sd-bus adds the offset
// from the table to self, so those entries must keep 0 for the cast to hold.
template <Method get>
int Get(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error* error)
{
    return Guarded(error, [&] { return (static_cast<State*>(self)->*get)(reply, error); });
}

// As Get, for writing: the handler reads the new value out of the message and reports a refusal
// through error.
template <Method set>
int Set(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self, sd_bus_error* error)
{
    return Guarded(error, [&] { return (static_cast<State*>(self)->*set)(value, error); });
}

// For capabilities that are fixed for the life of the process. No State is involved, so nothing
// can throw and Guarded is not needed.
template <bool value>
int Bool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "b", int(value));
}

// Rate, MinimumRate and MaximumRate all answer 1.0, which tells clients that the speed cannot be
// changed. It must stay a double: "d" reads one from the variable argument list.
int One(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "d", 1.0);
}

int Identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", "jukebox");
}

// The 0 is the array's length, so no strings follow it.
int NoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "as", 0);
}

int Orderings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    // MPRIS's names of the orderings: "User" is the user-defined one, here jukebox's own order.
    return sd_bus_message_append(reply, "as", 2, "User", "Alphabetical");
}

int Raise(sd_bus_message*, void*, sd_bus_error* error)
{
    return Fail(error, SD_BUS_ERROR_NOT_SUPPORTED, "jukebox has no window to raise (CanRaise is false)");
}

/** Callers of another user are turned away before any of the player's methods or properties runs. */
int OwnUserOnly(sd_bus_message* m, void* self, sd_bus_error*)
{
    // The filter sees every incoming message. Signals and the replies to jukebox's own calls
    // return 0 here, which lets sd-bus carry on with them.
    if (!sd_bus_message_is_method_call(m, nullptr, nullptr))
        return 0;
    // Only the player's object is guarded. Reading and writing properties are calls on the same
    // path, so they are covered along with the methods.
    const char* path = sd_bus_message_get_path(m);
    if (!path || std::string_view(path) != kObjectPath)
        return 0;
    try {
        State& state = *static_cast<State*>(self);
        if (state.FromOwnUser(m)) {
            // Only callers that were let in count for CalledWithin.
            state.lastCall = Clock::now();
            return 0;
        }
    } catch (const std::bad_alloc&) {
    }
    // Reached by foreign callers, by those whose user could not be found out and when memory ran
    // out: whatever is not known to be the own user is refused. The 1 marks the message as
    // handled, so no table sees it.
    sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED, "jukebox serves only its own user");
    return 1;
}

// With kChanges the signal carries the new value, which sd-bus fetches through the getter; kConst
// promises a value that stays the same and is not signalled.
constexpr std::uint64_t kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
constexpr std::uint64_t kConst = SD_BUS_VTABLE_PROPERTY_CONST;
// Switches off sd-bus's own privilege check for a member; who may call is decided by OwnUserOnly.
constexpr std::uint64_t kOpen = SD_BUS_VTABLE_UNPRIVILEGED;

// sd-bus refers to the tables instead of copying them, so they have to outlive the registrations;
// being at namespace scope, they do.
const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", Raise, kOpen),
    SD_BUS_METHOD("Quit", "", "", Call<&State::Quit>, kOpen),
    SD_BUS_PROPERTY("CanQuit", "b", Bool<true>, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", Bool<false>, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", Bool<true>, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", Identity, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", NoStrings, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", NoStrings, 0, kConst),
    SD_BUS_VTABLE_END,
};

// A property marked kChanges needs its counterpart in Signal, which compares the value and names
// it; without that, clients go on showing the old one.
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", Call<&State::Next>, kOpen),
    SD_BUS_METHOD("Previous", "", "", Call<&State::Previous>, kOpen),
    SD_BUS_METHOD("Pause", "", "", Call<&State::Pause>, kOpen),
    SD_BUS_METHOD("PlayPause", "", "", Call<&State::PlayPause>, kOpen),
    SD_BUS_METHOD("Stop", "", "", Call<&State::Pause>, kOpen),
    SD_BUS_METHOD("Play", "", "", Call<&State::Play>, kOpen),
    SD_BUS_METHOD("Seek", "x", "", Call<&State::NoSeeking>, kOpen),
    SD_BUS_METHOD("SetPosition", "ox", "", Call<&State::NoSeeking>, kOpen),
    SD_BUS_METHOD("OpenUri", "s", "", Call<&State::NoUris>, kOpen),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", Get<&State::PlaybackStatus>, 0, kChanges),
    SD_BUS_WRITABLE_PROPERTY("LoopStatus", "s", Get<&State::LoopStatus>, Set<&State::SetLoopStatus>, 0, kChanges | kOpen),
    SD_BUS_PROPERTY("Rate", "d", One, 0, kConst),
    SD_BUS_WRITABLE_PROPERTY("Shuffle", "b", Get<&State::ShuffleValue>, Set<&State::SetShuffle>, 0, kChanges | kOpen),
    SD_BUS_PROPERTY("Metadata", "a{sv}", Get<&State::Metadata>, 0, kChanges),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", Get<&State::VolumeValue>, Set<&State::SetVolume>, 0, kChanges | kOpen),
    SD_BUS_PROPERTY("MinimumRate", "d", One, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", One, 0, kConst),
    SD_BUS_PROPERTY("CanGoNext", "b", Get<&State::HasCurrent>, 0, kChanges),
    SD_BUS_PROPERTY("CanGoPrevious", "b", Get<&State::HasCurrent>, 0, kChanges),
    SD_BUS_PROPERTY("CanPlay", "b", Get<&State::Reachable>, 0, kChanges),
    SD_BUS_PROPERTY("CanPause", "b", Get<&State::Reachable>, 0, kChanges),
    SD_BUS_PROPERTY("CanSeek", "b", Bool<false>, 0, kConst),
    SD_BUS_PROPERTY("CanControl", "b", Bool<true>, 0, kConst),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kPlaylistsTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ActivatePlaylist", "o", "", Call<&State::ActivatePlaylist>, kOpen),
    SD_BUS_METHOD("GetPlaylists", "uusb", "a(oss)", Call<&State::GetPlaylists>, kOpen),
    SD_BUS_SIGNAL("PlaylistChanged", "(oss)", 0),
    SD_BUS_PROPERTY("PlaylistCount", "u", Get<&State::PlaylistCount>, 0, kChanges),
    SD_BUS_PROPERTY("Orderings", "as", Orderings, 0, kConst),
    SD_BUS_PROPERTY("ActivePlaylist", "(b(oss))", Get<&State::ActivePlaylist>, 0, kChanges),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kTrackListTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetTracksMetadata", "ao", "aa{sv}", Call<&State::GetTracksMetadata>, kOpen),
    SD_BUS_METHOD("AddTrack", "sob", "", Call<&State::NoEditing>, kOpen),
    SD_BUS_METHOD("RemoveTrack", "o", "", Call<&State::NoEditing>, kOpen),
    SD_BUS_METHOD("GoTo", "o", "", Call<&State::GoTo>, kOpen),
    SD_BUS_SIGNAL("TrackListReplaced", "ao", 0),
    SD_BUS_SIGNAL("TrackAdded", "a{sv}o", 0),
    SD_BUS_SIGNAL("TrackRemoved", "o", 0),
    SD_BUS_SIGNAL("TrackMetadataChanged", "oa{sv}", 0),
    SD_BUS_PROPERTY("Tracks", "ao", Get<&State::Tracks>, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("CanEditTracks", "b", Bool<false>, 0, kConst),
    SD_BUS_VTABLE_END,
};

/**
 * Asks the bus for `name`, never queued behind its owner. True once owned;
 * false with `why` empty when someone else owns it, with `why` said otherwise
 * (the bus's own words: a policy that refuses it, a bus that did not answer).
 */
bool RequestName(sd_bus* bus, const std::string& name, std::string& why)
{
    constexpr std::uint32_t kDoNotQueue = 4;
    constexpr std::uint32_t kPrimaryOwner = 1, kAlreadyOwner = 4;
    bus::Error error;
    // Stays null when the call fails, so the holder below then has nothing to release.
    sd_bus_message* raw = nullptr;
    const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "RequestName", error.get(), &raw, "su", name.c_str(), kDoNotQueue);
    const bus::Message reply(raw);
    if (r < 0) {
        why = "cannot take the name " + name + ": " + error.Text(Words(r));
        return false;
    }
    std::uint32_t answer = 0;
    if (const int read = sd_bus_message_read(raw, "u", &answer); read < 0) {
        why = "cannot take the name " + name + ": " + Words(read);
        return false;
    }
    // An empty why together with false means that someone else owns the name; Connect relies on
    // this to tell a taken name, worth a second try with another, from a bus that refused.
    why.clear();
    return answer == kPrimaryOwner || answer == kAlreadyOwner;
}

} // namespace

// Appends the track paths as one "ao", for both the Tracks property and the TrackListReplaced
// signal. No playlist gives an empty array; a playlist the backend does not list gives -ENXIO
// before anything is written to the message.
int MprisPublisher::State::AppendTracks(sd_bus_message* m, const std::optional<PlaylistId>& playlist)
{
    std::optional<TrackList> tracks;
    if (playlist) {
        Result<TrackList> listed = backend->Tracks(*playlist);
        if (!listed)
            return -ENXIO;
        tracks = std::move(listed).value();
    }
    int r = sd_bus_message_open_container(m, 'a', "o");
    for (std::size_t entry = 0; r >= 0 && tracks && entry < tracks->size(); ++entry)
        r = sd_bus_message_append(m, "o", paths.Track(*playlist, entry).c_str());
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// Opens the bus, registers the filter and the tables, takes a name and only then stores the
// connection in State. A failure on the way returns false with why filled in, and the locals undo
// what was done.
bool MprisPublisher::State::Connect(std::string& why)
{
    sd_bus* raw = nullptr;
    int r = sd_bus_open_user_with_description(&raw, "jukebox");
    if (r < 0) {
        why = "no session bus at " + SessionBusAddress() + ": " + Words(r);
        return false;
    }
    bus::Bus connection(raw);
    // Declared after connection so that on an early return the registrations are dropped before
    // it.
    std::vector<bus::Slot> registered;
    sd_bus_set_method_call_timeout(raw, kBusCallTimeoutUs);
    sd_bus_slot* slot = nullptr;
    // The filter is in place before any object is, so no call can reach the tables unchecked.
    r = sd_bus_add_filter(raw, &slot, OwnUserOnly, this);
    if (r >= 0)
        registered.emplace_back(slot);
    const std::pair<const char*, const sd_bus_vtable*> tables[] = {
        {kRoot, kRootTable}, {kPlayer, kPlayerTable}, {kPlaylists, kPlaylistsTable}, {kTrackList, kTrackListTable}};
    for (const auto& [interface, table] : tables) {
        if (r < 0)
            break;
        r = sd_bus_add_object_vtable(raw, &slot, kObjectPath, interface, table, this);
        if (r >= 0)
            registered.emplace_back(slot);
    }
    if (r < 0) {
        why = "cannot serve its objects: " + Words(r);
        return false;
    }
    // The name comes last: clients look a player up as soon as its name appears, and by then its
    // objects must answer.
    std::string taken = kBusName;
    bool owned = RequestName(raw, taken, why);
    if (!owned && why.empty()) {
        // Another jukebox (of another sandbox on this bus) has it: a name of its own, as MPRIS allows.
        taken += ".instance" + std::to_string(::getpid());
        owned = RequestName(raw, taken, why);
        if (!owned && why.empty())
            why = "cannot take the name " + taken + ": another process owns it";
    }
    if (!owned)
        return false;
    bus = std::move(connection);
    slots = std::move(registered);
    name = std::move(taken);
    // Unique names mean something only on the bus that gave them out. On a new connection the same
    // name may belong to another user, so old verdicts must not carry over.
    callers.clear();
    fresh.reset();
    // The starting point for Signal: clients read the properties when the name appears, so only
    // later differences need signalling.
    shown = View();
    lastRead = Clock::now();
    nextRead = lastRead + kReadEvery;
    retryAt.reset();
    return true;
}

// Lets the connection go and sets the next try. The registrations go before the bus, in the same
// order as on destruction; the empty name makes BusName say that nothing is published.
void MprisPublisher::State::Drop(const std::string& why)
{
    slots.clear();
    bus.reset();
    name.clear();
    say("left the session bus: " + why + "; trying again every " + std::to_string(kRetryEvery.count()) + " s");
    retryAt = Clock::now() + kRetryEvery;
}

// Sends one PropertiesChanged for the interface. sd-bus fetches the values through the getters
// during this call, so fresh must still hold the read that Signal compared.
void MprisPublisher::State::Emit(const char* interface, const std::vector<const char*>& names)
{
    if (names.empty())
        return;
    std::vector<char*> list;
    // sd-bus wants a null-terminated char** but does not write to the names, hence the cast.
    for (const char* n : names)
        list.push_back(const_cast<char*>(n));
    list.push_back(nullptr);
    if (const int r = sd_bus_emit_properties_changed_strv(bus.get(), kObjectPath, interface, list.data()); r < 0)
        say(std::string("cannot signal a change of ") + interface + ": " + Words(r));
}

// Reads the backend anew, signals what differs from shown and makes that read the new shown. It
// also sets when the next read is due.
void MprisPublisher::State::Signal()
{
    fresh.reset();
    // Read once; the getters the signals call answer from the same read.
    const mpris::PlayerView& now = View();
    std::vector<const char*> player, playlists;
    if (now.state != shown.state)
        player.push_back("PlaybackStatus");
    if (now.repeat != shown.repeat)
        player.push_back("LoopStatus");
    if (now.shuffle != shown.shuffle)
        player.push_back("Shuffle");
    // Compared as the value the bus shows, so a change that leaves it the same is not signalled.
    if (mpris::VolumeOf(now) != mpris::VolumeOf(shown))
        player.push_back("Volume");
    if (MetadataKey(now) != MetadataKey(shown))
        player.push_back("Metadata");
    if (now.current.has_value() != shown.current.has_value()) {
        player.push_back("CanGoNext");
        player.push_back("CanGoPrevious");
    }
    if (now.reachable != shown.reachable) {
        player.push_back("CanPlay");
        player.push_back("CanPause");
    }
    // Goes by the id: a renamed playlist signals ActivePlaylist but not a new track list.
    const bool replaced = IdOf(now.playlist) != IdOf(shown.playlist);
    // Reading shown.playlist is allowed here: when the ids are equal and now has a playlist, shown
    // has one too.
    if (replaced || (now.playlist && now.playlist->name != shown.playlist->name))
        playlists.push_back("ActivePlaylist");
    if (now.playlists.size() != shown.playlists.size())
        playlists.push_back("PlaylistCount");
    Emit(kPlayer, player);
    Emit(kPlaylists, playlists);
    if (replaced) {
        // Tracks is marked as invalidated only, so this signal names it without the list, and
        // clients that care read it again.
        Emit(kTrackList, {"Tracks"});
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_signal(bus.get(), &raw, kObjectPath, kTrackList, "TrackListReplaced");
        if (r >= 0) {
            const bus::Message signal(raw);
            r = AppendTracks(raw, IdOf(now.playlist));
            // The second argument is the track to go on from. The path's temporary string lives
            // until the whole call has ended, so its c_str() holds.
            if (r >= 0)
                r = sd_bus_message_append(
                    raw, "o", now.current ? paths.Track(now.current->playlist.id, now.current->entry).c_str() : mpris::kNoTrack);
            if (r >= 0)
                r = sd_bus_send(bus.get(), raw, nullptr);
        }
        // -ENXIO means that the backend did not list the tracks. That is no failure of the bus and
        // is passed over; the signal is not sent.
        if (r < 0 && r != -ENXIO)
            say(std::string("cannot signal the new track list: ") + Words(r));
    }
    // Copied out because now refers into fresh, which the next lines move from and reset.
    const bool reachable = now.reachable;
    shown = std::move(*fresh);
    fresh.reset();
    changedByBus = false;
    nudged = false;
    lastRead = Clock::now();
    nextRead = lastRead + (reachable ? kReadEvery : kReadUnreachableEvery);
}

MprisPublisher::MprisPublisher(std::shared_ptr<Backend> backend, std::function<void()> quit, Say say)
    : state_(std::make_unique<State>())
{
    state_->backend = std::move(backend);
    state_->quit = std::move(quit);
    state_->say = std::move(say);
}

// Defined here, where State is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
MprisPublisher::~MprisPublisher() = default;

// The first try. A failure is said once and leaves retryAt set; until Start has run there is
// neither a bus nor a retry time, so Watch asks for no wake-up and Serve does nothing.
void MprisPublisher::Start()
{
    std::string why;
    bool connected = false;
    try {
        connected = state_->Connect(why);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (connected) {
        state_->say("published on the session bus as " + state_->name);
        return;
    }
    state_->say("not published on the session bus (" + why + "); trying again every " +
                std::to_string(kRetryEvery.count()) + " s");
    state_->retryAt = Clock::now() + kRetryEvery;
}

// The earliest of the bus's own timeout, the periodic read and a pending nudge. Ask again before
// each wait, since the events and the timeout sd-bus wants change with what it has queued.
BusWatch MprisPublisher::Watch() const
{
    const State& s = *state_;
    BusWatch watch;
    if (!s.bus) {
        if (s.retryAt)
            watch.wakeAt = *s.retryAt;
        return watch;
    }
    watch.fd = sd_bus_get_fd(s.bus.get());
    const int events = sd_bus_get_events(s.bus.get());
    watch.events = events > 0 ? short(events) : short(0);
    // UINT64_MAX is sd-bus's way of saying that it has no timeout.
    std::uint64_t usec = UINT64_MAX;
    if (sd_bus_get_timeout(s.bus.get(), &usec) >= 0 && usec != UINT64_MAX)
        watch.wakeAt = FromMonotonicUs(usec);
    watch.wakeAt = std::min(watch.wakeAt, s.nextRead);
    // The condition must match the one in Serve; waking for a nudge that Serve does not act on
    // would make the loop spin. With the last read at 10.00 s, a nudge at 10.03 s wakes it at
    // 10.10 s, and one at 10.50 s at once. While the player is out of reach the nudge waits for
    // nextRead.
    if (s.nudged && s.shown.reachable)
        watch.wakeAt = std::min(watch.wakeAt, s.lastRead + kNudgeGap);
    return watch;
}

// What the poll saw is not needed, as Serve has sd-bus work until nothing is left.
void MprisPublisher::Watched(short)
{
    // Nothing the bus or the backend throws ends the serving loop: the bus is let go and tried again later.
    try {
        Serve();
    } catch (const std::exception& e) {
        // With a bus, the connection is dropped and the reason said. Without one it was Connect
        // that threw, and only the next try is set.
        if (state_->bus)
            state_->Drop(e.what());
        else
            state_->retryAt = Clock::now() + kRetryEvery;
    }
}

void MprisPublisher::Serve()
{
    State& s = *state_;
    // The backend may have changed since the last pass, so no read is carried over.
    s.fresh.reset();
    const Clock::time_point now = Clock::now();
    if (!s.bus) {
        std::string why;
        // A retry that fails is not logged, so a session without a bus does not fill the log every
        // ten seconds.
        if (s.retryAt && now >= *s.retryAt) {
            if (s.Connect(why))
                s.say("published on the session bus as " + s.name);
            else
                s.retryAt = now + kRetryEvery;
        }
        return;
    }
    // Everything that came, and what waits to be sent; the callbacks run here.
    for (;;) {
        // A positive result means that something was done and more may wait, 0 that nothing is
        // left, a negative one that the connection is unusable.
        const int r = sd_bus_process(s.bus.get(), nullptr);
        if (r < 0)
            return s.Drop(Words(r));
        if (r == 0)
            break;
    }
    // Checked after the loop, so several calls served in one pass share one read and one round of
    // signals, sent after their replies.
    if (s.changedByBus || now >= s.nextRead || (s.nudged && s.shown.reachable && now >= s.lastRead + kNudgeGap))
        s.Signal();
    s.fresh.reset();
}

// Only sets a flag, so it is cheap after every call; the backend is read later, in Serve. Call it
// before Watch for the coming wait to take it into account.
void MprisPublisher::Nudge() { state_->nudged = true; }

std::string MprisPublisher::BusName() const { return state_->name; }

// False until the first call that was let in. With a span of 5 s, a call 4.9 s ago counts and one
// exactly 5 s ago does not.
bool MprisPublisher::CalledWithin(std::chrono::milliseconds span) const
{
    return state_->lastCall && Clock::now() - *state_->lastCall < span;
}

} // namespace player
