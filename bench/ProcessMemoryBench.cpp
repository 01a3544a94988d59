// The memory of the stack's processes, run as people run them: a jukebox on
// the 1,000-track and on the 100,000-track library (from its start until it
// serves), and `pagehost --headless` with both plug-ins, once doing nothing
// and once opening the panel and listing a playlist of 100,000 tracks from
// that jukebox. Peak (VmHWM) and resident (VmRSS) memory come from
// /proc/PID/status: the jukebox's while it serves, pagehost's as it exits.

#include "BenchContext.h"
#include "ProcessMemory.h"

#include "plugin/VMXID.h"

#include <sys/wait.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace linkbench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr long kLongPlaylist = 100'000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void SetMemoryCounters(benchmark::State& state, const std::string& prefix, const MemoryFigures& figures)
{
    const std::pair<const char*, long> named[] = {{"VmHWM", figures.peakKiB},
                                                  {"VmRSS", figures.residentKiB},
                                                  {"RssAnon", figures.anonymousKiB},
                                                  {"RssFile", figures.fileKiB}};
    for (const auto& [name, kib] : named)
        if (kib >= 0)
            state.counters[prefix + name] = benchmark::Counter(double(kib) * 1024, benchmark::Counter::kDefaults,
                                                               benchmark::Counter::kIs1024);
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, std::size_t(in.gcount()));
    return text;
}

/** A fresh jukebox on `library`, timed from its start until it serves; its memory then. */
void JukeboxMemory(benchmark::State& state, Library library)
{
    MemoryFigures figures;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (const std::string error = ServeError(library, true); !error.empty())
            return state.SkipWithError(error.c_str());
        state.SetIterationTime(Seconds(Clock::now() - start));
        figures = ReadProcessMemory(Sandbox().JukeboxPid());
    }
    if (figures.peakKiB < 0)
        return state.SkipWithError("cannot read the jukebox's /proc status");
    SetMemoryCounters(state, "", figures);
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(Sandbox().LibraryFile(library), ec);
    if (!ec)
        state.counters["library_bytes"] = double(bytes);
}

/** The script of the panel run: the long playlist's last track current, then the panel opened and switched on. */
std::string PanelScript()
{
    const std::string playlist = LongPlaylistName(kLongPlaylist);
    const std::string track = "Track " + std::to_string(kLongPlaylist);
    std::ostringstream js;
    js << "var panel = " << kVMXPanelWidgetID.Get() << ";\n"
       << "app.velmarMelodexPlayTrack(\"" << playlist << "\", \"" << track << "\");\n"
       << "app.velmarMelodexPause();\n"
       << "host.menu(\"Window:Velmar:Velmar Melodex\");\n"
       << "// Switching on plays and refreshes: the current playlist is selected and its tracks listed.\n"
       << "if (!host.press(panel, " << kVMXOnOffButtonWidgetID.Get() << ")) throw new Error(\"no on/off\");\n"
       << "var playlists = host.panelWidget(panel, " << kVMXPlaylistDropDownWidgetID.Get() << ");\n"
       << "var title = host.panelWidget(panel, " << kVMXTitleTextWidgetID.Get() << ");\n"
       << "$.writeln(\"playlist \" + playlists.entries[playlists.selected] + \" title \" + title.text);\n";
    return js.str();
}

/**
 * `pagehost --headless` with both plug-ins and `script` on a fresh data
 * folder; `expected` is the line the script prints. With `watchJukebox`,
 * the jukebox's memory after the run is reported too.
 */
void PagehostMemory(benchmark::State& state, const std::string& script, const std::string& expected,
                    bool watchJukebox)
{
    try {
        // The long library's jukebox, which the panel lists from.
        if (const std::string error = ServeError(Library::Long); !error.empty())
            return state.SkipWithError(error.c_str());
        const PluginFolder plugins;
        const std::string scriptFile = Sandbox().Path("pagehost-script.js");
        std::ofstream(scriptFile, std::ios::binary | std::ios::trunc) << script;
        const std::string outputFile = Sandbox().Path("pagehost.out");
        const std::string errorFile = Sandbox().Path("pagehost.err");
        FinishedProcess finished;
        for (auto _ : state) {
            const TempDir data;
            finished = RunToExit({PAGEHOST_PATH, "--headless", "--plugins", plugins.Path(), "--data-dir",
                                  data.Root().string(), "--script", scriptFile},
                                 outputFile, errorFile, 120s);
            state.SetIterationTime(Seconds(finished.wallTime));
            const std::string output = ReadWhole(outputFile);
            const std::string errors = ReadWhole(errorFile);
            if (!WIFEXITED(finished.status) || WEXITSTATUS(finished.status) != 0 ||
                output.find(expected) == std::string::npos || errors.find("alert: ERROR") != std::string::npos)
                return state.SkipWithError(("pagehost: status " + std::to_string(finished.status) + ", output '" +
                                            output + "', errors '" + errors + "'")
                                               .c_str());
        }
        SetMemoryCounters(state, "", finished.atExit);
        if (finished.atExit.residentKiB < 0)
            state.SetLabel("peak from wait4: no ptrace stop at exit");
        if (watchJukebox)
            SetMemoryCounters(state, "jukebox_", ReadProcessMemory(Sandbox().JukeboxPid()));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

void RegisterProcessMemoryBenchmarks()
{
    benchmark::RegisterBenchmark("memory/jukebox/library:1000",
                                 [](benchmark::State& state) { JukeboxMemory(state, Library::Playlists); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("memory/jukebox/library:100000",
                                 [](benchmark::State& state) { JukeboxMemory(state, Library::Long); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("memory/jukebox/tagged_library:100000",
                                 [](benchmark::State& state) { JukeboxMemory(state, Library::Tagged); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("memory/pagehost/idle",
                                 [](benchmark::State& state) {
                                     PagehostMemory(state, "$.writeln(\"ready\");\n", "ready", false);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("memory/pagehost/panel_tracks:100000",
                                 [](benchmark::State& state) {
                                     const std::string expected =
                                         "playlist " + LongPlaylistName(kLongPlaylist) + " title Track " +
                                         std::to_string(kLongPlaylist);
                                     PagehostMemory(state, PanelScript(), expected, true);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

} // namespace linkbench
