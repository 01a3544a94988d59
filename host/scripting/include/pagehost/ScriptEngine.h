#pragma once
// Headless automation: a JavaScript engine (Duktape) whose global `host`
// object drives the running host as a person would (menus, keyboard
// shortcuts, dialogs, alerts, the clock), and whose `$.writeln` prints a line.
// Main thread only; the engine lives no longer than the host.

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

    /**
     * Runs `source` as the script named `name`. None when it ran to its end;
     * otherwise its failure in one line, "NAME:LINE: Error: MESSAGE" (without
     * the line when what it threw is not an Error). Globals stay for the next run.
     */
    std::optional<std::string> Run(const std::string& name, std::string_view source);
    /** Runs the script file `path` as Run does; a file that cannot be read is a failure. */
    std::optional<std::string> RunFile(const std::string& path);

private:
    struct Heap;
    std::unique_ptr<Heap> heap_;
};

/**
 * Runs the script files in order on one engine, until one fails or the host
 * was asked to quit; a failure goes to `err` as one line "pagehost: FAILURE".
 * False when a script failed.
 */
bool RunScripts(Host& host, const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

} // namespace pagehost
