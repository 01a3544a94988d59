/*
 * Opens the front end's shared library and keeps its entry only once every check has passed. The
 * first check that fails throws, and a library already opened is closed as the constructor
 * unwinds.
 */
#include "DesktopLibrary.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <dlfcn.h>

namespace pagehost {

namespace {

/** The loader's last error on one line. */
std::string LoaderError()
{
    const char* raw = ::dlerror();
    // dlerror answers null when no error is pending, and a std::string must not be built from
    // null.
    std::string text = raw ? raw : "unknown error";
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

void DesktopLibrary::Closer::operator()(void* handle) const { ::dlclose(handle); }

DesktopLibrary::DesktopLibrary(const std::string& path)
{
    if (path.empty())
        throw std::runtime_error("the desktop library cannot be found: this program cannot tell its own file");
    const std::string named = "the desktop library " + path;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw std::runtime_error(named + " is missing");
    // RTLD_NOW resolves every function the library needs here, so a missing one fails the load
    // instead of a later call.
    handle_.reset(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!handle_)
        throw std::runtime_error(named + " cannot be loaded: " + LoaderError());
    ::dlerror();
    // The pending error was cleared just before, so the text LoaderError reads after a failed
    // lookup is dlsym's own.
    void* const symbol = ::dlsym(handle_.get(), kDesktopEntrySymbol);
    if (!symbol)
        throw std::runtime_error(named + " has no entry " + kDesktopEntrySymbol + ": " + LoaderError());
    // dlsym answers an object pointer; POSIX guarantees it converts to the function's.
    const auto entryFn = reinterpret_cast<DesktopEntryFn>(symbol);
    const DesktopEntry* const entry = entryFn();
    if (!entry || !entry->build || !entry->unavailableReason || !entry->run)
        throw std::runtime_error(named + " answers no entry");
    // Needs the null check above; string_view makes this compare characters, not addresses.
    if (std::string_view(entry->build) != kDesktopBuild)
        throw std::runtime_error(named + " is of another build (" + entry->build + "; this program is " +
                                 kDesktopBuild + ")");
    entry_ = entry;
}

} // namespace pagehost
