#pragma once
// What every benchmark file of link_bench shares: the sandbox of the run,
// small helpers around it, and the registration function of each file, called
// by main in the order the benchmarks are to run.

#include "LinkSandbox.h"

#include "support/TempDir.h"

#include <sdk/PMString.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace linkbench {

/** The run's sandbox; set by main while the benchmarks run. */
LinkSandbox& Sandbox();
void SetSandbox(LinkSandbox* sandbox);

/** A PMString of UTF-8 text, untranslated. */
inline PMString P(const std::string& utf8) { return PMString(utf8.c_str(), PMString::kNoTranslate); }

/** The bridge's first alert since the last look, as an error; empty when there was none. */
std::string AlertError();

/** Serves `library` (a new process with `fresh`); why not, or empty when it serves. */
std::string ServeError(Library library, bool fresh = false);

/** A plug-in folder holding the two built libraries, melodex and velmar-common. */
class PluginFolder {
public:
    PluginFolder();
    std::string Path() const { return folder_.Root().string(); }

private:
    TempDir folder_;
};

/**
 * A failure that ends the whole run, for complexity families: Google
 * Benchmark 1.7.1 crashes when every run of such a family is skipped with an
 * error (as when a filter selects one and it fails).
 */
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Registration, one function per file, in the order of the run.
/** LinkBench.cpp: the floor and one automation call. */
void RegisterLinkBenchmarks();
/** BridgeOperationsBench.cpp: every VMXUtils bridge operation against 50 playlists. */
void RegisterBridgeOperationBenchmarks();
/** PanelRefreshBench.cpp: the panel redisplaying the shared player state. */
void RegisterPanelRefreshBenchmarks();
/** PanelClickBench.cpp: clicks on the panel's buttons with 1,000 playlists, and the fsyncs they make. */
void RegisterPanelClickBenchmarks();
/** HostStartupBench.cpp: a host with both plug-ins started and shut down. */
void RegisterHostStartupBenchmarks();
/** WholeProcessBench.cpp: pagehost processes: --help, the first line of a script, desktop against headless. */
void RegisterWholeProcessBenchmarks();
/** LinkBench.cpp: GetTrackNames on 1,000 to 100,000 tracks. */
void RegisterTrackListingBenchmarks();
/** CommandLineBench.cpp: jukebox's player commands, the whole program, against the serving jukebox. */
void RegisterCommandLineBenchmarks();
/** MpdListingBench.cpp: a 100,000-song queue of an mpd of its own, listed by mpc and by pagehost. */
void RegisterMpdListingBenchmarks();
/** ProcessMemoryBench.cpp: peak and resident memory of pagehost and jukebox processes. */
void RegisterProcessMemoryBenchmarks();
/** ActivationFailureBench.cpp: how soon a client hears that the player's server cannot start. */
void RegisterActivationFailureBenchmarks();
/** ServerLoadBench.cpp: jukebox idle with 20,000 playlists, and under floods of idle connections and half messages. */
void RegisterServerLoadBenchmarks();
/** ScriptWatchdogBench.cpp: the cost of the script engine's check, the longest gap between pulses, stopping. */
void RegisterScriptWatchdogBenchmarks();

} // namespace linkbench
