// The script engine's watchdog: what its check costs a script's own
// instructions, how long a runaway script keeps the window from handling its
// events (the longest gap between two pulses), and how soon a script that is
// asked to stop has ended.

#include "BenchContext.h"

#include <pagehost/Host.h>
#include <pagehost/ScriptEngine.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>

namespace linkbench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/** How often the desktop host asks for a pulse while a script runs. */
constexpr auto kPulseInterval = 30ms;

/** An engine on a host that is never started: `$`, `host` and an empty `app`. */
struct IdleEngine {
    IdleEngine() : host(Options(), diagnostics), engine(host, out) {}
    static pagehost::HostOptions Options()
    {
        pagehost::HostOptions options;
        options.dataDir = folder.Root().string();
        return options;
    }

    static inline TempDir folder;
    std::ostringstream diagnostics;
    std::ostringstream out;
    pagehost::Host host;
    pagehost::ScriptEngine engine;
};

/** A loop of a million turns; with `watched`, under a time limit and a pulse as the desktop sets them. */
void Loop(benchmark::State& state, bool watched)
{
    IdleEngine idle;
    if (watched) {
        idle.engine.SetTimeLimit(pagehost::ScriptEngine::Seconds(3600));
        idle.engine.SetPulse([] {}, kPulseInterval);
    }
    for (auto _ : state)
        if (const std::optional<std::string> failure =
                idle.engine.Run("loop.js", "var s = 0; for (var i = 0; i < 1000000; i++) { s += i & 7; }")) {
            state.SkipWithError(failure->c_str());
            return;
        }
}

/** A runaway script for half a second: the longest time between two pulses, in each iteration. */
void PulseGap(benchmark::State& state)
{
    IdleEngine idle;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        Clock::duration longest{};
        idle.engine.SetPulse(
            [&] {
                const Clock::time_point now = Clock::now();
                longest = std::max(longest, now - last);
                last = now;
                if (now - start >= 500ms)
                    idle.engine.Stop();
            },
            kPulseInterval);
        const std::optional<std::string> failure = idle.engine.Run("spin.js", "var n = 0; for (;;) { n++; }");
        if (!failure || failure->find("script stopped") == std::string::npos) {
            state.SkipWithError("the runaway script did not stop");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
    }
}

/** From Stop, asked in a pulse, until Run has returned: the script unwinds through its own catch blocks. */
void StopToEnd(benchmark::State& state)
{
    IdleEngine idle;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Clock::time_point asked{};
        idle.engine.SetPulse(
            [&] {
                if (asked == Clock::time_point{} && Clock::now() - start >= 100ms) {
                    asked = Clock::now();
                    idle.engine.Stop();
                }
            },
            1ms);
        const std::optional<std::string> failure = idle.engine.Run(
            "catches.js", "var n = 0; for (;;) { try { for (;;) { n++; } } catch (e) { n = 0; } finally { n++; } }");
        const Clock::time_point ended = Clock::now();
        if (!failure || asked == Clock::time_point{}) {
            state.SkipWithError("the runaway script did not stop");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - asked).count());
    }
}

} // namespace

void RegisterScriptWatchdogBenchmarks()
{
    // The loops as medians of repetitions: the pair is CPU-bound, and one run
    // of each swings by a fifth with whatever else the machine is doing.
    benchmark::RegisterBenchmark("script/loop_1M/plain", [](benchmark::State& state) { Loop(state, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("script/loop_1M/watched", [](benchmark::State& state) { Loop(state, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("script/runaway/longest_pulse_gap", &PulseGap)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("script/runaway/stop_to_end", &StopToEnd)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
}

} // namespace linkbench
