#include "SummaryReporter.h"

#include <algorithm>
#include <cstdio>

namespace linkbench {

namespace {

constexpr const char* kFloor = "floor/unix_socket_round_trip";
constexpr const char* kCall = "com_call/get_SoundVolume";

/** The name a benchmark is known by here: its family's name, then its arguments. */
std::string NameOf(const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

/** Where a memory counter stands in the summary (peak, resident, anonymous, file, each process in turn); -1 for others. */
int MemoryRank(const std::string& counter)
{
    static const char* const kFigures[] = {"VmHWM", "VmRSS", "RssAnon", "RssFile"};
    const bool ofJukebox = counter.rfind("jukebox_", 0) == 0;
    const std::string figure = ofJukebox ? counter.substr(8) : counter;
    for (int i = 0; i < 4; ++i)
        if (figure == kFigures[i])
            return (ofJukebox ? 4 : 0) + i;
    return -1;
}

/** `seconds` in the unit that suits it. */
std::string Time(double seconds)
{
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

} // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        const std::string name = NameOf(run);
        if (run.report_big_o) {
            fitSecondsPerTrack_ = run.real_accumulated_time;
            continue;
        }
        if (run.report_rms) {
            fitRms_ = run.real_accumulated_time * benchmark::GetTimeUnitMultiplier(run.time_unit);
            continue;
        }
        if (run.iterations <= 0)
            continue;
        const double perIteration = run.real_accumulated_time / double(run.iterations);
        if (run.run_type == Run::RT_Iteration)
            seconds_[name] = perIteration;
        else if (run.aggregate_name == "median")
            medians_[name] = perIteration;
        else
            continue;
        if (std::find(order_.begin(), order_.end(), name) == order_.end())
            order_.push_back(name);
        for (const auto& [counter, value] : run.counters) {
            counters_[name][counter] = value.value;
            if (MemoryRank(counter) >= 0)
                memory_[name].emplace_back(counter, value.value);
        }
        if (const auto found = memory_.find(name); found != memory_.end())
            std::sort(found->second.begin(), found->second.end(),
                      [](const auto& a, const auto& b) { return MemoryRank(a.first) < MemoryRank(b.first); });
    }
}

double SummaryReporter::Seconds(const std::string& name) const
{
    if (const auto median = medians_.find(name); median != medians_.end())
        return median->second;
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second;
}

double SummaryReporter::Counter(const std::string& name, const std::string& counter) const
{
    const auto found = counters_.find(name);
    if (found == counters_.end())
        return -1;
    const auto value = found->second.find(counter);
    return value == found->second.end() ? -1 : value->second;
}

void SummaryReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    const double floor = Seconds(kFloor);
    const double call = Seconds(kCall);
    Ratios(out, floor, call);
    Memory(out);
    Goals(out, floor, call);
}

void SummaryReporter::Ratios(std::ostream& out, double floor, double call) const
{
    if (floor <= 0) {
        out << "\nNo floor in this run: no ratios (run floor/unix_socket_round_trip too).\n";
        return;
    }
    char line[200];
    std::snprintf(line, sizeof line, "\nPer iteration, against the floor (%s) and one call (%s) of this run\n",
                  Time(floor).c_str(), call > 0 ? Time(call).c_str() : "not run");
    out << line;
    std::snprintf(line, sizeof line, "  %-46s %12s %12s %10s\n", "benchmark", "time", "x floor", "x call");
    out << line;
    for (const std::string& name : order_) {
        const double seconds = Seconds(name);
        char byCall[16] = "-";
        if (call > 0)
            std::snprintf(byCall, sizeof byCall, "%.1f", seconds / call);
        std::snprintf(line, sizeof line, "  %-46s %12s %12.1f %10s\n", name.c_str(), Time(seconds).c_str(),
                      seconds / floor, byCall);
        out << line;
    }
}

void SummaryReporter::Memory(std::ostream& out) const
{
    if (memory_.empty())
        return;
    out << "\nMemory (MiB)\n";
    for (const std::string& name : order_) {
        const auto found = memory_.find(name);
        if (found == memory_.end())
            continue;
        std::string line = "  " + name + ":";
        for (const auto& [counter, bytes] : found->second) {
            char figure[64];
            std::snprintf(figure, sizeof figure, " %s %.1f", counter.c_str(), bytes / (1024.0 * 1024.0));
            line += figure;
        }
        out << line << '\n';
    }
}

void SummaryReporter::Goals(std::ostream& out, double floor, double call) const
{
    const auto goal = [&](const char* what, double ratio, const char* target, bool met) {
        char text[160];
        std::snprintf(text, sizeof text, "  %-26s %6.2f   goal: %-18s %s\n", what, ratio, target,
                      met ? "met" : "MISSED");
        out << text;
    };
    out << "\nGoals\n";
    if (floor > 0 && call > 0)
        goal("one call / floor", call / floor, "at most 1.5", call / floor <= 1.5);
    const double n1k = Seconds("bridge/GetTrackNames/tracks:1000");
    const double n10k = Seconds("bridge/GetTrackNames/tracks:10000");
    const double n100k = Seconds("bridge/GetTrackNames/tracks:100000");
    // Linear: each tenfold step costs about ten times as much; a quarter over is tolerated.
    if (n1k > 0 && n10k > 0)
        goal("GetTrackNames 10k / 1k", n10k / n1k, "about 10 (linear)", n10k / n1k <= 12.5);
    if (n10k > 0 && n100k > 0)
        goal("GetTrackNames 100k / 10k", n100k / n10k, "about 10 (linear)", n100k / n10k <= 12.5);
    // The command lists what the bridge lists, reading each track's artist and album besides: six messages, not four.
    if (const double cli100k = Seconds("cli/jukebox_tracks/tracks:100000"); cli100k > 0 && n100k > 0)
        goal("jukebox tracks/bridge 100k", cli100k / n100k, "at most 2", cli100k / n100k <= 2.0);
    // A person types it: a whole command well within what they notice.
    if (const double volume = Seconds("cli/jukebox_volume"); volume > 0)
        goal("jukebox volume, ms", volume * 1e3, "at most 50", volume <= 0.05);
    const double panel1k = Seconds("panel/RefreshFromPlayerState/playlists:1000");
    const double panel10k = Seconds("panel/RefreshFromPlayerState/playlists:10000");
    if (panel1k > 0 && panel10k > 0)
        goal("panel refresh 10k / 1k", panel10k / panel1k, "about 10 (linear)", panel10k / panel1k <= 12.5);
    if (const double idle = Counter("load/jukebox_idle_cpu/playlists:20000", "idle_cpu_percent"); idle >= 0)
        goal("idle jukebox CPU, %", idle, "under 0.1 (20k lists)", idle < 0.1);
    if (const double flooded = Seconds("load/call_during_idle_connections:1100"); flooded > 0)
        goal("call, 1,100 idle conns, ms", flooded * 1e3, "within 3000 (deadline)", flooded < 3.0);
    if (const double rss = Counter("load/jukebox_memory_during_half_messages:300", "VmRSS"); rss >= 0)
        goal("RSS, 300 half msgs, MiB", rss / (1024.0 * 1024.0), "at most 64", rss <= 64.0 * 1024 * 1024);
    // A runaway script lets the window handle its events about every 30 ms; a person waits at most a tenth of a second.
    if (const double gap = Seconds("script/runaway/longest_pulse_gap"); gap > 0)
        goal("longest pulse gap (ms)", gap * 1e3, "at most 100", gap <= 0.1);
    if (const double stop = Seconds("script/runaway/stop_to_end"); stop > 0)
        goal("Stop to script end (ms)", stop * 1e3, "at most 50", stop <= 0.05);
    const double plain = Seconds("script/loop_1M/plain");
    const double watched = Seconds("script/loop_1M/watched");
    if (plain > 0 && watched > 0)
        goal("watched / plain loop", watched / plain, "at most 1.05", watched / plain <= 1.05);
    if (fitSecondsPerTrack_ > 0) {
        char text[128];
        std::snprintf(text, sizeof text, "  %-26s %.2f us x N, RMS %.1f %%\n", "GetTrackNames fitted",
                      fitSecondsPerTrack_ * 1e6, fitRms_ * 100);
        out << text;
    }
}

} // namespace linkbench
