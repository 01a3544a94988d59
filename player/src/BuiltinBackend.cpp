/*
 * Puts a PlayerModel behind the backend's interface, with no state of its own beyond the shared
 * model. Playlist ids are turned into the model's indexes by IndexOf before the model is asked,
 * and an id that doesn't fit ends in the "no such playlist" error. Where the model answers with a
 * Status, ResultOf translates it; plain values are passed on as they are.
 */
#include <player/BuiltinBackend.h>

#include <utility>

namespace player {

namespace {

Error UnknownPlaylist() { return Fail(Failure::InvalidArgument, "no such playlist"); }

Result<void> ResultOf(Status status)
{
    switch (status) {
    case Status::Ok:
        return {};
    case Status::InvalidArgument:
        return Fail(Failure::InvalidArgument, "out of range");
    case Status::MissingFile:
        return Fail(Failure::MissingFile, "the track's file is missing");
    }
    // Stands after the switch, so any status without a case of its own ends as a refusal.
    return Fail(Failure::Refused);
}

} // namespace

BuiltinBackend::BuiltinBackend(std::shared_ptr<PlayerModel> model) : model_(std::move(model)) {}

// The reverse of InfoOf. Playlists here are known by number alone, so an id that carries a name is
// turned down. With three playlists the numbers 0 to 2 are valid, and 3 gives nullopt.
std::optional<std::size_t> BuiltinBackend::IndexOf(const PlaylistId& playlist) const
{
    if (!playlist.name.empty() || playlist.number >= model_->PlaylistCount())
        return std::nullopt;
    return std::size_t(playlist.number);
}

// `index` must be valid, as it isn't checked here. It serves both as the id's number and as the
// playlist's place in the list.
PlaylistInfo BuiltinBackend::InfoOf(std::size_t index) const
{
    return {PlaylistId{std::uint32_t(index), {}}, std::u16string(model_->PlaylistName(index)), index};
}

std::u16string BuiltinBackend::SourceName() { return std::u16string(model_->SourceName()); }

Result<std::vector<PlaylistInfo>> BuiltinBackend::Playlists()
{
    std::vector<PlaylistInfo> playlists;
    playlists.reserve(model_->PlaylistCount());
    for (std::size_t i = 0; i < model_->PlaylistCount(); ++i)
        playlists.push_back(InfoOf(i));
    return playlists;
}

// Copies no tracks. The two shared pointers point at lists inside the model but share ownership of
// the model itself, so a TrackList keeps the model alive even after this backend is gone.
Result<TrackList> BuiltinBackend::Tracks(const PlaylistId& playlist)
{
    const auto index = IndexOf(playlist);
    if (!index)
        return UnknownPlaylist();
    // Shared with the model, which keeps both lists as they are for as long as it lives.
    return TrackList(std::shared_ptr<const std::vector<Track>>(model_, &model_->Tracks()),
                     std::shared_ptr<const std::vector<std::size_t>>(model_, &model_->PlaylistTracks(*index)));
}

Result<void> BuiltinBackend::PlayFirstTrack(const PlaylistId& playlist)
{
    const auto index = IndexOf(playlist);
    return index ? ResultOf(model_->PlayFirstTrack(*index)) : UnknownPlaylist();
}

Result<void> BuiltinBackend::PlayEntry(const PlaylistId& playlist, std::size_t entry)
{
    const auto index = IndexOf(playlist);
    // Only the playlist is checked here. The entry goes to the model as it is, and an
    // InvalidArgument status comes back as "out of range".
    return index ? ResultOf(model_->PlayTrack(*index, entry)) : UnknownPlaylist();
}

Result<bool> BuiltinBackend::Shuffle(const PlaylistId& playlist)
{
    const auto index = IndexOf(playlist);
    if (!index)
        return UnknownPlaylist();
    return model_->Shuffle(*index);
}

Result<void> BuiltinBackend::SetShuffle(const PlaylistId& playlist, bool shuffle)
{
    const auto index = IndexOf(playlist);
    return index ? ResultOf(model_->SetShuffle(*index, shuffle)) : UnknownPlaylist();
}

Result<RepeatMode> BuiltinBackend::Repeat(const PlaylistId& playlist)
{
    const auto index = IndexOf(playlist);
    if (!index)
        return UnknownPlaylist();
    return model_->Repeat(*index);
}

Result<void> BuiltinBackend::SetRepeat(const PlaylistId& playlist, RepeatMode mode)
{
    const auto index = IndexOf(playlist);
    // The model takes the mode as a number, so RepeatMode's values have to match the model's
    // numbering.
    return index ? ResultOf(model_->SetRepeat(*index, static_cast<std::int32_t>(mode))) : UnknownPlaylist();
}

Result<void> BuiltinBackend::Play()
{
    model_->Play();
    return {};
}

Result<void> BuiltinBackend::Pause()
{
    model_->Pause();
    return {};
}

Result<void> BuiltinBackend::NextTrack()
{
    model_->NextTrack();
    return {};
}

Result<void> BuiltinBackend::PreviousTrack()
{
    model_->PreviousTrack();
    return {};
}

Result<PlayerState> BuiltinBackend::State() { return model_->State(); }

Result<std::int32_t> BuiltinBackend::Volume() { return model_->Volume(); }

Result<void> BuiltinBackend::SetVolume(std::int32_t volume)
{
    model_->SetVolume(volume);
    return {};
}

Result<bool> BuiltinBackend::Muted() { return model_->Muted(); }

Result<void> BuiltinBackend::SetMuted(bool muted)
{
    model_->SetMute(muted);
    return {};
}

Result<std::optional<PlaylistInfo>> BuiltinBackend::CurrentPlaylist()
{
    const auto current = model_->CurrentPlaylist();
    // No current playlist is a successful result holding an empty optional, not an error.
    return current ? std::optional(InfoOf(*current)) : std::nullopt;
}

Result<std::optional<CurrentEntry>> BuiltinBackend::CurrentTrack()
{
    const auto entry = model_->CurrentEntry();
    if (!entry)
        return std::optional<CurrentEntry>();
    // Relies on the model having a current playlist and a current track whenever it has a current
    // entry; both are dereferenced without a check. A change to the model has to keep the three
    // together.
    return std::optional(CurrentEntry{InfoOf(*model_->CurrentPlaylist()), *entry, model_->TrackAt(*model_->CurrentTrack())});
}

} // namespace player
