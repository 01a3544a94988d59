// A host with both plug-ins, as pagehost runs it: pagehost's core in this
// process, melodex and velmar-common loaded from their built libraries, from
// construction until Start returns (plug-ins loaded, start-up services run,
// panels restored); then shut down and destroyed, timed apart.

#include "BenchContext.h"
#include "MessageCounter.h"

#include <pagehost/Host.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace linkbench {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/** Whether a library whose path ends in `name` is mapped into this process. */
bool StillMapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

/** The times of one host's life, and what went wrong in it. */
struct HostRun {
    double startSeconds = 0;
    double shutdownSeconds = 0;
    std::size_t loaded = 0;
    std::string fault;
};

/**
 * Builds, starts, shuts down and destroys one host. The host reports
 * nothing but, on a first run, the plug-in's welcome alert.
 */
HostRun StartAndShutDown(const std::string& pluginDir, const std::string& dataDir, bool firstRun)
{
    pagehost::HostOptions options;
    options.pluginDir = pluginDir;
    options.dataDir = dataDir;
    options.headless = true;
    std::ostringstream diagnostics;
    HostRun run;

    const Clock::time_point start = Clock::now();
    auto host = std::make_unique<pagehost::Host>(options, diagnostics);
    const bool started = host->Start();
    const Clock::time_point ready = Clock::now();
    run.loaded = host->Plugins().Plugins().size();
    const std::vector<std::string> alerts = host->Headless().AlertTexts();
    host->Shutdown();
    host.reset();
    const Clock::time_point gone = Clock::now();

    run.startSeconds = Seconds(ready - start);
    run.shutdownSeconds = Seconds(gone - ready);
    const std::size_t expectedAlerts = firstRun ? 1 : 0;
    if (!started)
        run.fault = "the host did not start: " + diagnostics.str();
    else if (alerts.size() != expectedAlerts)
        run.fault = std::to_string(alerts.size()) + " alerts: " + diagnostics.str();
    else if (firstRun && alerts.front().rfind("Welcome to Melodex", 0) != 0)
        run.fault = "the host alerted: " + alerts.front();
    else if (run.loaded != 2)
        run.fault = "loaded " + std::to_string(run.loaded) + " plug-ins, not 2";
    return run;
}

/**
 * `saved`: every start reads the data the previous shut-down saved (as a
 * person's next start does); otherwise each start is a first run on an empty
 * data folder.
 */
void HostStartup(benchmark::State& state, bool saved)
{
    try {
        // One host at a time in a process: the bridge's own host steps aside.
        Sandbox().StopHost();
        const PluginFolder plugins;
        const TempDir keptData;
        const std::uint64_t before = MessagesSent();
        if (saved) {
            // The first run, untimed, leaves the saved data the timed starts read.
            const HostRun first = StartAndShutDown(plugins.Path(), keptData.Root().string(), true);
            if (!first.fault.empty())
                return state.SkipWithError(first.fault.c_str());
            // The first load of the libraries in this process, unless another benchmark loaded them before.
            state.counters["first_start_ms"] = first.startSeconds * 1e3;
        }
        double shutdownSeconds = 0;
        for (auto _ : state) {
            const std::unique_ptr<TempDir> freshData = saved ? nullptr : std::make_unique<TempDir>();
            const HostRun run =
                StartAndShutDown(plugins.Path(), (saved ? keptData : *freshData).Root().string(), !saved);
            state.SetIterationTime(run.startSeconds);
            shutdownSeconds += run.shutdownSeconds;
            if (!run.fault.empty()) {
                state.SkipWithError(run.fault.c_str());
                break;
            }
        }
        ReportMessages(state, before);
        state.SetLabel(StillMapped("libmelodex.so") ? "libraries stay mapped after shut-down"
                                                    : "libraries unmapped at shut-down");
        state.counters["shutdown_ms"] =
            benchmark::Counter(shutdownSeconds * 1e3, benchmark::Counter::kAvgIterations);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

void RegisterHostStartupBenchmarks()
{
    for (const bool saved : {true, false})
        benchmark::RegisterBenchmark(saved ? "startup/host_with_plugins/saved_data" : "startup/host_with_plugins/first_run",
                                     [saved](benchmark::State& state) { HostStartup(state, saved); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
}

} // namespace linkbench
