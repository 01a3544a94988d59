#pragma once
// The player model for tests: registered in this process under the player's
// class ID, behind the fault layer of player/FaultPlan.h.

#include <player/PlayerModel.h>
#include <player/FaultPlan.h>
#include <player/PlayerObjects.h>

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace player::test {

using player::FaultPlan;
using player::LiveWrapperCount;
using player::WrapApp;
using player::WrapFactory;

/** Test libraries in code. */
class LibraryBuilder {
public:
    /** Size 0 makes a missing file. */
    LibraryBuilder& AddTrack(std::u16string name, std::int32_t durationMs = 180'000, std::int32_t sizeBytes = 4'000'000);
    LibraryBuilder& AddTrack(Track track);
    /** The tracks by name (the first track of each name); throws std::invalid_argument for a name not added. */
    LibraryBuilder& AddPlaylist(std::u16string name, const std::vector<std::u16string>& trackNames, bool shuffle = false,
                                RepeatMode repeat = RepeatMode::Off);
    Library Build() const { return library_; }

private:
    Library library_;
};

/**
 * Tracks, in library order: "Morning Light", "Blue Hour" (album "Dawn", artist
 * "Aria Vale"), "Café Noir" (album "Nuit", artist "Les Quatre"), "Lost File"
 * (missing), "𝄞 Overture"; playlists after "Library": "Focus" (Morning Light,
 * Blue Hour, Café Noir), "Late Night" (Café Noir, Lost File, 𝄞 Overture),
 * "Empty". Durations 180 s to 300 s.
 */
Library StandardTestLibrary();

/**
 * The model behind the decorators, registered under CLSID_PlayerApp for as long
 * as it lives, so that CoCreateInstance(CLSID_PlayerApp, ..., CLSCTX_LOCAL_SERVER,
 * ...) in this process reaches it. One at a time.
 */
class FaultyPlayer {
public:
    explicit FaultyPlayer(Library library = StandardTestLibrary(), std::uint64_t shuffleSeed = 1);
    FaultyPlayer(const FaultyPlayer&) = delete;
    FaultyPlayer& operator=(const FaultyPlayer&) = delete;

    PlayerModel& Model() { return *model_; }
    FaultPlan& Plan() { return *plan_; }
    const std::shared_ptr<PlayerModel>& SharedModel() const { return model_; }

    /** A new app as a client makes one (CoCreateInstance); null when that fails. */
    com::ComPtr<IPlayerApp> CreateApp() const;

    /** What was made since construction and is still alive: "" when nothing, else e.g. "player objects +2, strings +1". */
    std::string Leaks() const;

private:
    std::shared_ptr<PlayerModel> model_;
    std::shared_ptr<FaultPlan> plan_;
    ClassObjectRegistration registration_;
    std::size_t objectsBefore_;
    std::size_t wrappersBefore_;
    std::size_t stringsBefore_;
};

} // namespace player::test
