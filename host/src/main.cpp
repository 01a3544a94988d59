// pagehost: the page-layout host that loads and runs the plug-ins.

#include <pagehost/DataFolder.h>
#include <pagehost/Host.h>
#include <pagehost/ResourceJson.h>
#include <pagehost/ResourceReader.h>
#include <pagehost/ScriptEngine.h>
#include <pagehost/StringTables.h>

#include "DesktopLibrary.h"
#include "PluginFolder.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace {

// Returns the process exit code: 0 once the JSON is on standard output, 1 when reading or
// converting throws. The error text goes to standard error, so it never mixes with the JSON.
int DumpResources(const std::string& library)
{
    try {
        // The whole text is built before the first character is written, so a library that cannot
        // be read leaves standard output empty.
        std::cout << pagehost::ResourcesToJson(pagehost::ReadPluginResources(library)).dump(2) << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "pagehost: " << e.what() << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"pagehost: a page-layout host that loads plug-ins and runs them.\n"
                 "Plug-ins are read from the plug-in folder; the session's data lives in the data folder."};
    // The defaults must be in place before the options are registered, because capture_default_str
    // copies the current value into the help text at that moment.
    pagehost::HostOptions options;
    options.pluginDir = pagehost::DefaultPluginFolder();
    options.dataDir = pagehost::DefaultDataFolder();
    // The main window unless --headless.
    options.headless = false;
    std::string dumpLibrary;
    std::vector<std::string> scripts;
    double scriptTimeout = 0;

    app.add_flag("--headless", options.headless,
                 "Run without a window: alerts are answered with their default button and printed; "
                 "without it the host opens its main window");
    app.add_flag("-v,--verbose", options.verbose, "Report each step of start-up and shut-down");
    app.add_option("--data-dir", options.dataDir, "Folder for saved data, settings and logs")
        ->capture_default_str();
    app.add_option("--locale", options.locale, "The host's language code, 1 to 13")
        ->check(CLI::Range(pagehost::kFirstLocale, pagehost::kLastLocale))
        ->capture_default_str();
    app.add_option("--plugins", options.pluginDir, "Folder of plug-in libraries")->capture_default_str();
    app.add_option("--dump-resources", dumpLibrary,
                   "Print the resources of plug-in library LIB as JSON, without loading it, and exit")
        ->option_text("LIB");
    // A vector option would otherwise take several values in a row. With extra arguments off, each
    // --script takes exactly one file, so two files need the flag twice.
    app.add_option("--script", scripts,
                   "Run the JavaScript file FILE after start-up (repeatable: in order, until one fails "
                   "with --headless); it drives the player through the global object `app` and, headless, "
                   "the host through `host`")
        ->option_text("FILE")
        ->allow_extra_args(false);
    app.add_option("--script-timeout", scriptTimeout,
                   "Stop a script that runs longer than SECONDS: it fails with FILE:LINE: script stopped after "
                   "SECONDS s (default: no limit)")
        ->option_text("SECONDS")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                double seconds = 0;
                // Written as !(seconds > 0) so that NaN is refused along with zero and negatives:
                // 0 and 1000001 fail, 0.5 and 1000000 pass.
                if (!CLI::detail::lexical_cast(text, seconds) || !(seconds > 0) || seconds > 1e6)
                    return "SECONDS must be a number above 0 and at most 1000000, not '" + text + "'";
                return {};
            },
            "SECONDS", "a time limit"));
    // Returns from main on a bad option and after printing the help, so the code below sees only
    // checked values.
    CLI11_PARSE(app, argc, argv);
    // Verbose, the COM runtime the plug-ins load says why a server they asked for could not be reached.
    if (options.verbose)
        ::setenv("COMRT_VERBOSE", "1", 0);
    // The check above refuses 0, so a scriptTimeout of 0 can only mean the option was not given;
    // the limit then stays empty.
    std::optional<pagehost::ScriptEngine::Seconds> timeLimit;
    if (scriptTimeout > 0)
        timeLimit = pagehost::ScriptEngine::Seconds(scriptTimeout);

    // Comes before the window and the host, so a dump needs neither and ignores any scripts given.
    if (!dumpLibrary.empty())
        return DumpResources(dumpLibrary);
    if (!options.headless) {
        // Qt comes with the desktop library, loaded only here: headless, none of it is.
        const auto cannotOpen = [](const std::string& why) {
            std::cerr << "pagehost: cannot open a window: " << why
                      << "; run without a window with --headless (./run.sh --headless --script FILE)\n";
            return 2;
        };
        // Declared outside the try block so that the library object outlives it and still exists
        // while run executes.
        std::optional<pagehost::DesktopLibrary> desktop;
        try {
            desktop.emplace(pagehost::DesktopLibraryPath());
        } catch (const std::exception& e) {
            return cannotOpen(e.what());
        }
        // An empty reason means a window can be opened. Otherwise the exit code is 2, which sets
        // this case apart from the 1 of a failed dump, start or headless script.
        if (const std::string why = desktop->Entry().unavailableReason(); !why.empty())
            return cannotOpen(why);
        return desktop->Entry().run(options, scripts, timeLimit, argc, argv);
    }

    pagehost::Host host(options, std::cerr);
    if (!host.Start())
        return 1;
    // The result is kept rather than returned at once, so Shutdown also runs after a failed script
    // and the exit code is still 1.
    const bool scriptsRan = pagehost::RunScripts(host, scripts, std::cout, std::cerr, timeLimit);
    host.Shutdown();
    return scriptsRan ? 0 : 1;
}
