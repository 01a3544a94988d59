/*
 * Maps the player's playlists, tracks and transport controls onto an MPD server, spoken to over
 * one kept libmpdclient connection. An operation hands its commands to Run as a lambda; Run gets
 * the connection from Connect, turns a failure into an error, and runs the lambda a second time
 * when a kept connection broke, so a lambda must set its results afresh. The playlist loaded last
 * is remembered in loaded_, and ExamineLoaded decides whether MPD's queue still is that load,
 * which PlayEntry, KeepQueue and CurrentPlaylist build on. Replace saves a queue that is not such
 * a load before loading another playlist over it. A mute is a volume of 0 in MPD together with the
 * earlier volume in mutedVolume_.
 */
#include <player/MpdBackend.h>

#include <utf/Codec.h>

#include <mpd/client.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace player {

/** One song of a playlist or of the database, as MPD gives it. */
struct MpdSong {
    // MPD's key for the song; ExamineLoaded compares these to tell whether the queue still holds a
    // playlist.
    std::string uri;
    std::string title;
    std::string album;
    std::string artist;
    // Whole seconds; libmpdclient gives 0 when the length is not known.
    unsigned durationSeconds = 0;
    /**
     * Whether loading its playlist puts it into the queue: false for a stored
     * playlist's file that the database does not have (a URL loads).
     */
    bool loads = true;
};

namespace {

/** A stored playlist (or "Library") is known by its name; what is not stored, by its number. */
constexpr std::uint32_t kStored = 0;
/** MPD's queue, where the current song sits. */
constexpr std::uint32_t kQueue = 1;

/** Places in Playlists(): "Library", the queue, then the stored playlists. */
constexpr std::size_t kLibraryPlace = 0;
// This place and the next must match the order in which Playlists() builds its list, because
// ReadMarks and QueuePlaylist give out positions without building it.
constexpr std::size_t kQueuePlace = 1;
constexpr std::size_t kFirstStoredPlace = 2;

// `position` is the place in Playlists(), empty when it is not known.
PlaylistInfo StoredPlaylist(const std::string& name, std::optional<std::size_t> position)
{
    return {PlaylistId{kStored, name}, utf::ToUtf16(name), position};
}

// The id's name stays empty: the number kQueue alone tells the queue from a stored playlist.
PlaylistInfo QueuePlaylist() { return {PlaylistId{kQueue, {}}, utf::ToUtf16(kMpdQueueName), kQueuePlace}; }

/** The name of a stored playlist's id; null for anything else. */
const std::string* StoredName(const PlaylistId& playlist)
{
    // Points into `playlist`, so the result must not outlive the id it was taken from.
    return playlist.number == kStored ? &playlist.name : nullptr;
}

Error NotStored() { return Fail(Failure::InvalidArgument, "not one of MPD's playlists"); }

/** MPD gives no file sizes: a song that plays counts as 128 kbit/s of its length, at least 1 byte. */
std::int32_t SizeOf(const MpdSong& song)
{
    // 0 marks an entry that cannot play; the lower bound of 1 below keeps a song of unknown length
    // apart from it.
    if (!song.loads)
        return 0;
    // 128 kbit/s is 16000 bytes a second: 180 seconds give 2880000, a length of 0 gives 1. The
    // upper bound is the largest value the signed 32-bit result can hold.
    return std::int32_t(std::min<unsigned long>(std::max(1ul, song.durationSeconds * 16000ul), 0x7FFFFFFFul));
}

Track TrackOf(const MpdSong& song)
{
    // Held at the largest signed 32-bit value, so that the conversion below cannot turn negative;
    // 215 seconds give 215000.
    const auto durationMs = std::min<unsigned long>(song.durationSeconds * 1000ul, 0x7FFFFFFFul);
    return {utf::ToUtf16(song.title), utf::ToUtf16(song.album), utf::ToUtf16(song.artist), SizeOf(song),
            std::int32_t(durationMs)};
}

// Reads the first value of a tag that may have several. A missing tag comes as null, which a
// std::string must not be built from, so it becomes empty text.
std::string Tag(const mpd_song* song, mpd_tag_type tag)
{
    const char* value = mpd_song_get_tag(song, tag, 0);
    return value ? value : "";
}

// Copies everything out of `song`, so the caller can free it right afterwards. `fromDatabase` says
// that the listing holds only songs that load, which skips the test at the end.
MpdSong SongOf(const mpd_song* song, bool fromDatabase)
{
    MpdSong out;
    out.uri = mpd_song_get_uri(song);
    out.title = Tag(song, MPD_TAG_TITLE);
    if (out.title.empty()) {
        // Untagged: the file's name without folder and extension.
        std::string name = out.uri.substr(out.uri.find_last_of('/') + 1);
        // "rock/01 Intro.flac" gives "01 Intro". A dot in first place is no extension: ".flac"
        // stays whole rather than becoming an empty title. Without a slash, npos + 1 is 0 and the
        // whole URI is the name.
        if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
            name.erase(dot);
        out.title = name;
    }
    out.album = Tag(song, MPD_TAG_ALBUM);
    out.artist = Tag(song, MPD_TAG_ARTIST);
    out.durationSeconds = mpd_song_get_duration(song);
    // A stored playlist's entry the database lacks comes without its modification time; a URL never has one.
    out.loads = fromDatabase || mpd_song_get_last_modified(song) != 0 || out.uri.find("://") != std::string::npos;
    return out;
}

/** Reads the songs of a listing that was sent; false when MPD failed. */
bool ReceiveSongs(mpd_connection* c, bool fromDatabase, std::vector<MpdSong>& songs)
{
    // A listing can also hold folders and playlists; they are skipped but still have to be freed.
    // The song belongs to its entity, so it is copied before the entity goes.
    while (mpd_entity* entity = mpd_recv_entity(c)) {
        if (mpd_entity_get_type(entity) == MPD_ENTITY_TYPE_SONG)
            songs.push_back(SongOf(mpd_entity_get_song(entity), fromDatabase));
        mpd_entity_free(entity);
    }
    // The loop ends in the same way at the end of the list and on an error; finishing the response
    // tells the two apart and leaves the connection ready for the next command.
    return mpd_response_finish(c);
}

/** The songs in MPD's queue, in its order; false when MPD failed. */
bool ReceiveQueue(mpd_connection* c, std::vector<MpdSong>& songs)
{
    // Run may call a second time, so songs of a broken first attempt must not stay in front.
    songs.clear();
    return mpd_send_list_queue_meta(c) && ReceiveSongs(c, true, songs);
}

/** What loading playlist `name` puts into the queue, song by song, in order; false when MPD failed. */
bool ReceiveLoadedUris(mpd_connection* c, const std::string& name, std::vector<std::string>& uris)
{
    uris.clear();
    if (name == kMpdLibraryName) {
        // "add /" adds the database's songs in the order this lists them.
        if (!mpd_send_list_all(c, ""))
            return false;
        // This listing carries no tags, which is enough here as only the URIs are compared.
        while (mpd_entity* entity = mpd_recv_entity(c)) {
            if (mpd_entity_get_type(entity) == MPD_ENTITY_TYPE_SONG)
                uris.emplace_back(mpd_song_get_uri(mpd_entity_get_song(entity)));
            mpd_entity_free(entity);
        }
        return mpd_response_finish(c);
    }
    // Entries that do not load never reach the queue and are left out, or each comparison with it
    // would fail: a stored list of a, b (missing) and c gives a, c.
    std::vector<MpdSong> songs;
    if (!mpd_send_list_playlist_meta(c, name.c_str()) || !ReceiveSongs(c, false, songs))
        return false;
    for (MpdSong& song : songs)
        if (song.loads)
            uris.push_back(std::move(song.uri));
    return true;
}

/** Clears a refusal of MPD's for something that is not there; false for any other error, which stays. */
bool ClearNoSuchThing(mpd_connection* c)
{
    // The order matters: a server error code exists only for a server error, and the error is
    // cleared only once both tests hold. KeepQueue needs this when there is no kept queue to
    // remove yet.
    return mpd_connection_get_error(c) == MPD_ERROR_SERVER &&
           mpd_connection_get_server_error(c) == MPD_SERVER_ERROR_NO_EXIST && mpd_connection_clear_error(c);
}

/** Fills MPD's queue with playlist `name`. */
bool Load(mpd_connection* c, const std::string& name)
{
    // Both add and load append to the queue, so without the clear the old songs would stay in
    // front and positions would be off.
    if (!mpd_run_clear(c))
        return false;
    return name == kMpdLibraryName ? mpd_run_add(c, "/") : mpd_run_load(c, name.c_str());
}

/** MPD's queue position of a playlist's entry: the queue holds only the entries that load. */
std::size_t QueuePosition(const std::vector<MpdSong>& songs, std::size_t entry)
{
    // For a, b (missing), c, entry 2 counts only a before it and gives position 1. `entry` must
    // not exceed the number of songs.
    return std::size_t(std::count_if(songs.begin(), songs.begin() + std::ptrdiff_t(entry),
                                     [](const MpdSong& s) { return s.loads; }));
}

/** MPD's status, freed at the end of the scope; null (with the connection's error set) when it could not be read. */
struct StatusHolder {
    // A snapshot: commands sent later do not change it, so a method that needs the queue length
    // after a load must make a new holder.
    explicit StatusHolder(mpd_connection* c) : status(mpd_run_status(c)) {}
    ~StatusHolder()
    {
        if (status)
            mpd_status_free(status);
    }
    // A copy would free the same status twice.
    StatusHolder(const StatusHolder&) = delete;
    StatusHolder& operator=(const StatusHolder&) = delete;
    mpd_status* status;
};

/** MPD's statistics, freed at the end of the scope; null (with the connection's error set) when they could not be read. */
struct StatsHolder {
    explicit StatsHolder(mpd_connection* c) : stats(mpd_run_stats(c)) {}
    ~StatsHolder()
    {
        if (stats)
            mpd_stats_free(stats);
    }
    // As with the status, a copy would free the statistics twice.
    StatsHolder(const StatsHolder&) = delete;
    StatsHolder& operator=(const StatsHolder&) = delete;
    mpd_stats* stats;
};

} // namespace

// Does not connect; the first operation that goes through Run does.
MpdBackend::MpdBackend(MpdAddress address, std::function<void(const std::string&)> report)
    : address_(std::move(address)), report_(std::move(report))
{
}

MpdBackend::~MpdBackend() { Drop(); }

std::string MpdBackend::Address() const
{
    // As libmpdclient resolves it: the settings' host and port, else MPD_HOST (its password left out) and MPD_PORT.
    mpd_settings* settings =
        mpd_settings_new(address_.host.empty() ? nullptr : address_.host.c_str(), address_.port, 0, nullptr, nullptr);
    // No settings could be allocated; callers still get text they can put into a message.
    if (!settings)
        return "an unknown address";
    const char* host = mpd_settings_get_host(settings);
    std::string text = host ? host : "localhost";
    // A socket (a path, or an abstract name after '@') has no port.
    if (!text.empty() && text.front() != '/' && text.front() != '@' && mpd_settings_get_port(settings) != 0) {
        text += ':';
        text += std::to_string(mpd_settings_get_port(settings));
    }
    // `host` points into the settings, so they are freed only after the text was copied.
    mpd_settings_free(settings);
    return text;
}

// Can be called with no connection. The null afterwards is what makes the next Connect build a new
// one.
void MpdBackend::Drop()
{
    if (connection_)
        mpd_connection_free(connection_);
    connection_ = nullptr;
}

// Gives the kept connection or makes one; null when that fails. connection_ is set only after the
// connection and any password were accepted, so the other methods never see a half-made one.
mpd_connection* MpdBackend::Connect()
{
    // Handed out without a test: that MPD went away shows only when a command fails, which is why
    // Run tries again.
    if (connection_)
        return connection_;
    const char* environmentTimeout = std::getenv("MPD_TIMEOUT");
    const unsigned timeout = address_.timeoutMs != 0 ? address_.timeoutMs
                             : environmentTimeout && *environmentTimeout ? 0 // libmpdclient reads it
                                                                         : kDefaultMpdTimeoutMs;
    mpd_connection* c =
        mpd_connection_new(address_.host.empty() ? nullptr : address_.host.c_str(), address_.port, timeout);
    // libmpdclient gives null only when memory runs out. lastFault_ is not set here, so Run has a
    // message of its own for this case.
    if (!c)
        return nullptr;
    const std::string where = "MPD at " + Address();
    std::string fault;
    // A failed connection still comes as an object that carries the error, and it has to be freed
    // like a good one.
    if (mpd_connection_get_error(c) != MPD_ERROR_SUCCESS) {
        fault = "cannot reach " + where + ": " + mpd_connection_get_error_message(c);
    } else if (const mpd_settings* settings = mpd_connection_get_settings(c);
               settings && mpd_settings_get_password(settings) && !mpd_run_password(c, mpd_settings_get_password(settings))) {
        // libmpdclient takes a password out of the settings but does not send it, so it is sent
        // above by hand. The message names only the address.
        fault = where + " refuses the password";
    }
    if (!fault.empty()) {
        mpd_connection_free(c);
        // One line per new fault, not one per call.
        if (fault != lastFault_) {
            lastFault_ = fault;
            if (report_)
                report_(fault);
        }
        return nullptr;
    }
    // Reported only after a fault, so a first connection that works stays silent.
    if (!lastFault_.empty()) {
        lastFault_.clear();
        if (report_)
            report_(where + " is reachable again");
    }
    connection_ = c;
    // Counts connections made. The queue's version is only comparable within one run of MPD, so
    // cached marks carry this number too, and a new connection makes them stale.
    ++connections_;
    return c;
}

// Splits failures in two: a command MPD refused leaves the connection usable once the error is
// cleared; anything else, such as a timeout or a closed socket, drops it.
bool MpdBackend::Recover(mpd_connection* c)
{
    const mpd_error error = mpd_connection_get_error(c);
    // Copied first, because the text belongs to the connection and goes when the error is cleared
    // or the connection is freed.
    const std::string message = mpd_connection_get_error_message(c);
    if (error == MPD_ERROR_SERVER && mpd_connection_clear_error(c))
        return true;
    if (report_)
        report_("the connection to MPD failed: " + message);
    Drop();
    return false;
}

// `call` must leave no response half read when it succeeds, and must not call Run itself, since
// the inner Run could free the connection the outer one still uses.
Result<void> MpdBackend::Run(const std::function<bool(mpd_connection*)>& call)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Noted before Connect, which sets connection_ and would make a new connection look like a
        // kept one.
        const bool kept = connection_ != nullptr;
        mpd_connection* c = Connect();
        if (!c)
            return Fail(Failure::Refused, lastFault_.empty() ? "cannot reach MPD at " + Address() : lastFault_);
        const bool done = call(c);
        const mpd_error error = mpd_connection_get_error(c);
        // The connection's error decides before the call's answer: CurrentTrack answers true even
        // when its read failed, and that failure is caught here. A false without an error means
        // that MPD lacks something, such as a mixer.
        if (error == MPD_ERROR_SUCCESS)
            return done ? Result<void>() : Fail(Failure::Refused, "MPD cannot do it");
        const std::string reason = std::string("MPD: ") + mpd_connection_get_error_message(c);
        // Only a break of a kept connection goes round again. A refusal would be refused again,
        // and a connection made just now that already failed gives no reason to hope for the next.
        // `c` may be freed by Recover, so it is not touched afterwards.
        if (Recover(c) || error == MPD_ERROR_SERVER || !kept)
            return Fail(Failure::Refused, reason);
        // A kept connection broke (MPD went away and may be back): once more on a new one.
    }
    return Fail(Failure::Refused, "the connection to MPD failed twice");
}

std::u16string MpdBackend::SourceName() { return utf::ToUtf16(kMpdLibraryName); }

Result<std::vector<PlaylistInfo>> MpdBackend::Playlists()
{
    std::vector<PlaylistInfo> playlists;
    Result<void> listed = Run([&](mpd_connection* c) {
        // Assigned, not appended, so that a second attempt starts from these two again.
        playlists = {StoredPlaylist(kMpdLibraryName, kLibraryPlace), QueuePlaylist()};
        if (!mpd_send_list_playlists(c))
            return false;
        while (mpd_playlist* playlist = mpd_recv_playlist(c)) {
            // The size before the push is the new entry's place: the first stored playlist gets 2,
            // which is kFirstStoredPlace.
            playlists.push_back(StoredPlaylist(mpd_playlist_get_path(playlist), playlists.size()));
            mpd_playlist_free(playlist);
        }
        return mpd_response_finish(c);
    });
    if (!listed)
        return listed.error();
    return playlists;
}

Result<std::vector<MpdSong>> MpdBackend::Songs(const PlaylistId& playlist)
{
    const std::string* name = StoredName(playlist);
    // A null name is fine for the queue alone; any other number belongs to nothing MPD has.
    if (!name && playlist.number != kQueue)
        return NotStored();
    std::vector<MpdSong> songs;
    Result<void> listed = Run([&](mpd_connection* c) {
        songs.clear();
        if (!name)
            return ReceiveQueue(c, songs);
        const bool library = *name == kMpdLibraryName;
        // The database listing holds only songs MPD has, while a stored playlist can name files
        // that are gone; `library` passes that difference on to SongOf.
        if (!(library ? mpd_send_list_all_meta(c, "") : mpd_send_list_playlist_meta(c, name->c_str())))
            return false;
        return ReceiveSongs(c, library, songs);
    });
    if (!listed)
        return listed.error();
    return songs;
}

// Keeps the last listing in queueListing_ under its connection number and queue version, so
// repeated calls cost one status command instead of the whole queue.
Result<TrackList> MpdBackend::QueueTracks()
{
    std::optional<TrackList> listed;
    Result<void> read = Run([&](mpd_connection* c) {
        listed.reset();
        // A look at the version first: while it and the connection stay the same, the queue is what was read.
        {
            StatusHolder s(c);
            if (!s.status)
                return false;
            // A listing read as version 57 on connection 3 serves until either number changes;
            // version 57 on connection 4 may be another queue.
            if (queueListing_ && queueListing_->connection == connections_ &&
                queueListing_->version == mpd_status_get_queue_version(s.status)) {
                listed = queueListing_->tracks;
                return true;
            }
        }
        // MPD runs a command list without another client's commands in between: the version is the songs'.
        if (!mpd_command_list_begin(c, true) || !mpd_send_status(c) || !mpd_send_list_queue_meta(c) ||
            !mpd_command_list_end(c))
            return false;
        mpd_status* status = mpd_recv_status(c);
        if (!status)
            return false;
        const unsigned version = mpd_status_get_queue_version(status);
        mpd_status_free(status);
        // Steps from the status to the song list; the command list was begun with separate answers
        // for its commands, which this needs.
        if (!mpd_response_next(c))
            return false;
        std::vector<Track> tracks;
        while (mpd_song* song = mpd_recv_song(c)) {
            tracks.push_back(TrackOf(SongOf(song, true)));
            mpd_song_free(song);
        }
        if (!mpd_response_finish(c))
            return false;
        // Stored only after the whole response was read without error, so a listing cut short
        // never gets cached.
        queueListing_ = QueueListing{connections_, version, TrackList(std::move(tracks))};
        listed = queueListing_->tracks;
        return true;
    });
    if (!read)
        return read.error();
    return *std::move(listed);
}

Result<TrackList> MpdBackend::Tracks(const PlaylistId& playlist)
{
    if (playlist.number == kQueue)
        return QueueTracks();
    Result<std::vector<MpdSong>> songs = Songs(playlist);
    if (!songs)
        return songs.error();
    std::vector<Track> tracks;
    tracks.reserve(songs->size());
    for (const MpdSong& song : *songs)
        tracks.push_back(TrackOf(song));
    return TrackList(std::move(tracks));
}

// Reads the numbers that change when the queue or the loaded playlist does, and where that
// playlist stands now. loaded_ must be set. `loadedLength` is filled only for the library, whose
// song count MPD gives without a listing.
bool MpdBackend::ReadMarks(mpd_connection* c, Marks& marks, LoadedNow& now, std::optional<unsigned>& loadedLength)
{
    now = {};
    loadedLength.reset();
    StatusHolder s(c);
    if (!s.status)
        return false;
    // The last mark, the playlist's own time of change, is filled in below.
    marks = {connections_, mpd_status_get_queue_version(s.status), mpd_status_get_queue_length(s.status), 0};
    if (loaded_->name == kMpdLibraryName) {
        StatsHolder stats(c);
        if (!stats.stats)
            return false;
        // The database's update time stands in for a change time, as the library is not a stored
        // playlist.
        marks.playlistModified = mpd_stats_get_db_update_time(stats.stats);
        loadedLength = mpd_stats_get_number_of_songs(stats.stats);
        now.position = kLibraryPlace;
        return true;
    }
    if (!mpd_send_list_playlists(c))
        return false;
    std::size_t position = kFirstStoredPlace;
    while (mpd_playlist* playlist = mpd_recv_playlist(c)) {
        // The loop runs on after the match, since the rest of the response has to be read. Without
        // a match now.position stays empty, which is an answer and not a failure.
        if (!now.position && loaded_->name == mpd_playlist_get_path(playlist)) {
            now.position = position;
            marks.playlistModified = static_cast<unsigned long>(mpd_playlist_get_last_modified(playlist));
        }
        ++position;
        mpd_playlist_free(playlist);
    }
    return mpd_response_finish(c);
}

// Answers whether the queue still is what loading loaded_ put there, from the cheapest test to the
// dearest: marks, lengths, then song by song. False means only that MPD failed; the answer itself
// is in `now`.
bool MpdBackend::ExamineLoaded(mpd_connection* c, LoadedNow& now)
{
    now = {};
    if (!loaded_)
        return true;
    Marks marks;
    std::optional<unsigned> loadedLength;
    if (!ReadMarks(c, marks, now, loadedLength))
        return false;
    if (!now.position)
        return true; // MPD no longer has it: whatever the queue holds is the queue's own
    // `compared` is empty after a load or a restored state and then equals no marks, which forces
    // a real comparison.
    if (loaded_->compared == marks) {
        now.inQueue = loaded_->inQueue;
        return true;
    }
    // Something changed, or the connection is new: compare the songs themselves, once for these marks.
    bool same = !loadedLength || *loadedLength == marks.queueLength;
    // With 5000 songs in the library and 12 in the queue the answer is already no, and neither
    // list is fetched.
    if (same) {
        std::vector<std::string> expected;
        std::vector<MpdSong> queued;
        if (!ReceiveLoadedUris(c, loaded_->name, expected))
            return false;
        // The queue itself is read only when the number of songs agrees.
        same = expected.size() == marks.queueLength;
        if (same && !ReceiveQueue(c, queued))
            return false;
        // The test of `same` comes first because `queued` is still empty when the lengths
        // differed. Order counts: the same songs moved about are no longer the load.
        same = same && std::equal(expected.begin(), expected.end(), queued.begin(), queued.end(),
                                  [](const std::string& uri, const MpdSong& song) { return uri == song.uri; });
    }
    // Reached only when the lists needed were read in full; a failure above leaves the earlier
    // marks and answer alone.
    loaded_->compared = marks;
    loaded_->inQueue = same;
    now.inQueue = same;
    return true;
}

// For use right after Replace in the same call: the queue was just filled, so it is taken as the
// load without a comparison. If the marks cannot be read, `compared` stays empty and the next
// ExamineLoaded compares the songs.
void MpdBackend::MarkLoaded(mpd_connection* c)
{
    Marks marks;
    LoadedNow now;
    std::optional<unsigned> loadedLength;
    if (ReadMarks(c, marks, now, loadedLength)) {
        loaded_->compared = marks;
        loaded_->inQueue = true;
    }
}

// True means the queue may be replaced. On false nothing was cleared yet, and Replace stops before
// Load.
bool MpdBackend::KeepQueue(mpd_connection* c)
{
    LoadedNow now;
    if (!ExamineLoaded(c, now))
        return false;
    if (now.inQueue)
        return true; // a stored playlist's load, which can be chosen again as it is
    StatusHolder s(c);
    if (!s.status)
        return false;
    const unsigned length = mpd_status_get_queue_length(s.status);
    // An empty queue is not saved, so the queue kept earlier survives.
    if (length == 0)
        return true;
    // The latest queue only: the one kept before goes first (MPD saves only under a name that is free).
    if ((!mpd_run_rm(c, kMpdKeptQueueName) && !ClearNoSuchThing(c)) || !mpd_run_save(c, kMpdKeptQueueName)) {
        // The connection's error is only read here, not cleared, so that Run can still report and
        // handle it.
        if (report_)
            report_(std::string("cannot keep MPD's queue as the stored playlist \"") + kMpdKeptQueueName +
                    "\", so it stays as it is: " + mpd_connection_get_error_message(c));
        return false;
    }
    if (report_)
        report_("kept MPD's queue (" + std::to_string(length) + (length == 1 ? " song" : " songs") +
                ") as the stored playlist \"" + kMpdKeptQueueName + "\"");
    return true;
}

bool MpdBackend::Replace(mpd_connection* c, const std::string& name)
{
    if (!KeepQueue(c) || !Load(c, name))
        return false;
    // Set only after the load worked. If the load failed after the clear, the old name stays, but
    // the queue's marks have changed and the next look compares again.
    loaded_ = Loaded{name, std::nullopt, false};
    return true;
}

Result<void> MpdBackend::StartPlaylist(const std::string& name)
{
    return Run([&](mpd_connection* c) {
        if (!Replace(c, name))
            return false;
        // Read after the load, as the length of the new queue decides whether there is a first
        // song to play.
        StatusHolder s(c);
        if (!s.status)
            return false;
        // An empty playlist (or one whose files are all gone) leaves MPD stopped.
        if (mpd_status_get_queue_length(s.status) != 0 && !mpd_run_play_pos(c, 0))
            return false;
        MarkLoaded(c);
        return true;
    });
}

Result<void> MpdBackend::PlayFirstTrack(const PlaylistId& playlist)
{
    if (playlist.number == kQueue) {
        // The queue plays as it is, from its first song; an empty one has nothing to play.
        return Run([](mpd_connection* c) {
            StatusHolder s(c);
            if (!s.status)
                return false;
            // An empty queue counts as success and sends no play command.
            return mpd_status_get_queue_length(s.status) == 0 || mpd_run_play_pos(c, 0);
        });
    }
    const std::string* name = StoredName(playlist);
    return name ? StartPlaylist(*name) : NotStored();
}

Result<void> MpdBackend::PlayEntry(const PlaylistId& playlist, std::size_t entry)
{
    if (playlist.number == kQueue)
        return PlayQueued(entry);
    const std::string* stored = StoredName(playlist);
    if (!stored)
        return NotStored();
    const std::string name = *stored;
    Result<std::vector<MpdSong>> listed = Songs(playlist);
    if (!listed)
        return listed.error();
    const std::vector<MpdSong>& songs = *listed;
    // Tested against the whole playlist, entries that do not load included, because `entry` counts
    // them too.
    if (entry >= songs.size())
        return Fail(Failure::InvalidArgument, "the playlist has no such entry");
    if (!songs[entry].loads)
        return Fail(Failure::MissingFile, "MPD's database does not have " + songs[entry].uri);
    // Counted from the playlist's entries, so it holds both for a queue that still is this load
    // and for a new load.
    const std::size_t position = QueuePosition(songs, entry);
    return Run([&](mpd_connection* c) {
        LoadedNow now;
        if (loaded_ && loaded_->name == name && !ExamineLoaded(c, now))
            return false;
        // The queue plays on as it is when it still is this playlist's load; otherwise the playlist replaces it.
        const bool inQueue = loaded_ && loaded_->name == name && now.inQueue;
        if (!inQueue && !Replace(c, name))
            return false;
        if (!mpd_run_play_pos(c, unsigned(position)))
            return false;
        // When the queue was kept as it is, ExamineLoaded has already stored the marks.
        if (!inQueue)
            MarkLoaded(c);
        return true;
    });
}

Result<void> MpdBackend::Play()
{
    // Carried out of the lambda so that StartPlaylist, which has a Run of its own, starts only
    // after this one ended.
    bool emptyQueue = false;
    Result<void> played = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        emptyQueue = mpd_status_get_queue_length(s.status) == 0;
        return emptyQueue || mpd_run_play(c);
    });
    // Nothing queued: start the playlist loaded last, else the library.
    if (played && emptyQueue)
        return StartPlaylist(loaded_ ? loaded_->name : std::string(kMpdLibraryName));
    return played;
}

Result<void> MpdBackend::Pause()
{
    return Run([](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        // Nothing is sent when MPD is stopped or paused already; that counts as success.
        return mpd_status_get_state(s.status) != MPD_STATE_PLAY || mpd_run_pause(c, true);
    });
}

Result<void> MpdBackend::NextTrack()
{
    return Run([](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        const mpd_state state = mpd_status_get_state(s.status);
        // MPD refuses this command while stopped, so it is not sent then and the call succeeds
        // without effect.
        return (state != MPD_STATE_PLAY && state != MPD_STATE_PAUSE) || mpd_run_next(c);
    });
}

Result<void> MpdBackend::PreviousTrack()
{
    return Run([](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        const mpd_state state = mpd_status_get_state(s.status);
        // As in NextTrack, a stopped MPD gives success without a command.
        return (state != MPD_STATE_PLAY && state != MPD_STATE_PAUSE) || mpd_run_previous(c);
    });
}

Result<PlayerState> MpdBackend::State()
{
    PlayerState state = PlayerState::Stopped;
    Result<void> read = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        switch (mpd_status_get_state(s.status)) {
        case MPD_STATE_PLAY:
            state = PlayerState::Playing;
            break;
        case MPD_STATE_PAUSE:
            state = PlayerState::Paused;
            break;
        // Covers stopped as well as a state libmpdclient does not know.
        default:
            state = PlayerState::Stopped;
        }
        return true;
    });
    if (!read)
        return read.error();
    return state;
}

Result<std::int32_t> MpdBackend::Volume()
{
    std::int32_t volume = 0;
    Result<void> read = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status || mpd_status_get_volume(s.status) < 0)
            return false; // no mixer: MPD has no volume to give
        volume = mpd_status_get_volume(s.status);
        // Muted at 40, MPD says 0 and the answer is 40. If another client then sets 25, the answer
        // is 25 and the 40 is forgotten.
        if (mutedVolume_ && volume == 0)
            volume = *mutedVolume_;
        else
            mutedVolume_.reset(); // turned up meanwhile by someone else: not muted any more
        return true;
    });
    if (!read)
        return read.error();
    return volume;
}

Result<void> MpdBackend::SetVolume(std::int32_t volume)
{
    volume = std::clamp(volume, 0, 100);
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status || mpd_status_get_volume(s.status) < 0)
            return false;
        // While muted nothing is sent, so it stays silent: SetVolume(70) only changes what
        // SetMuted(false) will restore.
        if (mutedVolume_ && mpd_status_get_volume(s.status) == 0) {
            mutedVolume_ = volume;
            return true;
        }
        mutedVolume_.reset();
        return mpd_run_set_volume(c, unsigned(volume));
    });
}

Result<bool> MpdBackend::Muted()
{
    bool muted = false;
    Result<void> read = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        // A volume of 0 alone is not a mute: without a volume put aside somebody simply turned it
        // down to 0.
        muted = mutedVolume_ && mpd_status_get_volume(s.status) == 0;
        if (!muted)
            mutedVolume_.reset();
        return true;
    });
    if (!read)
        return read.error();
    return muted;
}

Result<void> MpdBackend::SetMuted(bool muted)
{
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status || mpd_status_get_volume(s.status) < 0)
            return false;
        const int volume = mpd_status_get_volume(s.status);
        const bool isMuted = mutedVolume_ && volume == 0;
        // A second mute must stop here, or it would put the current 0 aside and lose the volume to
        // restore.
        if (muted == isMuted)
            return true;
        if (muted) {
            if (!mpd_run_set_volume(c, 0))
                return false;
            // Put aside only after MPD took the 0, so a failed mute leaves no false mark. Muting
            // at volume 0 keeps 0, and the unmute then restores 0.
            mutedVolume_ = volume;
            return true;
        }
        // Has a value here: `muted` is false and differs from isMuted, so isMuted is true, which
        // requires it.
        const auto restored = unsigned(*mutedVolume_);
        if (!mpd_run_set_volume(c, restored))
            return false;
        mutedVolume_.reset();
        return true;
    });
}

// The playlist is ignored, as MPD has one random setting for its whole player; SetShuffle and the
// repeat methods treat it alike.
Result<bool> MpdBackend::Shuffle(const PlaylistId&)
{
    bool random = false;
    Result<void> read = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        random = mpd_status_get_random(s.status);
        return true;
    });
    if (!read)
        return read.error();
    return random;
}

Result<void> MpdBackend::SetShuffle(const PlaylistId&, bool shuffle)
{
    return Run([&](mpd_connection* c) { return mpd_run_random(c, shuffle); });
}

Result<RepeatMode> MpdBackend::Repeat(const PlaylistId&)
{
    RepeatMode mode = RepeatMode::Off;
    Result<void> read = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        const bool repeat = mpd_status_get_repeat(s.status);
        // Only the lasting single mode counts; with repeat on, MPD's one-shot single reads as All.
        // Single without repeat reads as Off.
        const bool single = mpd_status_get_single_state(s.status) == MPD_SINGLE_ON;
        mode = repeat ? (single ? RepeatMode::One : RepeatMode::All) : RepeatMode::Off;
        return true;
    });
    if (!read)
        return read.error();
    return mode;
}

Result<void> MpdBackend::SetRepeat(const PlaylistId&, RepeatMode mode)
{
    return Run([&](mpd_connection* c) {
        // One sets repeat and single, All sets repeat alone, Off clears both. The second command
        // is sent only when the first worked.
        return mpd_run_repeat(c, mode != RepeatMode::Off) &&
               mpd_run_single_state(c, mode == RepeatMode::One ? MPD_SINGLE_ON : MPD_SINGLE_OFF);
    });
}

Result<std::optional<CurrentEntry>> MpdBackend::CurrentTrack()
{
    std::optional<CurrentEntry> current;
    Result<void> read = Run([&](mpd_connection* c) {
        current.reset();
        if (mpd_song* song = mpd_run_current_song(c)) {
            // The entry is given as one of the queue even when the queue is a playlist's load,
            // because the song's position counts queue places, which differ from the playlist's
            // where entries did not load.
            current = CurrentEntry{QueuePlaylist(), mpd_song_get_pos(song), TrackOf(SongOf(song, true))};
            mpd_song_free(song);
        }
        // Null above means no current song or a failure; Run sees the connection's error and tells
        // them apart.
        return true;
    });
    if (!read)
        return read.error();
    return current;
}

Result<void> MpdBackend::PlayQueued(std::size_t position)
{
    bool outside = false;
    Result<void> played = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        // Kept in a flag so that a wrong position gives InvalidArgument, where a plain false would
        // become Refused.
        outside = position >= mpd_status_get_queue_length(s.status);
        return outside || mpd_run_play_pos(c, unsigned(position));
    });
    if (played && outside)
        return Fail(Failure::InvalidArgument, "MPD's queue has no such entry");
    return played;
}

Result<std::optional<PlaylistInfo>> MpdBackend::CurrentPlaylist()
{
    std::optional<PlaylistInfo> current;
    Result<void> read = Run([&](mpd_connection* c) {
        LoadedNow now;
        if (!ExamineLoaded(c, now))
            return false;
        // inQueue is true only when loaded_ is set and MPD still lists it, so both the name and
        // the position exist. On success there is always a playlist, the queue if nothing else.
        current = now.inQueue ? StoredPlaylist(loaded_->name, now.position) : QueuePlaylist();
        return true;
    });
    if (!read)
        return read.error();
    return current;
}

// The marks are not included, as connection numbers mean nothing to another run; after a restore
// the first look compares the songs again.
nlohmann::json MpdBackend::CaptureState() const
{
    nlohmann::json state = nlohmann::json::object();
    if (loaded_)
        state["currentPlaylist"] = loaded_->name;
    if (mutedVolume_)
        state["mutedVolume"] = *mutedVolume_;
    return state;
}

void MpdBackend::RestoreState(const nlohmann::json& state)
{
    if (!state.is_object())
        return;
    // Makes no call to MPD: whether the queue still is this playlist is found out when
    // ExamineLoaded next runs.
    if (const auto it = state.find("currentPlaylist"); it != state.end() && it->is_string())
        loaded_ = Loaded{it->get<std::string>(), std::nullopt, false};
    // The range is tested because SetMuted later sends this number to MPD as an unsigned volume; a
    // value outside 0..100 is left out like one of the wrong type.
    if (const auto it = state.find("mutedVolume"); it != state.end() && it->is_number_integer() && *it >= 0 && *it <= 100)
        mutedVolume_ = it->get<std::int32_t>();
}

} // namespace player
