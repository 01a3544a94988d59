#pragma once
// The built-in backend: the player model (PlayerModel.h) as a Backend. A
// playlist's id is its index in the model, which never changes its
// playlists; track lists share the model's tracks instead of copying them.
// Main thread only, as the model.

#include <player/Backend.h>
#include <player/PlayerModel.h>

#include <memory>

namespace player {

class BuiltinBackend final : public Backend {
public:
    explicit BuiltinBackend(std::shared_ptr<PlayerModel> model);

    std::u16string SourceName() override;
    Result<std::vector<PlaylistInfo>> Playlists() override;
    Result<TrackList> Tracks(const PlaylistId& playlist) override;
    Result<void> PlayFirstTrack(const PlaylistId& playlist) override;
    Result<void> PlayEntry(const PlaylistId& playlist, std::size_t entry) override;
    Result<bool> Shuffle(const PlaylistId& playlist) override;
    Result<void> SetShuffle(const PlaylistId& playlist, bool shuffle) override;
    Result<RepeatMode> Repeat(const PlaylistId& playlist) override;
    Result<void> SetRepeat(const PlaylistId& playlist, RepeatMode mode) override;

    Result<void> Play() override;
    Result<void> Pause() override;
    Result<void> NextTrack() override;
    Result<void> PreviousTrack() override;
    Result<PlayerState> State() override;
    Result<std::int32_t> Volume() override;
    Result<void> SetVolume(std::int32_t volume) override;
    Result<bool> Muted() override;
    Result<void> SetMuted(bool muted) override;
    Result<std::optional<PlaylistInfo>> CurrentPlaylist() override;
    Result<std::optional<CurrentEntry>> CurrentTrack() override;

private:
    /** The model's index of `playlist`; nothing for an id the model never gave. */
    std::optional<std::size_t> IndexOf(const PlaylistId& playlist) const;
    PlaylistInfo InfoOf(std::size_t index) const;

    std::shared_ptr<PlayerModel> model_;
};

} // namespace player
