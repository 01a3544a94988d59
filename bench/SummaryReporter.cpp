/*
 * Collects the results of a benchmark run as the library reports them and, once all have run,
 * prints how they compare with each other and with fixed goals. ReportRuns files times, medians,
 * counters and failures under a short benchmark name; Seconds and Counter look them up again by
 * that name. Finalize then prints the ratios, the memory table and the goals from these
 * collections, so a goal can combine benchmarks that ran far apart. The names looked up must match
 * the registered ones exactly: a changed name is treated as a benchmark that did not run.
 */
#include "SummaryReporter.h"

#include <algorithm>
#include <cstdio>

namespace linkbench {

namespace {

// These two are the yardsticks of the ratio table, and their quotient is the first goal.
constexpr const char* kFloor = "floor/unix_socket_round_trip";
constexpr const char* kCall = "com_call/get_SoundVolume";

/** The name a benchmark is known by here: its family's name, then its arguments. */
std::string NameOf(const benchmark::BenchmarkReporter::Run& run)
{
    // Leaves out what the library appends to the full name for settings such as iterations,
    // repetitions or manual time. A loop registered as script/loop_1M/plain with five repetitions
    // is therefore still found under just that name.
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

/** Where a memory counter stands in the summary (peak, resident, anonymous, file, each process in turn); -1 for others. */
int MemoryRank(const std::string& counter)
{
    // The order here is the order of printing, since the index becomes the rank.
    static const char* const kFigures[] = {"VmHWM", "VmRSS", "RssAnon", "RssFile"};
    const bool ofJukebox = counter.rfind("jukebox_", 0) == 0;
    // The prefix "jukebox_" is 8 characters long. So "jukebox_VmRSS" becomes "VmRSS" at index 1
    // and ranks 4 + 1 = 5, after the four unprefixed figures at 0 to 3.
    const std::string figure = ofJukebox ? counter.substr(8) : counter;
    for (int i = 0; i < 4; ++i)
        if (figure == kFigures[i])
            return (ofJukebox ? 4 : 0) + i;
    // Counters such as library_bytes end here; ReportRuns keeps them for lookup but out of the
    // memory table.
    return -1;
}

/** `seconds` in the unit that suits it. */
std::string Time(double seconds)
{
    // Takes seconds, so 0.5 gives "500.00 ms" and 0.0000123 gives "12.3 us". Microseconds are the
    // smallest unit: 40 ns shows as "0.0 us".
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

// Sorts each reported run into one of four cases: failed, complexity fit, fit error, or a
// measurement. Only a measurement reaches the tables, and only as a plain run or as the median of
// repetitions.
void SummaryReporter::ReportRuns(const std::vector<Run>& runs)
{
    // The base class prints the usual console table; without this call the individual results
    // would not appear.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            // Several repetitions of one benchmark can fail, but its name is to be listed once at
            // the end.
            if (std::find(failed_.begin(), failed_.end(), NameOf(run)) == failed_.end())
                failed_.push_back(NameOf(run));
            // A failed run stores no time or counter, so its figures cannot enter a ratio or a
            // goal.
            continue;
        }
        const std::string name = NameOf(run);
        // The two rows of a complexity fit must be taken out before the division below: they hold
        // a coefficient and an error, not a time summed over iterations. The coefficient is in
        // seconds per N.
        if (run.report_big_o) {
            fitSecondsPerTrack_ = run.real_accumulated_time;
            continue;
        }
        if (run.report_rms) {
            // The library divides the error by the unit's multiplier as it does for times;
            // multiplying gives back the plain fraction, which Goals prints as a percentage.
            fitRms_ = run.real_accumulated_time * benchmark::GetTimeUnitMultiplier(run.time_unit);
            continue;
        }
        // Guards the division that follows.
        if (run.iterations <= 0)
            continue;
        // The accumulated time is the sum over the iterations, so this is their mean. For
        // benchmarks with manual time it is the mean of what they passed to SetIterationTime.
        const double perIteration = run.real_accumulated_time / double(run.iterations);
        // Medians are kept apart from plain runs so that Seconds can prefer them. The other
        // aggregates, such as mean and standard deviation, are dropped, together with their
        // counters.
        if (run.run_type == Run::RT_Iteration)
            seconds_[name] = perIteration;
        else if (run.aggregate_name == "median")
            medians_[name] = perIteration;
        else
            continue;
        // order_ holds a name once, at its first report; the tables follow it, and a second entry
        // would print a second row.
        if (std::find(order_.begin(), order_.end(), name) == order_.end())
            order_.push_back(name);
        for (const auto& [counter, value] : run.counters) {
            counters_[name][counter] = value.value;
            if (MemoryRank(counter) >= 0)
                memory_[name].emplace_back(counter, value.value);
        }
        // Counters arrive in the order of their names, with RssAnon before VmHWM; sorting by rank
        // puts the peak first and the jukebox_ figures last.
        if (const auto found = memory_.find(name); found != memory_.end())
            std::sort(found->second.begin(), found->second.end(),
                      [](const auto& a, const auto& b) { return MemoryRank(a.first) < MemoryRank(b.first); });
    }
}

// The time per iteration, the median where there is one. 0 means not measured, which is why
// callers test for more than 0 before they divide or judge.
double SummaryReporter::Seconds(const std::string& name) const
{
    if (const auto median = medians_.find(name); median != medians_.end())
        return median->second;
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second;
}

// Returns -1 when the benchmark or the counter is missing, because 0 is a real result here: no
// fsyncs, or no CPU used while idle.
double SummaryReporter::Counter(const std::string& name, const std::string& counter) const
{
    const auto found = counters_.find(name);
    if (found == counters_.end())
        return -1;
    const auto value = found->second.find(counter);
    return value == found->second.end() ? -1 : value->second;
}

// Runs after the last report, when every time is known. Goals comes last because it ends with the
// verdict.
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
    // Every row divides by the floor, so without it there is no table. A missing call only leaves
    // its column at "-".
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

// Lists only benchmarks that reported a ranked memory counter. The values are in bytes and are
// divided down to MiB for printing.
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

// Prints a row for each goal and gathers the verdict in allMet_. In the first section a goal
// without its benchmarks is shown as not measured; in the section on earlier work its row is left
// out. Neither changes the verdict, so a filtered run is judged on what it measured.
void SummaryReporter::Goals(std::ostream& out, double floor, double call)
{
    char text[256];
    // One miss keeps allMet_ false for good, whatever later goals give. The row is written out at
    // once because the other rows reuse the same buffer.
    const auto goal = [&](const char* what, const std::string& figures, const char* target, bool met) {
        std::snprintf(text, sizeof text, "  %-44s %-34s goal: %-30s %s\n", what, figures.c_str(), target,
                      met ? "met" : "NOT MET");
        out << text;
        allMet_ = allMet_ && met;
    };
    const auto notRun = [&](const char* what, const char* target) {
        std::snprintf(text, sizeof text, "  %-44s %-34s goal: %-30s %s\n", what, "-", target, "not measured");
        out << text;
    };
    /** "RATIO (A / B)" */
    const auto ratio = [](double a, double b) {
        // Divides without a check, so both times must have been found first. 11 us against 10 us
        // gives "1.100 (11.0 us / 10.0 us)".
        char figures[96];
        std::snprintf(figures, sizeof figures, "%.3f (%s / %s)", a / b, Time(a).c_str(), Time(b).c_str());
        return std::string(figures);
    };

    out << "\nGoals, each measured in this run\n";
    if (floor > 0 && call > 0)
        goal("one call / raw socket round trip", ratio(call, floor), "at most 1.2", call / floor <= 1.2);
    else
        notRun("one call / raw socket round trip", "at most 1.2");

    if (const double next = Seconds("click/NextTrack/playlists:1000"); next > 0)
        goal("Next click, 1,000 playlists", Time(next), "under 10 ms", next < 0.010);
    else
        notRun("Next click, 1,000 playlists", "under 10 ms");

    if (const double listing = Seconds("bridge/GetTrackNames/tracks:100000"); listing > 0)
        goal("listing 100,000 tracks, built-in", Time(listing), "under 0.5 s", listing < 0.5);
    else
        notRun("listing 100,000 tracks, built-in", "under 0.5 s");

    const double mpc = Seconds("mpd/mpc_playlist/songs:100000");
    const double mpdFirst = Seconds("mpd/pagehost_listing/songs:100000/first");
    if (mpc > 0 && mpdFirst > 0)
        goal("listing 100,000 songs, MPD / mpc", ratio(mpdFirst, mpc), "at most 1.5 (whole processes)",
             mpdFirst / mpc <= 1.5);
    else
        notRun("listing 100,000 songs, MPD / mpc", "at most 1.5 (whole processes)");

    const double desktop = Seconds("process/panel_tracks:10000/desktop");
    const double headless = Seconds("process/panel_tracks:10000/headless");
    if (desktop > 0 && headless > 0)
        goal("refresh + 10,000 listed, desktop / headless", ratio(desktop, headless), "at most 1.2",
             desktop / headless <= 1.2);
    else
        notRun("refresh + 10,000 listed, desktop / headless", "at most 1.2");

    const double firstLine = Seconds("process/headless_first_line");
    const double help = Seconds("process/pagehost_help");
    if (firstLine > 0 && help > 0)
        goal("headless first line / pagehost --help", ratio(firstLine, help), "at most 2", firstLine / help <= 2);
    else
        notRun("headless first line / pagehost --help", "at most 2");

    // Averages over the click benchmarks that carry an fsyncs counter, skipping those where
    // Counter gives -1.
    double syncs = 0;
    int clicks = 0;
    for (const std::string& name : order_)
        if (name.rfind("click/", 0) == 0)
            if (const double made = Counter(name, "fsyncs"); made >= 0)
                syncs += made, ++clicks;
    if (clicks > 0) {
        char figures[64];
        std::snprintf(figures, sizeof figures, "%.2f a click (%d kinds)", syncs / clicks, clicks);
        // The goal tests the sum, not the rounded average: counts of 0, 0 and 1 print as "0.33 a
        // click (3 kinds)" and miss it.
        goal("fsyncs during clicks", figures, "none", syncs == 0);
    } else {
        notRun("fsyncs during clicks", "none");
    }

    /** "RATIO (PEAK MiB / FILE MiB)" of a jukebox memory benchmark; empty when it did not run. */
    const auto peakByFile = [&](const char* name, double& byFile) {
        // Both counters are in bytes, so their quotient needs no conversion: a peak of 60 MiB for
        // a file of 20 MiB gives 3.00, which still meets "at most 3". byFile is set only when the
        // returned text is not empty, so callers test the text first.
        const double peak = Counter(name, "VmHWM");
        const double file = Counter(name, "library_bytes");
        if (peak <= 0 || file <= 0)
            return std::string();
        byFile = peak / file;
        char figures[96];
        std::snprintf(figures, sizeof figures, "%.2f (%.1f MiB / %.1f MiB)", byFile, peak / (1024.0 * 1024.0),
                      file / (1024.0 * 1024.0));
        return std::string(figures);
    };
    // Measured on the library with albums and artists, as real ones are; the bare one is shown beside it.
    double tagged = 0;
    double bare = 0;
    if (const std::string figures = peakByFile("memory/jukebox/tagged_library:100000", tagged); !figures.empty())
        goal("jukebox peak / its library file", figures, "at most 3", tagged <= 3);
    else
        notRun("jukebox peak / its library file", "at most 3");
    // Shown for comparison only; it does not pass through goal and cannot affect the verdict.
    if (const std::string figures = peakByFile("memory/jukebox/library:100000", bare); !figures.empty()) {
        std::snprintf(text, sizeof text, "  %-44s %-34s (the same tracks without album and artist)\n", "",
                      figures.c_str());
        out << text;
    }

    out << "\nGoals of earlier work\n";
    /** `value` with `decimals` places, then `unit`. */
    const auto figure = [](double value, int decimals, const char* unit) {
        char figures[64];
        std::snprintf(figures, sizeof figures, "%.*f%s", decimals, value, unit);
        return std::string(figures);
    };
    const double n1k = Seconds("bridge/GetTrackNames/tracks:1000");
    const double n10k = Seconds("bridge/GetTrackNames/tracks:10000");
    const double n100k = Seconds("bridge/GetTrackNames/tracks:100000");
    // Linear: each tenfold step costs about ten times as much; a quarter over is tolerated.
    if (n1k > 0 && n10k > 0)
        goal("GetTrackNames 10k / 1k", figure(n10k / n1k, 2, ""), "about 10 (linear, up to 12.5)", n10k / n1k <= 12.5);
    if (n10k > 0 && n100k > 0)
        goal("GetTrackNames 100k / 10k", figure(n100k / n10k, 2, ""), "about 10 (linear, up to 12.5)",
             n100k / n10k <= 12.5);
    // The command lists what the bridge lists, reading each track's artist and album besides: six messages, not four.
    if (const double cli100k = Seconds("cli/jukebox_tracks/tracks:100000"); cli100k > 0 && n100k > 0)
        goal("jukebox tracks / bridge, 100k", figure(cli100k / n100k, 2, ""), "at most 2", cli100k / n100k <= 2.0);
    // A person types it: a whole command well within what they notice.
    if (const double volume = Seconds("cli/jukebox_volume"); volume > 0)
        goal("jukebox volume command", Time(volume), "at most 50 ms", volume <= 0.05);
    const double panel1k = Seconds("panel/RefreshFromPlayerState/playlists:1000");
    const double panel10k = Seconds("panel/RefreshFromPlayerState/playlists:10000");
    if (panel1k > 0 && panel10k > 0)
        goal("panel refresh 10k / 1k", figure(panel10k / panel1k, 2, ""), "about 10 (linear, up to 12.5)",
             panel10k / panel1k <= 12.5);
    // The counter is already a percentage, so 0.1 means a tenth of a percent of one core. The test
    // is >= 0 because an idle process may have used no measurable CPU.
    if (const double idle = Counter("load/jukebox_idle_cpu/playlists:20000", "idle_cpu_percent"); idle >= 0)
        goal("idle jukebox CPU, 20k playlists", figure(idle, 2, " %"), "under 0.1 %", idle < 0.1);
    if (const double flooded = Seconds("load/call_during_idle_connections:1100"); flooded > 0)
        goal("call during 1,100 idle connections", Time(flooded), "within 3 s (the deadline)", flooded < 3.0);
    // An unreadable resident set is stored as -1 KiB times 1024, which is negative, so it prints
    // no row instead of passing as a small figure.
    if (const double rss = Counter("load/jukebox_memory_during_half_messages:300", "VmRSS"); rss >= 0)
        goal("RSS during 300 half messages", figure(rss / (1024.0 * 1024.0), 1, " MiB"), "at most 64 MiB",
             rss <= 64.0 * 1024 * 1024);
    // A runaway script lets the window handle its events about every 30 ms; a person waits at most a tenth of a second.
    if (const double gap = Seconds("script/runaway/longest_pulse_gap"); gap > 0)
        goal("longest pulse gap", Time(gap), "at most 100 ms", gap <= 0.1);
    if (const double stop = Seconds("script/runaway/stop_to_end"); stop > 0)
        goal("Stop to script end", Time(stop), "at most 50 ms", stop <= 0.05);
    // Both loops run in repetitions, so these are medians, which keeps one disturbed run from
    // deciding a margin of 5 %.
    const double plain = Seconds("script/loop_1M/plain");
    const double watched = Seconds("script/loop_1M/watched");
    if (plain > 0 && watched > 0)
        goal("watched / plain loop", figure(watched / plain, 2, ""), "at most 1.05", watched / plain <= 1.05);

    // For information, like the fitted line after it: neither has a target.
    if (const double again = Seconds("mpd/pagehost_listing/songs:100000/again"); again > 0 && mpc > 0)
        out << "\n  MPD listing again, queue unchanged: " << ratio(again, mpc) << " of mpc playlist\n";
    if (fitSecondsPerTrack_ > 0) {
        std::snprintf(text, sizeof text, "  %-44s %.2f us x N, RMS %.1f %%\n", "GetTrackNames fitted",
                      fitSecondsPerTrack_ * 1e6, fitRms_ * 100);
        out << text;
    }
    // Must come before the verdict is printed. It applies to any failed benchmark, even one that
    // no goal uses.
    if (!failed_.empty()) {
        // A benchmark that failed measured nothing: its goal counts as not met.
        allMet_ = false;
        out << "\nFailed, so not measured:";
        for (const std::string& name : failed_)
            out << ' ' << name;
        out << '\n';
    }
    out << '\n' << (allMet_ ? "Every goal measured was met." : "NOT every goal was met.") << '\n';
}

} // namespace linkbench
