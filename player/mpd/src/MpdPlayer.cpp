/*
 * Controls an MPD server through libmpdclient over one connection that is kept between calls. The
 * playback, status and listing methods hand a lambda to Run, which connects when needed, tries
 * once more if a kept connection turns out to be broken, and makes an HRESULT of the outcome. A
 * lambda can therefore run twice and has to reset what it fills. Two things are remembered here
 * because MPD's status doesn't tell them: which playlist was loaded last, and the volume to go
 * back to after muting. Both are checked against MPD when used, as other clients may change the
 * queue or the volume. Nothing here takes a lock, so calls must come one at a time.
 */
#include <player/MpdPlayer.h>

#include <mpd/client.h>

#include <algorithm>
#include <cstdlib>

namespace player {
namespace {

// Takes the first value of a tag that may have several. A missing tag comes as null, from which a
// std::string must not be built, so it becomes an empty string.
std::string Tag(const mpd_song* song, mpd_tag_type tag)
{
    const char* value = mpd_song_get_tag(song, tag, 0);
    return value ? value : "";
}

// Copies all it needs out of the mpd_song, so the callers can free that song straight afterwards.
MpdSong SongOf(const mpd_song* song, bool fromDatabase)
{
    MpdSong out;
    out.uri = mpd_song_get_uri(song);
    out.title = Tag(song, MPD_TAG_TITLE);
    // For "rock/intro.live.mp3" this gives "intro.live": only the last extension goes. Without a
    // slash find_last_of returns npos, and npos + 1 is 0, so the whole URI is taken as the name.
    if (out.title.empty()) {
        // Untagged: the file's name without folder and extension.
        std::string name = out.uri.substr(out.uri.find_last_of('/') + 1);
        // A dot in first place starts a name such as ".hidden" and no extension; cutting there
        // would leave an empty title.
        if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
            name.erase(dot);
        out.title = name;
    }
    out.album = Tag(song, MPD_TAG_ALBUM);
    out.artist = Tag(song, MPD_TAG_ARTIST);
    out.durationSeconds = mpd_song_get_duration(song);
    // A stored playlist's entry the database lacks comes without its modification time.
    out.inDatabase = fromDatabase || mpd_song_get_last_modified(song) != 0;
    return out;
}

/** Reads the songs of a listing that was sent. */
void ReceiveSongs(mpd_connection* c, bool fromDatabase, std::vector<MpdSong>& songs)
{
    while (mpd_entity* entity = mpd_recv_entity(c)) {
        // A listing of the library also brings directories and playlist files, which are skipped
        // but still have to be freed.
        if (mpd_entity_get_type(entity) == MPD_ENTITY_TYPE_SONG)
            songs.push_back(SongOf(mpd_entity_get_song(entity), fromDatabase));
        mpd_entity_free(entity);
    }
    // Ends the response, without which the connection takes no further command. A failure isn't
    // returned here: it stays on the connection, where Run finds it.
    mpd_response_finish(c);
}

/** Fills MPD's queue with playlist `name`. */
bool Load(mpd_connection* c, const std::string& name)
{
    // Both `add` and `load` append to the queue, so it has to be emptied first. If the second step
    // fails, the old queue is already gone.
    if (!mpd_run_clear(c))
        return false;
    return name == kMpdLibraryName ? mpd_run_add(c, "/") : mpd_run_load(c, name.c_str());
}

/** MPD's queue position of a playlist's entry: the queue holds only the entries the database has. */
std::size_t QueuePosition(const std::vector<MpdSong>& songs, std::size_t entry)
{
    // Counts the database's songs ahead of the entry. With three songs of which the second is
    // missing, entry 2 is at queue position 1. The entry itself must be in the database, which
    // PlayEntry checks beforehand.
    return std::size_t(std::count_if(songs.begin(), songs.begin() + std::ptrdiff_t(entry),
                                     [](const MpdSong& s) { return s.inDatabase; }));
}

} // namespace

// Only stores the settings; the connection is opened by the first call that needs it.
MpdPlayer::MpdPlayer(MpdAddress address, std::function<void(const std::string&)> report)
    : address_(std::move(address)), report_(std::move(report))
{
}

MpdPlayer::~MpdPlayer() { Drop(); }

std::string MpdPlayer::Address() const
{
    // As libmpdclient resolves it: the settings' host and port, else MPD_HOST (its password left out) and MPD_PORT.
    mpd_settings* settings =
        mpd_settings_new(address_.host.empty() ? nullptr : address_.host.c_str(), address_.port, 0, nullptr, nullptr);
    if (!settings)
        return "an unknown address";
    const char* host = mpd_settings_get_host(settings);
    std::string text = host ? host : "localhost";
    // A socket (a path, or an abstract name after '@') has no port.
    if (!text.empty() && text.front() != '/' && text.front() != '@' && mpd_settings_get_port(settings) != 0) {
        // Host "den" with port 6600 becomes "den:6600".
        text += ':';
        text += std::to_string(mpd_settings_get_port(settings));
    }
    // `host` points into the settings, so they can be freed only now that it has been copied into
    // `text`.
    mpd_settings_free(settings);
    return text;
}

// Can be called with or without a connection. Setting the pointer to null is what makes the next
// Connect open a new one.
void MpdPlayer::Drop()
{
    if (connection_)
        mpd_connection_free(connection_);
    connection_ = nullptr;
}

// Returns the kept connection or opens one, and null when that fails. The connection stays owned
// by this object; callers must not free it. It is stored only after any password has been
// accepted, so a kept connection is ready for commands.
mpd_connection* MpdPlayer::Connect()
{
    if (connection_)
        return connection_;
    const char* environmentTimeout = std::getenv("MPD_TIMEOUT");
    // The configured timeout wins. Otherwise 0 leaves the choice to libmpdclient if MPD_TIMEOUT is
    // set, and an empty MPD_TIMEOUT counts as unset and gives the default.
    const unsigned timeout = address_.timeoutMs != 0 ? address_.timeoutMs
                             : environmentTimeout && *environmentTimeout ? 0 // libmpdclient reads it
                                                                         : kDefaultMpdTimeoutMs;
    mpd_connection* c =
        mpd_connection_new(address_.host.empty() ? nullptr : address_.host.c_str(), address_.port, timeout);
    if (!c)
        return nullptr;
    const std::string where = "MPD at " + Address();
    std::string fault;
    // A failed connection attempt still yields an object, which carries the error. It has to be
    // asked for its message before it is freed below.
    if (mpd_connection_get_error(c) != MPD_ERROR_SUCCESS) {
        fault = "cannot reach " + where + ": " + mpd_connection_get_error_message(c);
    } else if (const mpd_settings* settings = mpd_connection_get_settings(c);
               settings && mpd_settings_get_password(settings) && !mpd_run_password(c, mpd_settings_get_password(settings))) {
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
    // lastFault_ is set only while the latest attempt to connect has failed, so the good news is
    // reported once per outage. A connection lost in Recover and reopened at the first try gives
    // no such line.
    if (!lastFault_.empty()) {
        lastFault_.clear();
        if (report_)
            report_(where + " is reachable again");
    }
    connection_ = c;
    return c;
}

// Returns true if the connection can still be used: MPD refused a command, and the error could be
// cleared. After any other error the connection is reported and dropped.
bool MpdPlayer::Recover(mpd_connection* c)
{
    const mpd_error error = mpd_connection_get_error(c);
    // Copied, because both clearing the error and dropping the connection would take the message
    // away.
    const std::string message = mpd_connection_get_error_message(c);
    if (error == MPD_ERROR_SERVER && mpd_connection_clear_error(c))
        return true;
    if (report_)
        report_("the connection to MPD failed: " + message);
    Drop();
    return false;
}

// Runs `call` on a working connection, at most twice. S_OK needs both a true return and a
// connection without error, so a lambda may return true after a failed read and leave the verdict
// to this check. A false return without a connection error, such as for a missing mixer, gives
// E_FAIL with no second try.
HRESULT MpdPlayer::Run(const std::function<bool(mpd_connection*)>& call)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Must be read before Connect, which sets connection_. Only a connection from an earlier
        // call may have gone stale; a failure on a fresh one is final.
        const bool kept = connection_ != nullptr;
        mpd_connection* c = Connect();
        if (!c)
            return E_FAIL;
        const bool done = call(c);
        if (mpd_connection_get_error(c) == MPD_ERROR_SUCCESS)
            return done ? S_OK : E_FAIL;
        // Noted before Recover, which clears the error or frees the connection. A refusal by MPD
        // would only be repeated, so it isn't tried again.
        const bool refused = mpd_connection_get_error(c) == MPD_ERROR_SERVER;
        if (Recover(c) || refused || !kept)
            return E_FAIL;
        // A kept connection broke (MPD went away and may be back): once more on a new one.
    }
    return E_FAIL;
}

bool MpdPlayer::PlaylistExists(mpd_connection* c, const std::string& name)
{
    if (name == kMpdLibraryName)
        return true;
    if (!mpd_send_list_playlists(c))
        return false;
    bool found = false;
    while (mpd_playlist* playlist = mpd_recv_playlist(c)) {
        // The loop goes on after a match, because the rest of the response has to be read before
        // the next command.
        found = found || name == mpd_playlist_get_path(playlist);
        mpd_playlist_free(playlist);
    }
    mpd_response_finish(c);
    return found;
}

HRESULT MpdPlayer::PlaylistNames(std::vector<std::string>& names)
{
    return Run([&](mpd_connection* c) {
        // Assigned and not appended, so that a second run doesn't list the names twice. The
        // library isn't a stored playlist and has to be added here.
        names = {kMpdLibraryName};
        if (!mpd_send_list_playlists(c))
            return false;
        while (mpd_playlist* playlist = mpd_recv_playlist(c)) {
            names.emplace_back(mpd_playlist_get_path(playlist));
            mpd_playlist_free(playlist);
        }
        return mpd_response_finish(c);
    });
}

HRESULT MpdPlayer::Songs(const std::string& name, std::vector<MpdSong>& songs)
{
    return Run([&](mpd_connection* c) {
        // A first run that broke off may have left songs behind.
        songs.clear();
        const bool library = name == kMpdLibraryName;
        // The library is the listing of the whole database, so all its songs count as present.
        // Entries of a stored playlist are judged one by one in SongOf.
        if (!(library ? mpd_send_list_all_meta(c, "") : mpd_send_list_playlist_meta(c, name.c_str())))
            return false;
        ReceiveSongs(c, library, songs);
        return true;
    });
}

HRESULT MpdPlayer::StartPlaylist(const std::string& name)
{
    // Position 0 doesn't exist if nothing was loaded, so an empty playlist fails here and the
    // remembered name stays as it was.
    const HRESULT hr = Run([&](mpd_connection* c) { return Load(c, name) && mpd_run_play_pos(c, 0); });
    if (SUCCEEDED(hr))
        currentPlaylist_ = name;
    return hr;
}

// Plays an entry counted in the playlist's full listing, missing songs included. The listing is
// read anew to find the entry's queue position, and the queue is refilled only if it doesn't seem
// to hold this playlist already.
HRESULT MpdPlayer::PlayEntry(const std::string& name, std::size_t entry)
{
    std::vector<MpdSong> songs;
    if (const HRESULT hr = Songs(name, songs); FAILED(hr))
        return hr;
    // The playlist may have become shorter since the caller saw it.
    if (entry >= songs.size())
        return E_INVALIDARG;
    if (!songs[entry].inDatabase)
        return E_FAIL;
    const std::size_t position = QueuePosition(songs, entry);
    const HRESULT hr = Run([&](mpd_connection* c) {
        bool loaded = currentPlaylist_ == name;
        if (loaded) {
            // The queue may have been changed by another client since.
            mpd_song* queued = mpd_run_get_queue_song_pos(c, unsigned(position));
            // Only the song at the wanted position is compared, by URI; a match there is taken as
            // proof enough that the playlist is still loaded.
            loaded = queued && songs[entry].uri == mpd_song_get_uri(queued);
            if (queued)
                mpd_song_free(queued);
            // A queue too short for the position makes MPD answer with an error, which must be
            // cleared before Load can send anything. After a lost connection Load fails too, and
            // Run deals with it.
            if (!queued && mpd_connection_get_error(c) == MPD_ERROR_SERVER && !mpd_connection_clear_error(c))
                return false;
        }
        if (!loaded && !Load(c, name))
            return false;
        return mpd_run_play_pos(c, unsigned(position));
    });
    if (SUCCEEDED(hr))
        currentPlaylist_ = name;
    return hr;
}

namespace {

/** MPD's status, freed at the end of the scope; null (with the connection's error set) when it could not be read. */
struct StatusHolder {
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

} // namespace

HRESULT MpdPlayer::Play()
{
    // Carried out of the lambda because StartPlaylist calls Run itself and so must wait until this
    // one is finished.
    bool emptyQueue = false;
    const HRESULT hr = Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        emptyQueue = mpd_status_get_queue_length(s.status) == 0;
        return emptyQueue || mpd_run_play(c);
    });
    // Nothing queued: start the current playlist, else the library.
    if (SUCCEEDED(hr) && emptyQueue)
        return StartPlaylist(currentPlaylist_.value_or(kMpdLibraryName));
    return hr;
}

HRESULT MpdPlayer::Pause()
{
    return Run([](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        // When MPD is paused or stopped there is nothing to do, and the call succeeds without
        // sending a command.
        return mpd_status_get_state(s.status) != MPD_STATE_PLAY || mpd_run_pause(c, true);
    });
}

HRESULT MpdPlayer::Next()
{
    return Run([](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        const mpd_state state = mpd_status_get_state(s.status);
        // Skipping makes sense only while a song is playing or paused. When stopped, no command is
        // sent and the call still succeeds.
        return (state != MPD_STATE_PLAY && state != MPD_STATE_PAUSE) || mpd_run_next(c);
    });
}

HRESULT MpdPlayer::Previous()
{
    return Run([](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        const mpd_state state = mpd_status_get_state(s.status);
        return (state != MPD_STATE_PLAY && state != MPD_STATE_PAUSE) || mpd_run_previous(c);
    });
}

HRESULT MpdPlayer::State(PlayerState& state)
{
    return Run([&](mpd_connection* c) {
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
        // Covers MPD's unknown state as well as stopped.
        default:
            state = PlayerState::Stopped;
        }
        return true;
    });
}

// While muted this gives the volume that unmuting will restore, not MPD's 0. Muted at 40, it
// returns 40; if another client has since set 25, it returns 25 and the mute is forgotten.
HRESULT MpdPlayer::Volume(std::int32_t& volume)
{
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status || mpd_status_get_volume(s.status) < 0)
            return false; // no mixer: MPD has no volume to give
        volume = mpd_status_get_volume(s.status);
        if (mutedVolume_ && volume == 0)
            volume = *mutedVolume_;
        else
            mutedVolume_.reset(); // turned up meanwhile by someone else: not muted any more
        return true;
    });
}

HRESULT MpdPlayer::SetVolume(std::int32_t volume)
{
    volume = std::clamp(volume, 0, 100);
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status || mpd_status_get_volume(s.status) < 0)
            return false;
        // While muted the new volume is only remembered, so moving the volume doesn't end the
        // mute. Setting 30 leaves MPD at 0, and unmuting then goes to 30.
        if (mutedVolume_ && mpd_status_get_volume(s.status) == 0) {
            mutedVolume_ = volume;
            return true;
        }
        mutedVolume_.reset();
        return mpd_run_set_volume(c, unsigned(volume));
    });
}

HRESULT MpdPlayer::Muted(bool& muted)
{
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        // Muted means both that a volume is remembered and that MPD is at 0. A volume simply
        // turned down to 0 isn't a mute, and without a mixer (a negative volume) the answer is
        // false.
        muted = mutedVolume_ && mpd_status_get_volume(s.status) == 0;
        if (!muted)
            mutedVolume_.reset();
        return true;
    });
}

HRESULT MpdPlayer::SetMuted(bool muted)
{
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status || mpd_status_get_volume(s.status) < 0)
            return false;
        const int volume = mpd_status_get_volume(s.status);
        const bool isMuted = mutedVolume_ && volume == 0;
        // Muting twice must stop here, or the 0 of the first mute would replace the remembered
        // volume.
        if (muted == isMuted)
            return true;
        if (muted) {
            if (!mpd_run_set_volume(c, 0))
                return false;
            // Remembered only once MPD has accepted the 0; a failed attempt leaves no mute behind.
            mutedVolume_ = volume;
            return true;
        }
        // There is a value here: unmuting gets this far only if isMuted was true, which requires
        // mutedVolume_.
        const auto restored = unsigned(*mutedVolume_);
        if (!mpd_run_set_volume(c, restored))
            return false;
        mutedVolume_.reset();
        return true;
    });
}

HRESULT MpdPlayer::Random(bool& random)
{
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        random = mpd_status_get_random(s.status);
        return true;
    });
}

HRESULT MpdPlayer::SetRandom(bool random)
{
    return Run([&](mpd_connection* c) { return mpd_run_random(c, random); });
}

HRESULT MpdPlayer::Repeat(std::int32_t& mode)
{
    return Run([&](mpd_connection* c) {
        StatusHolder s(c);
        if (!s.status)
            return false;
        const bool repeat = mpd_status_get_repeat(s.status);
        const bool single = mpd_status_get_single_state(s.status) == MPD_SINGLE_ON;
        // 0 is no repeat, 1 repeats the song and 2 the whole queue. Single without repeat counts
        // as 0, and MPD's one-shot single counts as off, so with repeat it gives 2.
        mode = repeat ? (single ? 1 : 2) : 0;
        return true;
    });
}

HRESULT MpdPlayer::SetRepeat(std::int32_t mode)
{
    if (mode < 0 || mode > 2)
        return E_INVALIDARG;
    return Run([&](mpd_connection* c) {
        // Takes two commands: mode 1 turns both on, 2 only repeat, and 0 turns both off. If the
        // second fails, the first has already taken effect.
        return mpd_run_repeat(c, mode != 0) && mpd_run_single_state(c, mode == 1 ? MPD_SINGLE_ON : MPD_SINGLE_OFF);
    });
}

HRESULT MpdPlayer::CurrentSong(std::optional<MpdSong>& song, std::size_t& position)
{
    return Run([&](mpd_connection* c) {
        song.reset();
        // Null means either no current song or an error. The lambda returns true for both, and Run
        // tells them apart by the connection's error. `position` is written only when there is a
        // song.
        if (mpd_song* current = mpd_run_current_song(c)) {
            song = SongOf(current, true);
            position = mpd_song_get_pos(current);
            mpd_song_free(current);
        }
        return true;
    });
}

HRESULT MpdPlayer::PlayQueued(std::size_t position)
{
    return Run([&](mpd_connection* c) { return mpd_run_play_pos(c, unsigned(position)); });
}

// Succeeds with an empty name if no playlist was started or MPD no longer has it. The remembered
// name is kept in the second case, so the playlist is current again if it comes back.
HRESULT MpdPlayer::CurrentPlaylist(std::optional<std::string>& name)
{
    name.reset();
    if (!currentPlaylist_)
        return S_OK;
    bool exists = false;
    const HRESULT hr = Run([&](mpd_connection* c) {
        exists = PlaylistExists(c, *currentPlaylist_);
        // A false `exists` may also come from a failed listing; Run sees that error and returns a
        // failure.
        return true;
    });
    if (SUCCEEDED(hr) && exists)
        name = currentPlaylist_;
    return hr;
}

// A value that isn't set is left out, and RestoreState then leaves its member as it is.
nlohmann::json MpdPlayer::CaptureState() const
{
    nlohmann::json state = nlohmann::json::object();
    if (currentPlaylist_)
        state["currentPlaylist"] = *currentPlaylist_;
    if (mutedVolume_)
        state["mutedVolume"] = *mutedVolume_;
    return state;
}

// Takes over each value only if its type fits and ignores the rest. MPD isn't asked: a restored
// mute holds only if MPD's volume is 0 when next looked at.
void MpdPlayer::RestoreState(const nlohmann::json& state)
{
    if (!state.is_object())
        return;
    if (const auto it = state.find("currentPlaylist"); it != state.end() && it->is_string())
        currentPlaylist_ = it->get<std::string>();
    // The type is checked before the comparisons. The range matters because SetMuted sends this
    // value to MPD as an unsigned volume.
    if (const auto it = state.find("mutedVolume"); it != state.end() && it->is_number_integer() && *it >= 0 && *it <= 100)
        mutedVolume_ = it->get<std::int32_t>();
}

} // namespace player
