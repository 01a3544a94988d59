/*
 * Appends timestamped lines to a log that several processes may share, and moves it to ".1" when
 * the next line would pass the limit. Write builds the line, lets Current make sure that the
 * descriptor belongs to the file now at the path, and then checks the size. Rotate closes the
 * descriptor, so Current must run again before anything is written.
 */
#include "LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace jukebox {

namespace {

/** Now as 2024-12-24T17:05:03.123+01:00, local time. */
std::string LocalTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);
    const std::string offset(zone);
    char text[64];
    // strftime gives the zone as "+0100"; it is cut into "+01" and "00" to put the colon between
    // them.
    std::snprintf(text, sizeof text, "%s.%03d%s:%s", date, int(millis), offset.substr(0, 3).c_str(),
                  offset.size() >= 5 ? offset.substr(3, 2).c_str() : "00");
    return text;
}

} // namespace

LogFile::LogFile(std::filesystem::path file, std::uintmax_t maxBytes) : file_(std::move(file)), maxBytes_(maxBytes) {}

bool LogFile::Current()
{
    struct stat named {};
    // After another process's rename the descriptor still points at the file now called ".1"; the
    // differing inode number shows this.
    if (fd_ && ::stat(file_.c_str(), &named) == 0 && named.st_ino == inode_)
        return true;
    fd_.reset();
    std::error_code ignored;
    // The mode is set only on a folder made here; one that existed keeps its own.
    if (std::filesystem::create_directories(file_.parent_path(), ignored))
        std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all, ignored);
    // O_APPEND puts each write at the current end, even if another process has written since.
    fd_.reset(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat opened {};
    if (!fd_ || ::fstat(fd_.get(), &opened) != 0) {
        fd_.reset();
        return false;
    }
    inode_ = opened.st_ino;
    return true;
}

void LogFile::Rotate()
{
    const std::filesystem::path older = file_.string() + ".1";
    ::rename(file_.c_str(), older.c_str());
    fd_.reset();
}

bool LogFile::Write(std::string_view message)
{
    std::string line = LocalTime() + " jukebox[" + std::to_string(::getpid()) + "]: ";
    for (const char c : message)
        line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    if (!Current())
        return false;
    struct stat info {};
    // With a limit of 100, a file of 80 bytes and a line of 30 rotate, as 110 exceeds 100. An
    // empty file does not, so a line longer than the limit is still written.
    if (::fstat(fd_.get(), &info) == 0 && info.st_size > 0 && std::uintmax_t(info.st_size) + line.size() > maxBytes_) {
        Rotate();
        if (!Current())
            return false;
    }
    return ::write(fd_.get(), line.data(), line.size()) == ssize_t(line.size());
}

std::filesystem::path DefaultLogPath()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::filesystem::path(state) / "jukebox" / "jukebox.log";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local/state/jukebox/jukebox.log";
}

} // namespace jukebox
