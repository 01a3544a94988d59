#pragma once
// Headless automation: a JavaScript engine (Duktape) whose global `host`
// object drives the running host as a person would (menus, keyboard
// shortcuts, dialogs, alerts, the clock), and whose `$.writeln` prints a line.
// A run can be bounded in time and stopped. Main thread only; the engine
// lives no longer than the host.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pagehost {

class Host;

class ScriptEngine {
public:
    /** A new engine on `host`; `$.writeln` writes to `out`. */
    ScriptEngine(Host& host, std::ostream& out);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    using Seconds = std::chrono::duration<double>;

    /**
     * Runs `source` as the script named `name`. None when it ran to its end;
     * otherwise its failure in one line, "NAME:LINE: Error: MESSAGE" (without
     * the line when what it threw is not an Error), or "NAME:LINE: script
     * stopped after N s" when it was stopped, LINE being where it was. Globals
     * stay for the next run. A script may not run while another one does: that
     * is a failure too.
     */
    std::optional<std::string> Run(const std::string& name, std::string_view source);
    /** Runs the script file `path` as Run does; a file that cannot be read is a failure. */
    std::optional<std::string> RunFile(const std::string& path);

    /** Each run that goes on longer than `limit` is stopped (N is the limit); none: no limit, the default. */
    void SetTimeLimit(std::optional<Seconds> limit);
    /**
     * While a script runs, calls `pulse` about every `interval` (from between
     * its instructions and from the calls it makes into the host), so that a
     * front end can handle its events. `pulse` may call Stop; it must not run
     * a script. Empty: no pulse, the default.
     */
    void SetPulse(std::function<void()> pulse, std::chrono::milliseconds interval);
    /** Asks the script that runs to stop at its next check (N is how long it ran); nothing when none runs. */
    void Stop();
    /** True while a run is under way. */
    bool Running() const;

private:
    struct Heap;
    std::unique_ptr<Heap> heap_;
};

/**
 * Runs the script files in order on one engine, each within `timeLimit` when
 * one is given, until one fails or the host was asked to quit; a failure goes
 * to `err` as one line "pagehost: FAILURE". False when a script failed.
 */
bool RunScripts(Host& host, const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
                std::optional<ScriptEngine::Seconds> timeLimit = std::nullopt);

/** `seconds` as the failure of a stopped script shows it: "2", "0.5", "1.25". */
std::string FormatSeconds(double seconds);

} // namespace pagehost
