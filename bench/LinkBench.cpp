// link_bench: what the plug-in's link to the player costs, against real
// processes in a sandbox of temporary folders. From the floor (a raw Unix
// socket round trip to a forked echo process) through one automation call to a
// jukebox, to whole bridge operations; then a summary of the goals.

#include "LinkSandbox.h"

#include "utils/VMXUtils.h"

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Runtime.h>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using linkbench::Library;

linkbench::LinkSandbox* gSandbox = nullptr;

/** About the size of one automation request or reply: get_SoundVolume sends 56 bytes and gets 48. */
constexpr std::size_t kMessageBytes = 64;

PMString P(const std::string& utf8) { return PMString(utf8.c_str(), PMString::kNoTranslate); }

/** The bridge's first alert since the last look, as an error; empty when there was none. */
std::string AlertError()
{
    const std::vector<std::string> alerts = gSandbox->TakeAlerts();
    return alerts.empty() ? std::string() : "the bridge alerted: " + alerts.front();
}

/** Serves `library`; why not, or empty when it serves. */
std::string ServeError(Library library)
{
    try {
        gSandbox->Serve(library);
        gSandbox->TakeAlerts();
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

/**
 * A failure that ends the whole run, for the complexity family: Google
 * Benchmark 1.7.1 crashes when every run of such a family is skipped with an
 * error (as when a filter selects one and it fails).
 */
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** One request to the echo process and its whole reply. */
bool RoundTrip(int socket, const std::array<char, kMessageBytes>& request, std::array<char, kMessageBytes>& reply)
{
    ssize_t sent = 0;
    do
        sent = ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(request.size()))
        return false;
    std::size_t have = 0;
    while (have < reply.size()) {
        const ssize_t got = ::recv(socket, reply.data() + have, reply.size() - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        have += std::size_t(got);
    }
    return true;
}

void FloorRoundTrip(benchmark::State& state)
{
    try {
        linkbench::EchoProcess echo;
        std::array<char, kMessageBytes> request{};
        std::array<char, kMessageBytes> reply{};
        request.fill('r');
        for (auto _ : state) {
            if (!RoundTrip(echo.Socket(), request, reply)) {
                state.SkipWithError("the echo process went away");
                break;
            }
            benchmark::DoNotOptimize(reply.data());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void OneCall(benchmark::State& state)
{
    if (const std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    com::ComPtr<IPlayerApp> app;
    if (CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) != S_OK ||
        !app)
        return state.SkipWithError("cannot create the player object");
    for (auto _ : state) {
        LONG volume = -1;
        if (app->get_SoundVolume(&volume) != S_OK) {
            state.SkipWithError("get_SoundVolume failed");
            break;
        }
        benchmark::DoNotOptimize(volume);
    }
}

void NextTrack(benchmark::State& state)
{
    if (const std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    // A current playlist that repeats all, so that every NextTrack moves on.
    VMXUtils::PlayPlaylist(P(linkbench::kFirstMix));
    VMXUtils::Pause();
    if (const std::string error = AlertError(); !error.empty())
        return state.SkipWithError(error.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(VMXUtils::NextTrack());
    if (const std::string error = AlertError(); !error.empty())
        return state.SkipWithError(error.c_str());
    if (!gPlayerState || gPlayerState->playlistNames.size() != linkbench::kListedPlaylists)
        state.SkipWithError("the refresh did not list every playlist");
}

void GetTrackNames(benchmark::State& state)
{
    const long tracks = long(state.range(0));
    const std::string which = "GetTrackNames on " + std::to_string(tracks) + " tracks: ";
    if (const std::string error = ServeError(Library::Long); !error.empty())
        throw RunFailure(which + error);
    const PMString playlist = P(linkbench::LongPlaylistName(tracks));
    K2Vector<PMString> names;
    for (auto _ : state) {
        VMXUtils::GetTrackNames(playlist, names);
        benchmark::DoNotOptimize(names.size());
    }
    if (const std::string error = AlertError(); !error.empty())
        throw RunFailure(which + error);
    if (long(names.size()) != tracks)
        throw RunFailure(which + "listed " + std::to_string(names.size()));
    state.SetComplexityN(tracks);
    state.SetItemsProcessed(state.iterations() * tracks);
}

/** The console report, then how the results compare with the goals. */
class GoalReporter final : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            if (run.report_big_o)
                fitSecondsPerTrack_ = run.real_accumulated_time;
            else if (run.report_rms)
                fitRms_ = run.real_accumulated_time * benchmark::GetTimeUnitMultiplier(run.time_unit);
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[name] = run.real_accumulated_time / double(run.iterations);
            else if (run.aggregate_name == "median" && run.iterations > 0)
                medians_[name] = run.real_accumulated_time / double(run.iterations);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nGoals\n";
        const double floor = Seconds("floor/unix_socket_round_trip/");
        const double call = Seconds("com_call/get_SoundVolume/");
        if (floor > 0 && call > 0)
            Line(out, "one call / floor", call / floor, "at most 1.5", call / floor <= 1.5);
        const double n1k = Seconds("bridge/GetTrackNames/tracks:1000");
        const double n10k = Seconds("bridge/GetTrackNames/tracks:10000");
        const double n100k = Seconds("bridge/GetTrackNames/tracks:100000");
        // Linear: each tenfold step costs about ten times as much; a quarter over is tolerated.
        if (n1k > 0 && n10k > 0)
            Line(out, "GetTrackNames 10k / 1k", n10k / n1k, "about 10 (linear)", n10k / n1k <= 12.5);
        if (n10k > 0 && n100k > 0)
            Line(out, "GetTrackNames 100k / 10k", n100k / n10k, "about 10 (linear)", n100k / n10k <= 12.5);
        if (fitSecondsPerTrack_ > 0) {
            char text[128];
            std::snprintf(text, sizeof text, "  %-26s %.2f us x N, RMS %.1f %%\n", "GetTrackNames fitted",
                          fitSecondsPerTrack_ * 1e6, fitRms_ * 100);
            out << text;
        }
    }

private:
    double Seconds(const std::string& name) const
    {
        if (const auto median = medians_.find(name); median != medians_.end())
            return median->second;
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }

    static void Line(std::ostream& out, const char* what, double ratio, const char* goal, bool met)
    {
        char text[160];
        std::snprintf(text, sizeof text, "  %-26s %6.2f   goal: %-18s %s\n", what, ratio, goal,
                      met ? "met" : "MISSED");
        out << text;
    }

    /** Per benchmark and argument, the seconds of one iteration. */
    std::map<std::string, double> seconds_;
    /** Per repeated benchmark, the median of its repetitions; preferred to a single run. */
    std::map<std::string, double> medians_;
    double fitSecondsPerTrack_ = 0;
    double fitRms_ = 0;
};

/** Whether the report goes to the console (the summary is added only there). */
bool ConsoleFormat(int argc, char** argv)
{
    constexpr std::string_view flag = "--benchmark_format=";
    for (int i = 1; i < argc; ++i)
        if (std::string_view argument = argv[i]; argument.substr(0, flag.size()) == flag)
            return argument.substr(flag.size()) == "console";
    return true;
}

void RegisterBenchmarks()
{
    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    // The client waits for another process: wall-clock time is what counts.
    // The two compared with each other are repeated, and their medians compared.
    for (auto* single : {benchmark::RegisterBenchmark("floor/unix_socket_round_trip", FloorRoundTrip),
                         benchmark::RegisterBenchmark("com_call/get_SoundVolume", OneCall)})
        single->UseRealTime()->Unit(kMicrosecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("bridge/NextTrack/playlists:50", NextTrack)
        ->UseRealTime()
        ->Unit(kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("bridge/GetTrackNames", GetTrackNames)
        ->ArgName("tracks")
        ->RangeMultiplier(10)
        ->Range(linkbench::kPlaylistLengths.front(), linkbench::kPlaylistLengths.back())
        ->Complexity(benchmark::oN)
        ->UseRealTime()
        ->Unit(kMillisecond)
        // About 20 runs of 1,000 tracks, 3 of 10,000 and 1 of 100,000 (some 9 s).
        ->MinTime(2.0);
}

} // namespace

int main(int argc, char** argv)
{
    const bool console = ConsoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Also the unit of the fitted complexity's line.
    benchmark::SetDefaultTimeUnit(benchmark::kMicrosecond);
    RegisterBenchmarks();
    try {
        linkbench::LinkSandbox sandbox;
        gSandbox = &sandbox;
        GoalReporter reporter(::isatty(STDOUT_FILENO) ? GoalReporter::OO_Color : GoalReporter::OO_None);
        benchmark::RunSpecifiedBenchmarks(console ? &reporter : nullptr);
        gSandbox = nullptr;
    } catch (const std::exception& e) {
        gSandbox = nullptr;
        std::cerr << "link_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
