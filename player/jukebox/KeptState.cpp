/*
 * Holds one JSON copy of the kept state, captured whole at the start and then patched wherever the
 * model's change marks say so. Taking the marks also clears them, so each change is handed out
 * once.
 */
#include "KeptState.h"

#include "StateStore.h"

namespace jukebox {

KeptState::KeptState(std::shared_ptr<player::PlayerModel> model)
    : model_(std::move(model)), state_(CaptureState(*model_))
{
    model_->TakeKeptChanges();
}

const nlohmann::json* KeptState::TakeChanged()
{
    const player::KeptChanges changes = model_->TakeKeptChanges();
    if (!changes.Any())
        return nullptr;
    if (changes.volume) {
        state_["volume"] = model_->Volume();
        state_["mute"] = model_->Muted();
    }
    nlohmann::json& playlists = state_["playlists"];
    // Model indexes fit this array because CaptureState adds the playlists in model order.
    for (const std::size_t playlist : changes.playlistModes)
        playlists[playlist] = CapturePlaylistMode(*model_, playlist);
    if (changes.current)
        state_["current"] = CaptureCurrent(*model_);
    return &state_;
}

} // namespace jukebox
