// The link to the player: the floor (a raw Unix socket round trip to a forked
// echo process), one automation call to a jukebox, and GetTrackNames on
// 1,000 to 100,000 tracks.

#include "BenchContext.h"
#include "MessageCounter.h"

#include "utils/VMXUtils.h"

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <exception>
#include <string>

namespace linkbench {

namespace {

/** About the size of one automation request or reply: get_SoundVolume sends 56 bytes and gets 48. */
constexpr std::size_t kMessageBytes = 64;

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
        EchoProcess echo;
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

void OneCall(benchmark::State& state, Library library)
{
    if (const std::string error = ServeError(library); !error.empty())
        return state.SkipWithError(error.c_str());
    com::ComPtr<IPlayerApp> app;
    if (CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) != S_OK ||
        !app)
        return state.SkipWithError("cannot create the player object");
    const std::uint64_t before = MessagesSent();
    const com::WaitCounts waitsBefore = com::ClientWaitCounts();
    for (auto _ : state) {
        LONG volume = -1;
        if (app->get_SoundVolume(&volume) != S_OK) {
            state.SkipWithError("get_SoundVolume failed");
            break;
        }
        benchmark::DoNotOptimize(volume);
    }
    // How the waits for the replies went: the share that spun first, and that the spin caught.
    const com::WaitCounts waits = com::ClientWaitCounts();
    if (const std::uint64_t waited = waits.waits - waitsBefore.waits; waited != 0) {
        state.counters["spun"] = double(waits.spun - waitsBefore.spun) / double(waited);
        state.counters["caught"] = double(waits.caught - waitsBefore.caught) / double(waited);
    }
    ReportMessages(state, before);
}

/** A call that answers an object, and the object's one-way release: how much the release adds. */
void ObjectAndRelease(benchmark::State& state)
{
    if (const std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    com::ComPtr<IPlayerApp> app;
    if (CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) != S_OK ||
        !app)
        return state.SkipWithError("cannot create the player object");
    const std::uint64_t before = MessagesSent();
    for (auto _ : state) {
        com::ComPtr<IPlayerSource> source;
        if (app->get_LibrarySource(source.out()) != S_OK || !source) {
            state.SkipWithError("get_LibrarySource failed");
            break;
        }
    }
    ReportMessages(state, before);
}

/** Opening a connection and the player object, then releasing it: what each bridge operation starts with. */
void Connect(benchmark::State& state)
{
    if (const std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    const std::uint64_t before = MessagesSent();
    for (auto _ : state) {
        com::ComPtr<IPlayerApp> app;
        if (CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) != S_OK ||
            !app) {
            state.SkipWithError("cannot create the player object");
            break;
        }
    }
    ReportMessages(state, before);
}

void GetTrackNames(benchmark::State& state)
{
    const long tracks = long(state.range(0));
    const std::string which = "GetTrackNames on " + std::to_string(tracks) + " tracks: ";
    if (const std::string error = ServeError(Library::Long); !error.empty())
        throw RunFailure(which + error);
    const PMString playlist = P(LongPlaylistName(tracks));
    K2Vector<PMString> names;
    const std::uint64_t before = MessagesSent();
    for (auto _ : state) {
        VMXUtils::GetTrackNames(playlist, names);
        benchmark::DoNotOptimize(names.size());
    }
    ReportMessages(state, before);
    if (const std::string error = AlertError(); !error.empty())
        throw RunFailure(which + error);
    if (long(names.size()) != tracks)
        throw RunFailure(which + "listed " + std::to_string(names.size()));
    state.SetComplexityN(tracks);
    state.SetItemsProcessed(state.iterations() * tracks);
}

} // namespace

void RegisterLinkBenchmarks()
{
    // The client waits for another process: wall-clock time is what counts.
    // The two compared with each other are repeated, and their medians compared.
    for (auto* single : {benchmark::RegisterBenchmark("floor/unix_socket_round_trip", FloorRoundTrip),
                         benchmark::RegisterBenchmark("com_call/get_SoundVolume",
                                                      [](benchmark::State& state) { OneCall(state, Library::Playlists); })})
        single->UseRealTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    for (auto* more : {benchmark::RegisterBenchmark("com_call/get_LibrarySource+Release", ObjectAndRelease),
                       benchmark::RegisterBenchmark("com_call/CoCreateInstance+Release", Connect)})
        more->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}

void RegisterTrackListingBenchmarks()
{
    // The same single call, to the jukebox of the long library: does the library's size weigh on every call?
    benchmark::RegisterBenchmark("com_call/get_SoundVolume/library:100000",
                                 [](benchmark::State& state) { OneCall(state, Library::Long); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("bridge/GetTrackNames", GetTrackNames)
        ->ArgName("tracks")
        ->RangeMultiplier(10)
        ->Range(kPlaylistLengths.front(), kPlaylistLengths.back())
        ->Complexity(benchmark::oN)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        // About 20 runs of 1,000 tracks, 3 of 10,000 and 1 of 100,000 (some 9 s).
        ->MinTime(2.0);
}

} // namespace linkbench
