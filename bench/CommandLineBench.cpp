// jukebox's player commands as a shell runs them: the whole program (its
// start, the connection to the serving jukebox, its calls, its exit), its
// output read through a pipe. `jukebox volume 40` against the playlists
// library, and `jukebox tracks` on 1,000 to 100,000 tracks of the long one,
// beside the bridge's GetTrackNames on the same playlists.

#include "BenchContext.h"

#include "support/PipedProcess.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace linkbench {

namespace {

/** Runs `jukebox ARGUMENTS...` to its end; what went wrong, or empty. `lines` gets the lines it printed. */
std::string RunJukebox(const std::vector<std::string>& arguments, std::size_t& lines)
{
    PipedProcess run(JUKEBOX_PATH, arguments);
    const std::optional<int> status = run.Wait(std::chrono::seconds(60));
    if (status != 0)
        return "jukebox " + arguments.front() + " ended with " + (status ? std::to_string(*status) : "no status") +
               ": " + run.Errors();
    lines = std::size_t(std::count(run.Output().begin(), run.Output().end(), '\n'));
    return "";
}

void SetVolume(benchmark::State& state)
{
    if (const std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        std::size_t lines = 0;
        if (const std::string error = RunJukebox({"volume", "40"}, lines); !error.empty())
            return state.SkipWithError(error.c_str());
    }
}

void ListTracks(benchmark::State& state)
{
    const long tracks = long(state.range(0));
    if (const std::string error = ServeError(Library::Long); !error.empty())
        return state.SkipWithError(error.c_str());
    std::size_t lines = 0;
    for (auto _ : state) {
        if (const std::string error = RunJukebox({"tracks", LongPlaylistName(tracks)}, lines); !error.empty())
            return state.SkipWithError(error.c_str());
    }
    if (long(lines) != tracks)
        return state.SkipWithError(("printed " + std::to_string(lines) + " lines").c_str());
    state.SetItemsProcessed(state.iterations() * tracks);
}

} // namespace

void RegisterCommandLineBenchmarks()
{
    // Another process's whole life: wall-clock time is what counts.
    benchmark::RegisterBenchmark("cli/jukebox_volume", SetVolume)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cli/jukebox_tracks", ListTracks)
        ->ArgName("tracks")
        ->Arg(1'000)
        ->Arg(10'000)
        ->Arg(100'000)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace linkbench
