#pragma once
// What a running jukebox tells its clients beyond the player's objects: the
// backend it serves and the faults that hold now. It lives in a file beside
// the server's socket in the COM runtime folder, which only its user can
// reach: the serving process writes it (atomically) once it listens and
// whenever it changes, and removes it as it leaves; `jukebox status` reads it.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace jukebox {

struct ServerInfo {
    pid_t pid = 0;
    /** "builtin", "mpd" or "mpris". */
    std::string backend;
    /** What it serves: the library file, MPD's address, or the MPRIS player's bus name (empty: none). */
    std::string source;
    /** Its log file; empty when it logs only to standard error. */
    std::string log;
    /** The faults that hold now, by source ("save", "mpd", "mpris"). */
    std::map<std::string, std::string> faults;
};

/** RUNTIME-FOLDER/jukebox.json. */
std::filesystem::path ServerInfoPath();

/** Writes `info` (a temporary file renamed over the old one); false when that fails. */
bool PublishServerInfo(const ServerInfo& info);
/** Removes the file when it is this process's. */
void RemoveServerInfo();
/** The file of the process that serves the player now; none when nothing serves or the file is not its. */
std::optional<ServerInfo> ReadServerInfo();

} // namespace jukebox
