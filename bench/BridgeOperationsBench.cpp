// Every VMXUtils bridge operation, whole (connect, the job, the refresh where
// it has one, release), against a jukebox that lists 50 playlists.

#include "BenchContext.h"
#include "MessageCounter.h"

#include "utils/VMXUtils.h"

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Runtime.h>

#include <cstdint>
#include <functional>
#include <string>

namespace linkbench {

namespace {

/** A playlist of 20 tracks, "Track 1" to "Track 20", that repeats all. */
const std::string kMix = kFirstMix;
constexpr const char* kTrackOfMix = "Track 10";

struct Operation {
    // Becomes part of the benchmark's registered name, between "bridge/" and the size suffix.
    const char* name;
    /** One call of the operation; `i` counts the iterations, for those that alternate. */
    std::function<void(std::int64_t i)> run;
};

/**
 * The player as each operation finds it: the mix current, paused, repeating
 * all (so that every NextTrack moves on), shuffle and mute off.
 */
std::string Prepare()
{
    VMXUtils::PlayPlaylist(P(kMix));
    VMXUtils::Pause();
    // The settings operations alternate on one jukebox that later runs reuse: after an odd number
    // of iterations SetRepeatMode leaves 1, and SetShuffle and SetMute leave their setting on.
    // These three calls undo that before the next run.
    VMXUtils::SetRepeatMode(2);
    VMXUtils::SetShuffle(0);
    VMXUtils::SetMute(0);
    // One look covers all five calls, because ServeError emptied the alerts just before; only the
    // first alert is reported.
    return AlertError();
}

// Times one operation between two looks at the alerts. A jukebox that already serves the playlists
// library is kept, so Prepare, not a new process, is what gives each run the same starting state.
void RunOperation(benchmark::State& state, const Operation& operation)
{
    if (std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    if (std::string error = Prepare(); !error.empty())
        return state.SkipWithError(error.c_str());
    // Read after Prepare, so that the messages of the preparation are not charged to the
    // operation.
    const std::uint64_t before = MessagesSent();
    std::int64_t i = 0;
    for (auto _ : state)
        operation.run(i++);
    ReportMessages(state, before);
    // Looked at once after the loop, which keeps the check out of the timing; an alert from a
    // single iteration is enough to void the run.
    if (std::string error = AlertError(); !error.empty())
        return state.SkipWithError(error.c_str());
    // A missing state passes here, since not every operation refreshes it. For those that do not,
    // the size checked is that of an earlier refresh.
    if (gPlayerState && gPlayerState->playlistNames.size() != kListedPlaylists)
        state.SkipWithError("the last refresh did not list every playlist");
}

/** FillPlayerState alone, on a player object opened once before timing. */
void FillPlayerState(benchmark::State& state)
{
    if (std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    if (std::string error = Prepare(); !error.empty())
        return state.SkipWithError(error.c_str());
    com::ComPtr<IPlayerApp> app;
    if (CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) != S_OK ||
        !app)
        return state.SkipWithError("cannot create the player object");
    // Read once the player object exists, so that connecting to the jukebox is left out of the
    // count as well as out of the time.
    const std::uint64_t before = MessagesSent();
    for (auto _ : state)
        VMXUtils::FillPlayerState(app.get());
    ReportMessages(state, before);
    if (std::string error = AlertError(); !error.empty())
        return state.SkipWithError(error.c_str());
    // Stricter than RunOperation: every iteration here is a refresh, so a missing state is an
    // error too.
    if (!gPlayerState || gPlayerState->playlistNames.size() != kListedPlaylists)
        state.SkipWithError("the refresh did not list every playlist");
}

// Has static storage because the registered benchmarks keep references to its elements and run
// long after registration has returned.
const Operation kOperations[] = {
    // Transport: each ends with a refresh of gPlayerState.
    {"RefreshPlayerState", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::RefreshPlayerState()); }},
    {"PlayPause", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::PlayPause()); }},
    {"Play", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::Play()); }},
    {"Pause", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::Pause()); }},
    {"PreviousTrack", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::PreviousTrack()); }},
    {"NextTrack", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::NextTrack()); }},
    {"ToggleMute", [](std::int64_t) { VMXUtils::ToggleMute(); }},
    // Playlists and tracks.
    {"GetPlaylistNames",
     [](std::int64_t) {
         // Built anew in each iteration, so every call fills an empty vector and the cost of its
         // growth is part of the figure.
         K2Vector<PMString> names;
         VMXUtils::GetPlaylistNames(names);
         benchmark::DoNotOptimize(names.size());
     }},
    {"GetCurrentPlaylistName",
     [](std::int64_t) {
         PMString name;
         VMXUtils::GetCurrentPlaylistName(name);
         benchmark::DoNotOptimize(name.CharCount());
     }},
    {"GetCurrentTrackInfo",
     [](std::int64_t) {
         K2Vector<PMString> info;
         VMXUtils::GetCurrentTrackInfo(info);
         benchmark::DoNotOptimize(info.size());
     }},
    {"PlayPausePlaylist", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::PlayPausePlaylist(P(kMix))); }},
    {"PlayPlaylist", [](std::int64_t) { VMXUtils::PlayPlaylist(P(kMix)); }},
    {"GetTrackNames",
     [](std::int64_t) {
         K2Vector<PMString> names;
         VMXUtils::GetTrackNames(P(kMix), names);
         benchmark::DoNotOptimize(names.size());
     }},
    {"PlayTrack", [](std::int64_t) { benchmark::DoNotOptimize(VMXUtils::PlayTrack(P(kMix), P(kTrackOfMix))); }},
    // Settings: none refreshes; each alternates between two values.
    {"SetShuffle", [](std::int64_t i) { VMXUtils::SetShuffle(bool16(i % 2 == 0)); }},
    {"SetRepeatMode", [](std::int64_t i) { VMXUtils::SetRepeatMode(i % 2 == 0 ? 1 : 2); }},
    {"SetVolume", [](std::int64_t i) { VMXUtils::SetVolume(i % 2 == 0 ? 40 : 60); }},
    {"SetMute", [](std::int64_t i) { VMXUtils::SetMute(bool16(i % 2 == 0)); }},
};

} // namespace

void RegisterBridgeOperationBenchmarks()
{
    for (const Operation& operation : kOperations) {
        // The suffix names the size that the figure stands for: "bridge/GetTrackNames/tracks:20"
        // reads one mix of 20 tracks, while the others, such as "bridge/Play/playlists:50", run
        // against the list of 50.
        const std::string name = std::string("bridge/") + operation.name +
                                 (std::string(operation.name) == "GetTrackNames" ? "/tracks:20" : "/playlists:50");
        // The capture refers to the array's element, not to a loop variable, because the loop
        // itself iterates by reference; iterating by value would leave it dangling.
        benchmark::RegisterBenchmark(name.c_str(), [&operation](benchmark::State& state) {
            RunOperation(state, operation);
        })->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
    }
    benchmark::RegisterBenchmark("bridge/FillPlayerState/playlists:50", FillPlayerState)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
}

} // namespace linkbench
