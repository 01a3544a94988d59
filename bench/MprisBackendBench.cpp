// mpris_bench: what a call of jukebox's MPRIS backend costs against a real
// player (mpv with mpv-mpris) on a private session bus, beside the cost of one
// bare D-Bus round trip to the bus itself. The backend makes its D-Bus calls
// synchronously, one after the other, so each figure is mostly round trips.
// Last, the same calls against another jukebox that publishes a library of a
// thousand tracks: a player with a TrackList and Playlists.

#include "mpris/MprisPlayers.h"
#include "support/SeparateJukebox.h"

#include <player/MprisBackend.h>

#include <benchmark/benchmark.h>
#include <systemd/sd-bus.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using player::MprisBackend;

struct Rig {
    PrivateBus bus;
    mpristest::Music music;
    std::unique_ptr<mpristest::Mpv> first;
    std::unique_ptr<mpristest::Mpv> second;
    std::unique_ptr<MprisBackend> backend;
    /** Another jukebox on the bus, and a backend that controls it alone. */
    std::unique_ptr<SeparateJukebox> jukebox;
    std::unique_ptr<MprisBackend> ofJukebox;
};

constexpr int kJukeboxTracks = 1000;

/** A library of kJukeboxTracks tracks, and a playlist of them all. */
std::string GeneratedLibrary()
{
    nlohmann::json tracks = nlohmann::json::array(), ids = nlohmann::json::array();
    for (int i = 0; i < kJukeboxTracks; ++i) {
        const std::string id = std::string("t").append(std::to_string(i));
        tracks.push_back({{"id", id}, {"name", "Track " + std::to_string(i)}, {"album", "Album " + std::to_string(i / 10)},
                          {"artist", "Artist " + std::to_string(i / 100)}, {"size", 4000000}, {"duration", 600000}});
        ids.push_back(id);
    }
    return nlohmann::json{{"tracks", tracks}, {"playlists", {{{"name", "Everything"}, {"tracks", ids}}}}}.dump();
}

Rig* gRig = nullptr;

void Check(bool ok, benchmark::State& state, const char* what)
{
    if (!ok)
        state.SkipWithError(what);
}

/** The floor: org.freedesktop.DBus.GetId, answered by the bus itself. */
void BusRoundTrip(benchmark::State& state)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        state.SkipWithError("no bus");
        return;
    }
    for (auto _ : state) {
        sd_bus_message* reply = nullptr;
        sd_bus_error error{nullptr, nullptr, 0};
        const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "GetId", &error, &reply, "");
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        Check(r >= 0, state, "GetId failed");
    }
    sd_bus_flush_close_unref(bus);
}

void State(benchmark::State& state)
{
    for (auto _ : state)
        Check(bool(gRig->backend->State()), state, "State failed");
}

void Volume(benchmark::State& state)
{
    for (auto _ : state)
        Check(bool(gRig->backend->Volume()), state, "Volume failed");
}

void CurrentTrack(benchmark::State& state)
{
    for (auto _ : state)
        Check(bool(gRig->backend->CurrentTrack()), state, "CurrentTrack failed");
}

void Playlists(benchmark::State& state)
{
    for (auto _ : state)
        Check(bool(gRig->backend->Playlists()), state, "Playlists failed");
}

/** Next and back, each waiting until mpv shows the other track with its tags. */
void NextThenPrevious(benchmark::State& state)
{
    for (auto _ : state) {
        Check(bool(gRig->backend->NextTrack()), state, "NextTrack failed");
        Check(bool(gRig->backend->PreviousTrack()), state, "PreviousTrack failed");
    }
}

/** `run` with a second mpv on the bus, started (untimed) the first time. */
template <void (*run)(benchmark::State&)>
void WithSecond(benchmark::State& state)
{
    if (!gRig->second)
        gRig->second = std::make_unique<mpristest::Mpv>(gRig->music.Files());
    run(state);
}

/**
 * `run` against another jukebox, started (untimed) the first time with its
 * playlist "Everything" current, so that its TrackList lists every track.
 */
template <void (*run)(benchmark::State&)>
void OfJukebox(benchmark::State& state)
{
    if (!gRig->jukebox) {
        gRig->jukebox = std::make_unique<SeparateJukebox>(GeneratedLibrary());
        gRig->ofJukebox = std::make_unique<MprisBackend>(player::MprisSettings{{"jukebox"}, std::chrono::seconds(2)}, nullptr);
        bool started = gRig->jukebox->Run("play Everything").status == 0;
        for (int i = 0; started && i < 200 && !gRig->ofJukebox->CurrentTrack(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!started || !gRig->ofJukebox->CurrentTrack()) {
            state.SkipWithError("the other jukebox did not start on the bus");
            return;
        }
    }
    std::swap(gRig->backend, gRig->ofJukebox);
    run(state);
    std::swap(gRig->backend, gRig->ofJukebox);
}

/** "Library": the other jukebox's TrackList, every track's metadata. */
void LibraryTracks(benchmark::State& state)
{
    std::size_t listed = 0;
    for (auto _ : state) {
        const player::Result<player::TrackList> tracks = gRig->backend->Tracks(player::PlaylistId{0, {}});
        Check(bool(tracks), state, "Tracks failed");
        listed = tracks ? tracks->size() : 0;
    }
    if (listed != std::size_t(kJukeboxTracks))
        state.SkipWithError("the TrackList does not list every track");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (mpristest::FindProgram("dbus-daemon").empty() || mpristest::FindProgram("mpv").empty() ||
        mpristest::MpvMprisPlugin().empty() || mpristest::FindProgram("playerctl").empty()) {
        std::cerr << "mpris_bench: needs dbus-daemon, mpv, mpv-mpris and playerctl (test.sh installs them)\n";
        return 1;
    }
    try {
        Rig rig;
        rig.first = std::make_unique<mpristest::Mpv>(rig.music.Files());
        rig.backend = std::make_unique<MprisBackend>(player::MprisSettings{}, nullptr);
        gRig = &rig;
        benchmark::RegisterBenchmark("dbus/bus_round_trip", BusRoundTrip)->UseRealTime();
        using Run = void (*)(benchmark::State&);
        const std::pair<const char*, Run> calls[] = {{"State", State},
                                                     {"Volume", Volume},
                                                     {"CurrentTrack", CurrentTrack},
                                                     {"Playlists", Playlists},
                                                     {"NextThenPrevious", NextThenPrevious}};
        for (const auto& [name, run] : calls)
            benchmark::RegisterBenchmark((std::string("mpris/") + name + "/players:1").c_str(), run)->UseRealTime();
        // Registered last, so run last: a second player, and each call asks both which one plays.
        benchmark::RegisterBenchmark("mpris/State/players:2", WithSecond<State>)->UseRealTime();
        benchmark::RegisterBenchmark("mpris/CurrentTrack/players:2", WithSecond<CurrentTrack>)->UseRealTime();
        // Another jukebox, named in the settings (the two mpv stay on the bus, unasked).
        const std::pair<const char*, Run> ofJukebox[] = {{"State", OfJukebox<State>},
                                                         {"CurrentTrack", OfJukebox<CurrentTrack>},
                                                         {"Playlists", OfJukebox<Playlists>},
                                                         {"LibraryTracks", OfJukebox<LibraryTracks>}};
        for (const auto& [name, run] : ofJukebox)
            benchmark::RegisterBenchmark((std::string("mpris/jukebox/") + name + "/tracks:1000").c_str(), run)
                ->UseRealTime();
        benchmark::RunSpecifiedBenchmarks();
        gRig = nullptr;
    } catch (const std::exception& e) {
        gRig = nullptr;
        std::cerr << "mpris_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
