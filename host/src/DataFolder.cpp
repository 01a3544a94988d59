/*
 * Picks the data folder from the environment: an absolute XDG_DATA_HOME first, then a non-empty
 * HOME, else a relative folder.
 */
#include <pagehost/DataFolder.h>

#include <cstdlib>

namespace pagehost {

std::string DefaultDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/pagehost";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/pagehost";
    return "pagehost-data";
}

} // namespace pagehost
