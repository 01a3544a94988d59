// pagehost as a person starts it from a shell, its output in a pipe: how soon
// the headless host prints a script's first line against `pagehost --help`
// (which loads the program and its libraries and nothing else), and the same
// panel refresh and 10,000-track listing in the desktop host (Qt's offscreen
// platform) and in the headless one.

#include "BenchContext.h"
#include "PipedRun.h"

#include "plugin/VMXID.h"

#include <sys/wait.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace linkbench {

namespace {

using namespace std::chrono_literals;

constexpr long kListed = 10'000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string WriteScript(const std::string& name, const std::string& text)
{
    const std::string path = Sandbox().Path(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

bool Succeeded(const PipedRun& run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

/** Why a run failed: its status, the start of its output and the end of what it said on standard error. */
std::string Failure(const std::string& what, const PipedRun& run, const std::string& errorFile)
{
    std::ifstream in(errorFile);
    std::ostringstream read;
    read << in.rdbuf();
    std::string errors = std::move(read).str();
    if (errors.size() > 400)
        errors.erase(0, errors.size() - 400);
    return what + ": status " + std::to_string(run.status) + ", output '" + run.head.substr(0, 300) + "', errors '" +
           errors + "'";
}

/** `pagehost --help`, whole. */
void Help(benchmark::State& state)
{
    try {
        for (auto _ : state) {
            const std::string errors = Sandbox().Path("help.err");
            const PipedRun run = RunPiped({PAGEHOST_PATH, "--help"}, {}, errors, 30s);
            if (!Succeeded(run) || run.lines == 0)
                return state.SkipWithError(Failure("pagehost --help", run, errors).c_str());
            state.SetIterationTime(Seconds(run.wallTime));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

/** `pagehost --headless` with both plug-ins and a script that prints one line: until that line arrives. */
void HeadlessFirstLine(benchmark::State& state)
{
    try {
        const PluginFolder plugins;
        const TempDir data;
        const std::string script = WriteScript("first-line.js", "$.writeln(\"ready\");\n");
        std::chrono::steady_clock::duration whole{};
        for (auto _ : state) {
            const PipedRun run = RunPiped({PAGEHOST_PATH, "--headless", "--plugins", plugins.Path(), "--data-dir",
                                           data.Root().string(), "--script", script},
                                          {}, Sandbox().Path("first-line.err"), 30s);
            if (!Succeeded(run) || run.head != "ready\n" || run.firstLine.count() < 0)
                return state.SkipWithError(Failure("pagehost --headless", run, Sandbox().Path("first-line.err")).c_str());
            state.SetIterationTime(Seconds(run.firstLine));
            whole += run.wallTime;
        }
        state.counters["whole_process_ms"] = Seconds(whole) * 1e3 / double(state.iterations());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

/**
 * The last track of the 10,000-track playlist made current, then the panel
 * opened (unless the host's settings kept it open) and switched on: it
 * selects the playlist and lists its tracks. Then
 * File > Quit, which the desktop host needs to leave.
 */
std::string ListingScript()
{
    const std::string playlist = LongPlaylistName(kListed);
    const std::string track = "Track " + std::to_string(kListed);
    std::ostringstream js;
    js << "$.writeln(\"started\");\n"
       << "var panel = " << kVMXPanelWidgetID.Get() << ";\n"
       << "app.velmarMelodexPlayTrack(\"" << playlist << "\", \"" << track << "\");\n"
       << "app.velmarMelodexPause();\n"
       << "var open = host.menuItems(\"Window:Velmar\").some(function (item) {\n"
       << "    return item.name === \"Velmar Melodex\" && item.checked;\n"
       << "});\n"
       << "if (!open) host.menu(\"Window:Velmar:Velmar Melodex\");\n"
       << "var onOff = host.panelWidget(panel, " << kVMXOnOffButtonWidgetID.Get() << ");\n"
       << "if (!host.press(panel, " << kVMXOnOffButtonWidgetID.Get() << "))\n"
       << "    throw new Error(\"on/off not pressed: \" + JSON.stringify(onOff));\n"
       << "var tracks = host.panelWidget(panel, " << kVMXTrackListDropDownWidgetID.Get() << ");\n"
       << "$.writeln(\"listed \" + tracks.entries.length);\n"
       << "host.menu(\"File:Quit\");\n";
    return js.str();
}

/**
 * The data folder both listing benchmarks run on: past its first run, whose
 * welcome alert the desktop host would show in a dialog that waits for a click.
 */
const TempDir& ListingData(const PluginFolder& plugins)
{
    static const TempDir data;
    static bool greeted = false;
    if (!greeted) {
        const std::string script = WriteScript("greeted.js", "$.writeln(\"ready\");\n");
        const std::string errors = Sandbox().Path("greeted.err");
        const PipedRun run = RunPiped({PAGEHOST_PATH, "--headless", "--plugins", plugins.Path(), "--data-dir",
                                       data.Root().string(), "--script", script},
                                      {}, errors, 30s);
        if (!Succeeded(run))
            throw std::runtime_error(Failure("pagehost --headless, first run", run, errors));
        greeted = true;
    }
    return data;
}

/** The listing script in a whole pagehost process, in its window (`desktop`) or headless: the time the script takes. */
void PanelListing(benchmark::State& state, bool desktop)
{
    try {
        if (const std::string error = ServeError(Library::Long); !error.empty())
            return state.SkipWithError(error.c_str());
        const PluginFolder plugins;
        const TempDir& data = ListingData(plugins);
        const std::string script = WriteScript("listing.js", ListingScript());
        std::vector<std::string> argv{PAGEHOST_PATH};
        if (!desktop)
            argv.emplace_back("--headless");
        for (const std::string& word :
             {std::string("--plugins"), plugins.Path(), std::string("--data-dir"), data.Root().string(),
              std::string("--script"), script})
            argv.push_back(word);
        const std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen"};
        const std::string expected = "listed " + std::to_string(kListed) + "\n";
        for (auto _ : state) {
            const std::string errors = Sandbox().Path("listing.err");
            const PipedRun run = RunPiped(argv, environment, errors, 120s);
            if (!Succeeded(run) || run.head.find(expected) == std::string::npos)
                return state.SkipWithError(Failure(desktop ? "pagehost" : "pagehost --headless", run, errors).c_str());
            // From the script's first line to its last: the refresh and the
            // listing, not the start-up (which has a goal of its own).
            state.SetIterationTime(Seconds(run.lastLine - run.firstLine));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

void RegisterWholeProcessBenchmarks()
{
    benchmark::RegisterBenchmark("process/pagehost_help", Help)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("process/headless_first_line", HeadlessFirstLine)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    const std::string listing = "process/panel_tracks:" + std::to_string(kListed);
    benchmark::RegisterBenchmark((listing + "/headless").c_str(), [](benchmark::State& state) {
        PanelListing(state, false);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((listing + "/desktop").c_str(), [](benchmark::State& state) {
        PanelListing(state, true);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace linkbench
