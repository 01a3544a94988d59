/*
 * Holds one unowned pointer to the run's sandbox, which main sets before the benchmarks run and
 * clears after them, and turns alerts and exceptions into error strings, empty on success.
 */
#include "BenchContext.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace linkbench {

namespace {

LinkSandbox* gSandbox = nullptr;

} // namespace

LinkSandbox& Sandbox()
{
    if (!gSandbox)
        throw std::logic_error("no sandbox: the benchmarks run only from main");
    return *gSandbox;
}

void SetSandbox(LinkSandbox* sandbox) { gSandbox = sandbox; }

std::string AlertError()
{
    const std::vector<std::string> alerts = Sandbox().TakeAlerts();
    return alerts.empty() ? std::string() : "the bridge alerted: " + alerts.front();
}

std::string ServeError(Library library, bool fresh)
{
    try {
        Sandbox().Serve(library, fresh);
        // Discards the alerts raised so far, so that a later AlertError reports only what the
        // benchmark itself caused.
        Sandbox().TakeAlerts();
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

PluginFolder::PluginFolder()
{
    std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, folder_.Path("libmelodex.so"));
    std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, folder_.Path("libvelmarcommon.so"));
}

} // namespace linkbench
