/*
 * Keeps one small text file per class, named by its GUID, whose line is the absolute path of the
 * server program. Registering writes a temporary file and renames it over the entry, so a lookup
 * meets the old entry or the new one, not half of one. A lookup opens the entry, checks owner and
 * mode on the open descriptor, reads the path and passes it to CheckServerProgram before handing
 * it out.
 */
#include <com/ClassRegistry.h>

#include <com/Fd.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace com {

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    // The entry's strings lie in buffer, so pw_dir is copied into the returned string before
    // buffer goes away.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string EntryPath(REFCLSID clsid) { return ClassRegistryFolder() + "/" + FormatGUID(clsid); }

// A write may take only part of the bytes, so the rest is offered again until none is left; an
// interrupted write is repeated.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

} // namespace

std::string ClassRegistryFolder()
{
    if (const char* own = std::getenv("COMRT_CLASS_REGISTRY"); own && *own)
        return own;
    // A relative XDG_DATA_HOME is passed over, since the folder would then depend on the current
    // directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/comrt/classes";
    return HomeFolder() + "/.local/share/comrt/classes";
}

HRESULT RegisterLocalServer(REFCLSID clsid, const std::string& executable)
{
    // A line break would cut the path short when LookUpLocalServer reads it back.
    if (executable.empty() || executable.front() != '/' || executable.find_first_of("\n\r") != std::string::npos ||
        executable.find('\0') != std::string::npos)
        return E_INVALIDARG;
    const std::string folder = ClassRegistryFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return E_FAIL;

    const std::string entry = EntryPath(clsid);
    // The temporary file lies in the registry folder itself because rename works only within one
    // file system. mkostemp replaces the X's in this string, which then names the file for rename
    // and unlink.
    std::string temporary = folder + "/." + FormatGUID(clsid) + ".XXXXXX";
    Fd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        return E_FAIL;
    // Synced before the rename, so that the entry's name does not come to stand for contents that
    // never reached the disk.
    const bool written = WriteAll(file.get(), executable + "\n") && ::fsync(file.get()) == 0;
    file.reset();
    if (!written || ::rename(temporary.c_str(), entry.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT UnregisterLocalServer(REFCLSID clsid)
{
    if (::unlink(EntryPath(clsid).c_str()) == 0)
        return S_OK;
    // S_FALSE tells that there was no entry to remove, which still counts as success.
    return errno == ENOENT ? S_FALSE : E_FAIL;
}

HRESULT LookUpLocalServer(REFCLSID clsid, std::string* executable, std::string* reason)
{
    if (!executable)
        return E_POINTER;
    executable->clear();
    std::string ignored;
    std::string& why = reason ? *reason : ignored;
    why.clear();
    const std::string path = EntryPath(clsid);
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        // Saved first, as building the message may change errno.
        const int error = errno;
        why = error == ENOENT ? FormatGUID(clsid) + " is not registered (no entry " + path + ")"
                              : "cannot read the registry entry " + path + ": " + std::strerror(error);
        return REGDB_E_CLASSNOTREG;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the checks hold for the very file read below even
    // if the entry is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "the registry entry " + path + " is not a file";
        return REGDB_E_CLASSNOTREG;
    }
    if (info.st_uid != ::geteuid()) {
        why = "the registry entry " + path + " belongs to user " + std::to_string(info.st_uid);
        return E_ACCESSDENIED;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        why = "the registry entry " + path + " is writable by " +
              ((info.st_mode & S_IWOTH) ? "others" : "its group") + " (mode " + mode + ")";
        return E_ACCESSDENIED;
    }

    // One line: a path, not a document; anything longer than a path can be is refused.
    const std::string malformed = "the registry entry " + path + " does not hold one absolute path";
    // One byte more than the 4096 accepted: a full buffer means the file is too long, and leaving
    // then also keeps the next read from having no room, which would look like the end of the
    // file.
    char buffer[4097];
    std::size_t length = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer + length, sizeof buffer - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = "cannot read the registry entry " + path + ": " + std::strerror(errno);
            return REGDB_E_CLASSNOTREG;
        }
        if (got == 0)
            break;
        length += std::size_t(got);
        if (length == sizeof buffer) {
            why = malformed;
            return REGDB_E_CLASSNOTREG;
        }
    }
    std::string_view text(buffer, length);
    if (const std::size_t end = text.find_first_of("\r\n"); end != std::string_view::npos)
        text = text.substr(0, end);
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) {
        why = malformed;
        return REGDB_E_CLASSNOTREG;
    }
    const std::string program(text);
    if (const HRESULT hr = CheckServerProgram(program, &why); FAILED(hr))
        return hr;
    // Set only after every check, so a failed lookup leaves the caller's string empty.
    executable->assign(program);
    return S_OK;
}

} // namespace com
