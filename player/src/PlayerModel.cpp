/*
 * Tracks what is playing in a library of tracks and moves it on as elapsed time is reported. The
 * cursor is a position in the play order of the current playlist; the order maps it to an entry,
 * and the entry names a track. Play, skip and Advance calls all move this one cursor and the state
 * beside it. Changes to the current entry, the playlist modes and the volume are gathered until
 * TakeKeptChanges hands them over.
 */
#include <player/PlayerModel.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace player {

namespace {

/** splitmix64: small, and the same sequence on every platform. */
std::uint64_t NextRandom(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<std::size_t> InOrder(std::size_t count)
{
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

bool ValidRepeat(std::int32_t mode) { return mode >= 0 && mode <= 2; }

} // namespace

// Playlist 0 is made here from the whole library, so the first declared playlist gets index 1.
// Invalid input throws before any model exists.
PlayerModel::PlayerModel(Library library, std::uint64_t shuffleSeed) : randomState_(shuffleSeed)
{
    for (const Track& track : library.tracks)
        if (track.sizeBytes < 0 || track.durationMs < 0)
            throw std::invalid_argument("a track's size and duration must not be negative");
    tracks_ = std::move(library.tracks);

    Playlist all;
    all.name = std::u16string(kLibraryName);
    all.tracks = InOrder(tracks_.size());
    playlists_.push_back(std::move(all));
    for (PlaylistEntries& declared : library.playlists) {
        if (!ValidRepeat(static_cast<std::int32_t>(declared.repeat)))
            throw std::invalid_argument("a playlist's repeat mode must be 0, 1 or 2");
        // Later lookups index tracks_ without a check, so an entry out of range has to be stopped
        // here.
        for (std::size_t track : declared.tracks)
            if (track >= tracks_.size())
                throw std::invalid_argument("a playlist names a track that is not in the library");
        playlists_.push_back({std::move(declared.name), std::move(declared.tracks), declared.shuffle, declared.repeat, {}, false});
    }
    // All orders draw on one random state in playlist order, so the same library and seed give the
    // same orders.
    for (Playlist& playlist : playlists_)
        if (playlist.shuffle)
            Reshuffle(playlist, std::nullopt);
}

// The key holds the entry, not the cursor, so a new play order around the same entry is no change.
// Pausing is none either, as only Stopped is told apart.
std::optional<PlayerModel::CurrentKey> PlayerModel::KeyOfCurrent() const
{
    const auto entry = CurrentEntry();
    if (!entry)
        return std::nullopt;
    return CurrentKey{*currentPlaylist_, *entry, state_ == PlayerState::Stopped};
}

PlayerModel::CurrentWatch::CurrentWatch(PlayerModel& model) : model_(model), before_(model.KeyOfCurrent()) {}

// Comparing on destruction covers every return path of the guarded method. Watches may nest, since
// they only set the flag.
PlayerModel::CurrentWatch::~CurrentWatch()
{
    if (model_.KeyOfCurrent() != before_)
        model_.kept_.current = true;
}

void PlayerModel::NoteMode(std::size_t playlist)
{
    Playlist& changed = playlists_[playlist];
    if (!changed.modeChanged) {
        changed.modeChanged = true;
        kept_.playlistModes.push_back(playlist);
    }
}

KeptChanges PlayerModel::TakeKeptChanges()
{
    // Clear the flags while the list still names them: one left set would keep NoteMode from
    // listing that playlist again.
    for (const std::size_t playlist : kept_.playlistModes)
        playlists_[playlist].modeChanged = false;
    return std::exchange(kept_, KeptChanges{});
}

// An empty order stands for the playlist's own sequence, where position and entry are equal.
std::size_t PlayerModel::EntryAt(const Playlist& playlist, std::size_t orderIndex)
{
    return playlist.order.empty() ? orderIndex : playlist.order[orderIndex];
}

// Reverses EntryAt by a linear search. An entry absent from a shuffled order gives the order's
// size, which is not a valid position.
std::size_t PlayerModel::OrderIndexOf(const Playlist& playlist, std::size_t entry)
{
    if (playlist.order.empty())
        return entry;
    return std::size_t(std::find(playlist.order.begin(), playlist.order.end(), entry) - playlist.order.begin());
}

std::vector<std::size_t> PlayerModel::PlayOrder(std::size_t playlistIndex) const
{
    const Playlist& playlist = playlists_.at(playlistIndex);
    return playlist.order.empty() ? InOrder(playlist.tracks.size()) : playlist.order;
}

std::optional<std::size_t> PlayerModel::CurrentEntry() const
{
    if (!currentPlaylist_ || !cursor_)
        return std::nullopt;
    return EntryAt(playlists_[*currentPlaylist_], *cursor_);
}

std::optional<std::size_t> PlayerModel::CurrentTrack() const
{
    const auto entry = CurrentEntry();
    if (!entry)
        return std::nullopt;
    return playlists_[*currentPlaylist_].tracks[*entry];
}

bool PlayerModel::Playable(const Playlist& playlist, std::size_t orderIndex) const
{
    return tracks_[playlist.tracks[EntryAt(playlist, orderIndex)]].sizeBytes > 0;
}

// Tries at most count positions, skipping tracks of size 0. With 3 entries, from 1 and wrap set,
// it tries 2, 0, 1, so a sole playable track follows itself.
std::optional<std::size_t> PlayerModel::StepForward(const Playlist& playlist, std::optional<std::size_t> from,
                                                    bool wrap) const
{
    const std::size_t count = playlist.tracks.size();
    // In an empty playlist this underflows, but the loop then does not run and the index goes
    // unused.
    std::size_t index = from ? *from : count - 1; // "after the last" is the start
    for (std::size_t step = 0; step < count; ++step) {
        if (++index == count) {
            if (from && !wrap)
                return std::nullopt;
            index = 0;
        }
        if (Playable(playlist, index))
            return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> PlayerModel::StepBack(const Playlist& playlist, std::size_t from, bool wrap) const
{
    const std::size_t count = playlist.tracks.size();
    std::size_t index = from;
    for (std::size_t step = 0; step < count; ++step) {
        if (index == 0) {
            if (!wrap)
                return std::nullopt;
            index = count;
        }
        if (Playable(playlist, --index))
            return index;
    }
    return std::nullopt;
}

// Fisher-Yates shuffle of the entry numbers. A given first is swapped to the front, so that all
// other entries still follow it; it must be an entry of this playlist. Positions change, so a
// cursor into the old order no longer fits.
void PlayerModel::Reshuffle(Playlist& playlist, std::optional<std::size_t> first)
{
    std::vector<std::size_t>& order = playlist.order;
    order = InOrder(playlist.tracks.size());
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[NextRandom(randomState_) % i]);
    if (first)
        std::iter_swap(order.begin(), std::find(order.begin(), order.end(), *first));
}

void PlayerModel::Play()
{
    const CurrentWatch watch(*this);
    switch (state_) {
    case PlayerState::Playing:
        return;
    case PlayerState::Paused:
        state_ = PlayerState::Playing;
        return;
    case PlayerState::Stopped:
        // Stop keeps the cursor, so the same track starts again from 0. Without a cursor, the last
        // chosen playlist starts over, or the library if none was chosen.
        if (cursor_)
            state_ = PlayerState::Playing;
        else
            PlayFirstTrack(currentPlaylist_.value_or(0));
        return;
    }
}

void PlayerModel::Pause()
{
    if (state_ == PlayerState::Playing)
        state_ = PlayerState::Paused;
}

void PlayerModel::Stop()
{
    const CurrentWatch watch(*this);
    state_ = PlayerState::Stopped;
    positionMs_ = 0;
}

// Callers hold a CurrentWatch, which notices the cleared cursor. currentPlaylist_ stays set for
// the next Play.
void PlayerModel::StopAtEnd()
{
    Stop();
    cursor_.reset();
}

void PlayerModel::NextTrack()
{
    if (!cursor_)
        return;
    const CurrentWatch watch(*this);
    const Playlist& playlist = playlists_[*currentPlaylist_];
    // RepeatMode::One wraps here like All: an explicit skip leaves the track, while EndOfTrack
    // repeats it. A paused player stays paused.
    const auto next = StepForward(playlist, cursor_, playlist.repeat != RepeatMode::Off);
    if (!next)
        return StopAtEnd();
    cursor_ = next;
    positionMs_ = 0;
}

void PlayerModel::PreviousTrack()
{
    if (!cursor_)
        return;
    const CurrentWatch watch(*this);
    // Later than the threshold, or with no earlier playable track, the current track just
    // restarts.
    if (positionMs_ <= kRestartThresholdMs) {
        const Playlist& playlist = playlists_[*currentPlaylist_];
        if (const auto previous = StepBack(playlist, *cursor_, playlist.repeat != RepeatMode::Off))
            cursor_ = previous;
    }
    positionMs_ = 0;
}

Status PlayerModel::PlayFirstTrack(std::size_t playlistIndex)
{
    if (playlistIndex >= playlists_.size())
        return Status::InvalidArgument;
    // Must be taken before Reshuffle, which can put another entry under the old cursor.
    const CurrentWatch watch(*this);
    Playlist& playlist = playlists_[playlistIndex];
    if (playlist.shuffle)
        Reshuffle(playlist, std::nullopt);
    currentPlaylist_ = playlistIndex;
    cursor_ = StepForward(playlist, std::nullopt, false);
    positionMs_ = 0;
    // A playlist without a playable track still answers Ok, but leaves the player stopped with no
    // cursor.
    state_ = cursor_ ? PlayerState::Playing : PlayerState::Stopped;
    return Status::Ok;
}

Status PlayerModel::PlayTrack(std::size_t playlistIndex, std::size_t entry)
{
    if (playlistIndex >= playlists_.size() || entry >= playlists_[playlistIndex].tracks.size())
        return Status::InvalidArgument;
    const Playlist& playlist = playlists_[playlistIndex];
    if (tracks_[playlist.tracks[entry]].sizeBytes == 0)
        return Status::MissingFile;
    const CurrentWatch watch(*this);
    currentPlaylist_ = playlistIndex;
    // The existing order is kept: with order {2, 0, 1}, entry 0 gives cursor 1, and entry 1 comes
    // next.
    cursor_ = OrderIndexOf(playlist, entry);
    positionMs_ = 0;
    state_ = PlayerState::Playing;
    return Status::Ok;
}

Status PlayerModel::SetShuffle(std::size_t playlistIndex, bool shuffle)
{
    if (playlistIndex >= playlists_.size())
        return Status::InvalidArgument;
    Playlist& playlist = playlists_[playlistIndex];
    if (playlist.shuffle == shuffle)
        return Status::Ok;
    const CurrentWatch watch(*this);
    playlist.shuffle = shuffle;
    NoteMode(playlistIndex);
    const bool isCurrent = currentPlaylist_ == playlistIndex;
    // Read the entry before the order changes. With order {2, 0, 1} and cursor 0 it is entry 2, so
    // turning shuffle off must move the cursor to 2; turning it on moves the entry to the front
    // and the cursor to 0.
    const auto entry = isCurrent ? CurrentEntry() : std::nullopt;
    if (shuffle)
        Reshuffle(playlist, entry);
    else
        playlist.order = {};
    if (entry)
        cursor_ = OrderIndexOf(playlist, *entry);
    return Status::Ok;
}

Status PlayerModel::SetRepeat(std::size_t playlistIndex, std::int32_t mode)
{
    if (playlistIndex >= playlists_.size() || !ValidRepeat(mode))
        return Status::InvalidArgument;
    const auto repeat = static_cast<RepeatMode>(mode);
    if (playlists_[playlistIndex].repeat != repeat) {
        playlists_[playlistIndex].repeat = repeat;
        NoteMode(playlistIndex);
    }
    return Status::Ok;
}

void PlayerModel::SetVolume(std::int32_t volume)
{
    const std::int32_t held = std::clamp(volume, 0, kMaxVolume);
    if (held != volume_) {
        volume_ = held;
        kept_.volume = true;
    }
}

void PlayerModel::SetMute(bool muted)
{
    if (muted != muted_) {
        muted_ = muted;
        kept_.volume = true;
    }
}

// Needs a current track. The minimum of 1 ms makes a track of duration 0 still use up time, so
// Advance makes progress.
std::int64_t PlayerModel::CurrentDuration() const
{
    return std::max<std::int64_t>(tracks_[*CurrentTrack()].durationMs, 1);
}

// Answers 0 when nothing repeats. The sum must skip and round up tracks just as playback does, or
// Advance would land in the wrong place.
std::int64_t PlayerModel::CyclePeriod() const
{
    const Playlist& playlist = playlists_[*currentPlaylist_];
    switch (playlist.repeat) {
    case RepeatMode::Off:
        return 0;
    case RepeatMode::One:
        return CurrentDuration();
    case RepeatMode::All:
        break;
    }
    std::int64_t period = 0;
    for (std::size_t i = 0; i < playlist.tracks.size(); ++i)
        if (Playable(playlist, i))
            period += std::max<std::int64_t>(tracks_[playlist.tracks[EntryAt(playlist, i)]].durationMs, 1);
    return period;
}

void PlayerModel::EndOfTrack()
{
    const Playlist& playlist = playlists_[*currentPlaylist_];
    positionMs_ = 0;
    if (playlist.repeat == RepeatMode::One)
        return;
    const auto next = StepForward(playlist, cursor_, playlist.repeat == RepeatMode::All);
    if (!next)
        return StopAtEnd();
    cursor_ = next;
}

// Example under RepeatMode::All with tracks of 100 and 200 ms, 50 ms into the first: Advance(1000)
// uses 50 to finish it, leaving 950 at the start of the second. The period is 300, 950 % 300 is
// 50, and playback ends 50 ms into the second track.
void PlayerModel::Advance(std::int64_t ms)
{
    if (ms <= 0 || state_ != PlayerState::Playing)
        return;
    const CurrentWatch watch(*this);
    bool wholeCyclesSkipped = false;
    while (ms > 0 && state_ == PlayerState::Playing) {
        const std::int64_t left = CurrentDuration() - positionMs_;
        // Strictly less, so the position stays below the duration; time that exactly fills a track
        // moves on to the start of the next.
        if (ms < left) {
            positionMs_ += ms;
            return;
        }
        ms -= left;
        EndOfTrack();
        // At the start of a track under repeat, whole cycles bring playback back here: skip them.
        if (!wholeCyclesSkipped && state_ == PlayerState::Playing) {
            // A period of 0 must not reach the modulo. Without repeat, the loop ends when
            // EndOfTrack stops the player.
            if (const std::int64_t period = CyclePeriod())
                ms %= period;
            wholeCyclesSkipped = true;
        }
    }
}

} // namespace player
