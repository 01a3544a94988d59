// Whether a registered program can be trusted to be the one its user meant:
// nobody but that user or root can change the file or any folder on the way to
// it, symbolic links followed as the kernel follows them.

#include <com/ClassRegistry.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string_view>
#include <vector>

namespace com {

namespace {

/** Symbolic links followed on one path before it counts as a loop, as the kernel's limit. */
constexpr int kMaxLinks = 40;

std::deque<std::string> Components(std::string_view path)
{
    std::deque<std::string> names;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return names;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& folder)
{
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string UserName(uid_t uid)
{
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    std::string text = "user " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        text += " (" + std::string(found->pw_name) + ")";
    return text;
}

std::string Mode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

/** Who besides the owner may write: "" when nobody. */
std::string OtherWriters(mode_t mode)
{
    const bool group = mode & S_IWGRP, others = mode & S_IWOTH;
    if (group && others)
        return "its group and others";
    if (others)
        return "others";
    if (group)
        return "its group";
    return "";
}

class Walk {
public:
    explicit Walk(std::string* reason) : reason_(reason) {}

    HRESULT Check(const std::string& program)
    {
        if (program.empty() || program.front() != '/')
            return Refuse(program + " is not an absolute path");
        std::deque<std::string> pending = Components(program);
        if (const HRESULT hr = Enter("/"); hr != S_OK)
            return hr;
        int links = 0;
        while (!pending.empty()) {
            const std::string name = std::move(pending.front());
            pending.pop_front();
            if (name == "..") {
                if (const HRESULT hr = Enter(Parent(folder_)); hr != S_OK)
                    return hr;
                continue;
            }
            const std::string path = Join(folder_, name);
            struct stat info {};
            // What is not there cannot be started; nobody else could put it there, the folder being safe.
            if (::lstat(path.c_str(), &info) != 0)
                return S_OK;
            if (shared_ && !Trusted(info.st_uid))
                return Refuse(path + " belongs to " + UserName(info.st_uid) + ", in " + folder_ +
                              " where anybody may add files");
            if (S_ISLNK(info.st_mode)) {
                if (++links > kMaxLinks)
                    return Refuse(program + ": too many symbolic links");
                std::string target(std::size_t(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
                const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
                if (length <= 0 || std::size_t(length) >= target.size())
                    return Refuse("cannot read the symbolic link " + path);
                target.resize(std::size_t(length));
                std::deque<std::string> rest = Components(target);
                rest.insert(rest.end(), pending.begin(), pending.end());
                pending = std::move(rest);
                if (target.front() == '/') {
                    if (const HRESULT hr = Enter("/"); hr != S_OK)
                        return hr;
                }
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                if (const HRESULT hr = Enter(path, info); hr != S_OK)
                    return hr;
                continue;
            }
            // A file before the end of the path: exec fails on it.
            if (!pending.empty())
                return S_OK;
            if (!Trusted(info.st_uid))
                return Refuse("the program " + path + " belongs to " + UserName(info.st_uid));
            if (const std::string writers = OtherWriters(info.st_mode); !writers.empty())
                return Refuse("the program " + path + " is writable by " + writers + " (mode " + Mode(info.st_mode) +
                              ")");
            return S_OK;
        }
        return S_OK;
    }

private:
    bool Trusted(uid_t owner) const { return owner == self_ || owner == 0; }

    HRESULT Refuse(std::string why)
    {
        if (reason_)
            *reason_ = std::move(why);
        return E_ACCESSDENIED;
    }

    HRESULT Enter(const std::string& folder)
    {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return Refuse("cannot look at the folder " + folder);
        return Enter(folder, info);
    }

    /** Makes `folder` the one the next name is looked up in, when nobody else can change its entries. */
    HRESULT Enter(const std::string& folder, const struct stat& info)
    {
        if (!Trusted(info.st_uid))
            return Refuse("the folder " + folder + " belongs to " + UserName(info.st_uid));
        const std::string writers = OtherWriters(info.st_mode);
        // In a sticky folder (/tmp) others may add entries but not replace ours: what is looked up there must be ours.
        if (!writers.empty() && !(info.st_mode & S_ISVTX))
            return Refuse("the folder " + folder + " is writable by " + writers + " (mode " + Mode(info.st_mode) + ")");
        folder_ = folder;
        shared_ = !writers.empty();
        return S_OK;
    }

    std::string* reason_;
    const uid_t self_ = ::geteuid();
    std::string folder_ = "/";
    bool shared_ = false;
};

} // namespace

HRESULT CheckServerProgram(const std::string& program, std::string* reason)
{
    if (reason)
        reason->clear();
    return Walk(reason).Check(program);
}

} // namespace com
