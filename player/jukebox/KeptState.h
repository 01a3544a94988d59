#pragma once
// The built-in player's kept state (StateStore.h) brought up to date from the
// model's change marks instead of being captured whole on every look: asking
// costs nothing while nothing changed, and a change of the volume or of one
// playlist's mode rewrites only its own member. Main thread.

#include <player/PlayerModel.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace jukebox {

class KeptState {
public:
    /** Starts from `model` as it is now (the marks it holds are dropped: that is the state read back). */
    explicit KeptState(std::shared_ptr<player::PlayerModel> model);

    /**
     * The whole kept state, as CaptureState gives it, when it changed since the
     * last call; null otherwise. The document stays valid until the next call.
     */
    const nlohmann::json* TakeChanged();

private:
    std::shared_ptr<player::PlayerModel> model_;
    nlohmann::json state_;
};

} // namespace jukebox
