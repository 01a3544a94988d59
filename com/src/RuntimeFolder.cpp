/*
 * Settles where local servers and their clients meet in the file system and how long calls and
 * activation may take, with environment variables going before built-in defaults.
 * RuntimeFolderPath only computes a name; PrepareRuntimeFolder creates the folder and then has
 * CheckRuntimeFolder judge it. Socket and lock paths follow from the folder and class id alone, so
 * separate processes arrive at the same names.
 */
#include <com/Remote.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace com {

namespace {

// An unset variable and an empty one look the same to callers.
std::string_view Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

std::chrono::milliseconds MillisecondsFrom(const char* name, std::chrono::milliseconds fallback)
{
    const std::string_view text = Environment(name);
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a positive number: "250" gives 250 ms, while "250ms", "0", "-5" and a
    // number too large for long give the fallback.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0)
        return fallback;
    return std::chrono::milliseconds(value);
}

} // namespace

std::string RuntimeFolderPath()
{
    if (const std::string_view own = Environment("COMRT_RUNTIME_DIR"); !own.empty())
        return std::string(own);
    // The base directory must be absolute to count.
    if (const std::string_view xdg = Environment("XDG_RUNTIME_DIR"); !xdg.empty() && xdg.front() == '/')
        return std::string(xdg) + "/comrt";
    return "/tmp/comrt-" + std::to_string(::geteuid());
}

HRESULT CheckRuntimeFolder(const std::string& folder, std::string* reason)
{
    const auto refuse = [&](const std::string& why) {
        if (reason)
            *reason = "the runtime folder " + folder + " is not safe: " + why;
        return E_ACCESSDENIED;
    };
    struct stat info {};
    // lstat does not follow a link, so the test below can see one. A missing folder gives S_FALSE,
    // which tells it apart from a refused one.
    if (::lstat(folder.c_str(), &info) != 0)
        return errno == ENOENT ? S_FALSE : refuse(std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return refuse("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return refuse("it is not a folder");
    if (info.st_uid != ::geteuid())
        return refuse("it belongs to user " + std::to_string(info.st_uid));
    // The mask includes the setuid, setgid and sticky bits, so 02700 is refused just as 0755 is.
    if ((info.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return refuse(std::string("its mode is ") + mode + ", not 0700");
    }
    return S_OK;
}

HRESULT PrepareRuntimeFolder(std::string* folder, std::string* reason)
{
    if (!folder)
        return E_POINTER;
    *folder = RuntimeFolderPath();
    if (::mkdir(folder->c_str(), 0700) == 0) {
        // The umask may have taken bits away; the mode is checked below.
        if (::chmod(folder->c_str(), 0700) != 0) {
            if (reason)
                *reason = "cannot make the runtime folder " + *folder + " private: " + std::strerror(errno);
            return E_ACCESSDENIED;
        }
    } else if (errno != EEXIST) {
        if (reason)
            *reason = "cannot create the runtime folder " + *folder + ": " + std::strerror(errno);
        return E_ACCESSDENIED;
    }
    // A folder that was there before is checked like a new one, and its mode is not repaired.
    // S_FALSE, for a folder that vanished after mkdir, counts as a failure here.
    return CheckRuntimeFolder(*folder, reason) == S_OK ? S_OK : E_ACCESSDENIED;
}

std::string ServerSocketPath(const std::string& folder, REFCLSID clsid) { return folder + "/" + FormatGUID(clsid); }

std::string ServerLockPath(const std::string& folder, REFCLSID clsid)
{
    return folder + "/" + FormatGUID(clsid) + ".lock";
}

std::chrono::milliseconds CallTimeout()
{
    return MillisecondsFrom("COMRT_CALL_TIMEOUT_MS", std::chrono::milliseconds(3000));
}

std::chrono::milliseconds ActivationTimeout()
{
    return MillisecondsFrom("COMRT_ACTIVATION_TIMEOUT_MS", std::chrono::milliseconds(5000));
}

} // namespace com
