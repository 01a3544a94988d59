/*
 * Creates a uniquely named directory on construction and removes it on destruction, so tests can
 * run side by side without sharing files.
 */
#pragma once
// A fresh directory for one test, removed with everything in it.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdlib>

class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "pmres-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    // A copy would delete the directory while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Root() const { return path_; }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

    /** The names in the directory, sorted. */
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, and callers compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};
