// jukebox left alone with a large library, and under the load of clients that
// misbehave, as real processes in the run's sandbox: its CPU while idle with
// 20,000 playlists (over 30 s, from /proc/PID/stat), a real client's call
// while 1,100 idle connections are held against it (under a descriptor limit
// of 1024), and its memory while 300 requests of 1 MiB stall half sent.

#include "BenchContext.h"
#include "ProcessMemory.h"

#include "support/ConnectionFlood.h"
#include "support/PrivateBus.h"

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace linkbench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Measures a jukebox process from outside: each of the three benchmarks starts its own through
// OwnJukebox, brings it into the state under test, then reads its figures by pid or times
// RealClientCall against it. Iteration times are set by hand, and the other results leave as named
// counters, some of which SummaryReporter looks up by benchmark and counter name for its goals. A
// failed client call or an exception ends the benchmark as skipped with an error.
constexpr long kIdlePlaylists = 20'000;
constexpr auto kIdleSpan = 30s;
constexpr std::size_t kMiB = std::size_t(1) << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/** The CPU time `pid` has taken, from /proc/PID/stat; negative when it cannot be read. */
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The command name in the second field stands in parentheses and may itself hold spaces or a
    // ')', so only the last ')' of the line marks its end.
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return -1;
    // Reading starts two characters on, past the parenthesis and the space, at the state field.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state .. cmajflt
        fields >> skip;
    long long user = 0, system = 0;
    fields >> user >> system;
    // Both counts are in clock ticks: 150 user and 50 system ticks at 100 a second give 2.0 s.
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

/** A line of /proc/PID/status as a number; -1 when missing. */
long StatusNumber(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The key must open the line and be followed by a colon, so voluntary_ctxt_switches does not
    // match the nonvoluntary_ctxt_switches line. stol skips the blanks before the number and stops
    // at a unit such as kB.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

/** 1,000 tracks and `playlists` playlists of 10 of them. */
std::string ManyPlaylistsLibrary(long playlists)
{
    std::string json = "{\"tracks\":[\n";
    for (long i = 1; i <= 1000; ++i)
        json += "{\"id\":\"t" + std::to_string(i) + "\",\"name\":\"Track " + std::to_string(i) +
                "\",\"size\":4000000,\"duration\":200000}" + (i < 1000 ? ",\n" : "\n");
    json += "],\n\"playlists\":[\n";
    for (long p = 1; p <= playlists; ++p) {
        json += "{\"name\":\"Playlist " + std::to_string(p) + "\",\"tracks\":[";
        // The modulo keeps each id among the 1,000 tracks: playlist 1 takes t8 to t17, and
        // playlist 142 takes t995 to t1000, then wraps to t1 to t4.
        for (long t = 0; t < 10; ++t)
            json += "\"t" + std::to_string((p * 7 + t) % 1000 + 1) + "\"" + (t < 9 ? "," : "");
        json += p < playlists ? "]},\n" : "]}\n";
    }
    return json + "]}\n";
}

/** One call as every bridge operation begins: a new connection, the player, one call, the release. */
HRESULT RealClientCall()
{
    com::ComPtr<IPlayerApp> app;
    HRESULT hr = CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void());
    LONG volume = 0;
    // A failed activation leaves no object to call, so its own code is returned instead.
    if (SUCCEEDED(hr))
        hr = app->get_SoundVolume(&volume);
    return hr;
}

std::string HrText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
    return text;
}

/** A jukebox of its own for one benchmark (the sandbox's steps aside), on the playlists library unless told. */
std::unique_ptr<JukeboxProcess> OwnJukebox(const std::string& name, rlim_t files, const std::string& library = {})
{
    // The sandbox's jukebox is stopped before the new one starts, so that the two do not run side
    // by side.
    Sandbox().StopJukebox();
    std::string file = library;
    if (file.empty()) {
        file = Sandbox().Path(name + "-library.json");
        // The temporary stream closes at the end of this statement, so the file is fully written
        // before the process below is given its path.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << PlaylistsLibraryJson();
    }
    return std::make_unique<JukeboxProcess>(file, Sandbox().Path("state/" + name + ".json"),
                                            Sandbox().Path("config/settings.json"), files);
}

/** Idle with 20,000 playlists: on a session bus of its own (published, reading its player every second), or with none. */
void IdleCpu(benchmark::State& state, bool onBus)
{
    try {
        std::optional<PrivateBus> bus;
        std::optional<comtest::ScopedEnv> noBus;
        if (onBus)
            bus.emplace();
        else
            noBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Sandbox().Path("no-bus-here"));
        const std::string library = Sandbox().Path("many-playlists.json");
        std::ofstream(library, std::ios::binary | std::ios::trunc) << ManyPlaylistsLibrary(kIdlePlaylists);
        const auto jukebox = OwnJukebox("many-playlists", 0, library);
        // A client came and went, as the panel's refresh does; then nobody.
        if (const HRESULT hr = RealClientCall(); FAILED(hr))
            return state.SkipWithError(("the player did not answer: " + HrText(hr)).c_str());
        std::this_thread::sleep_for(1s);
        double cpu = 0;
        long wakeUps = 0;
        for (auto _ : state) {
            const double before = CpuSeconds(jukebox->Pid());
            const long switchesBefore = StatusNumber(jukebox->Pid(), "voluntary_ctxt_switches");
            const Clock::time_point started = Clock::now();
            std::this_thread::sleep_for(kIdleSpan);
            const Clock::duration span = Clock::now() - started;
            cpu = (CpuSeconds(jukebox->Pid()) - before) / Seconds(span);
            wakeUps = StatusNumber(jukebox->Pid(), "voluntary_ctxt_switches") - switchesBefore;
            state.SetIterationTime(Seconds(span));
        }
        state.counters["idle_cpu_percent"] = cpu * 100;
        state.counters["wake_ups"] = double(wakeUps);
        state.SetLabel("CPU of a core, over " + std::to_string(kIdleSpan.count()) + " s" +
                       (onBus ? ", published on a session bus" : ", no session bus"));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void CallDuringIdleConnections(benchmark::State& state)
{
    try {
        const auto jukebox = OwnJukebox("flooded", 1024);
        // 44 times 25 makes the 1,100 connections. The flood is declared after the jukebox and
        // outside the loop, so it lives through all the timed calls and is destroyed before the
        // server's handle.
        comtest::ConnectionFlood flood(com::ServerSocketPath(com::RuntimeFolderPath(), CLSID_PlayerApp), 44, 25, 1500ms);
        const comtest::FloodReport report = flood.Report();
        // The server while it holds what it took: asleep, not spinning.
        const double cpuBefore = CpuSeconds(jukebox->Pid());
        const Clock::time_point holding = Clock::now();
        std::this_thread::sleep_for(2s);
        // The share of a core over these two seconds, taken before the timed calls so that their
        // work is not counted in it.
        const double heldCpu = (CpuSeconds(jukebox->Pid()) - cpuBefore) / Seconds(Clock::now() - holding);
        for (auto _ : state) {
            const Clock::time_point started = Clock::now();
            const HRESULT hr = RealClientCall();
            state.SetIterationTime(Seconds(Clock::now() - started));
            if (FAILED(hr))
                return state.SkipWithError(("a real client was not served: " + HrText(hr)).c_str());
        }
        // Connections still open when the report was taken: 1,100 connected and 100 closed give
        // 1,000.
        state.counters["held"] = double(report.connected - report.closed);
        state.counters["refused"] = double(report.answered);
        state.counters["slowest_refusal_ms"] = double(report.slowestRefusalMs);
        state.counters["held_cpu_percent"] = heldCpu * 100;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void MemoryDuringHalfMessages(benchmark::State& state)
{
    try {
        MemoryFigures peak;
        double callSeconds = 0;
        long closed = 0;
        for (auto _ : state) {
            const auto jukebox = OwnJukebox("half-messages", 1024);
            const MemoryFigures before = ReadProcessMemory(jukebox->Pid());
            // The clock starts before the flood is built, so setting it up counts towards the 3 s
            // of sampling and the 300 ms before the client call.
            const Clock::time_point started = Clock::now();
            // 10 times 30 makes the 300 requests, each announced with sizes one byte apart.
            comtest::ConnectionFlood flood(com::ServerSocketPath(com::RuntimeFolderPath(), CLSID_PlayerApp), 10, 30,
                                           4s, comtest::HalfRequest(kMiB, kMiB - 1));
            bool called = false;
            // Starting from the figures before the flood gives the loop a baseline and drops those
            // of an earlier iteration.
            peak = before;
            while (Clock::now() - started < 3s) {
                const MemoryFigures now = ReadProcessMemory(jukebox->Pid());
                if (now.residentKiB > peak.residentKiB)
                    peak = now;
                // One client call is made, once, after the flood has had time to build up.
                // Sampling pauses while it runs, so a slow call leaves a gap in the samples.
                if (!called && Clock::now() - started >= 300ms) {
                    const Clock::time_point call = Clock::now();
                    if (const HRESULT hr = RealClientCall(); FAILED(hr))
                        return state.SkipWithError(("a real client was not served: " + HrText(hr)).c_str());
                    callSeconds = Seconds(Clock::now() - call);
                    called = true;
                }
                std::this_thread::sleep_for(10ms);
            }
            closed = flood.Report().closed;
            state.SetIterationTime(Seconds(Clock::now() - started));
            state.counters["rss_before_MiB"] = double(before.residentKiB) / 1024;
        }
        // Under the names the summary shows as memory: the highest resident set seen, and the peak.
        state.counters["VmRSS"] = benchmark::Counter(double(peak.residentKiB) * 1024, benchmark::Counter::kDefaults,
                                                     benchmark::Counter::kIs1024);
        state.counters["VmHWM"] = benchmark::Counter(double(peak.peakKiB) * 1024, benchmark::Counter::kDefaults,
                                                     benchmark::Counter::kIs1024);
        state.counters["call_ms"] = callSeconds * 1e3;
        state.counters["dropped"] = double(closed);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

void RegisterServerLoadBenchmarks()
{
    benchmark::RegisterBenchmark("load/jukebox_idle_cpu/playlists:20000", IdleCpu, false)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("load/jukebox_idle_cpu_on_session_bus/playlists:20000", IdleCpu, true)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("load/call_during_idle_connections:1100", CallDuringIdleConnections)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("load/jukebox_memory_during_half_messages:300", MemoryDuringHalfMessages)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
}

} // namespace linkbench
