#pragma once
// jukebox's own log: one line per message, with the local time and the
// process ID, appended to a file in the user's state folder and kept bounded:
// a file that would grow past its limit becomes FILE.1 (replacing the older
// one) and a new FILE begins. Several jukebox processes may write to the same
// log (one serves, others leave at once); each line is one append. Used on one
// thread.

#include <com/Fd.h>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace jukebox {

class LogFile {
public:
    /** At most this much in each of FILE and FILE.1. */
    static constexpr std::uintmax_t kDefaultMaxBytes = std::uintmax_t(1) << 20;

    explicit LogFile(std::filesystem::path file, std::uintmax_t maxBytes = kDefaultMaxBytes);

    /**
     * Appends "TIME jukebox[PID]: MESSAGE" as one line (line breaks in the
     * message become spaces), making the folder (0700) and the file (0600)
     * when they are missing. False when it cannot be written.
     */
    bool Write(std::string_view message);

    const std::filesystem::path& Path() const { return file_; }

private:
    /** The open file, reopened when another process rotated it away; false when it cannot be opened. */
    bool Current();
    void Rotate();

    std::filesystem::path file_;
    std::uintmax_t maxBytes_;
    com::Fd fd_;
    ino_t inode_ = 0;
};

/** $XDG_STATE_HOME/jukebox/jukebox.log, or ~/.local/state/jukebox/jukebox.log. */
std::filesystem::path DefaultLogPath();

} // namespace jukebox
