#pragma once
// The advisory lock that hosts sharing a data folder take while they read,
// merge and write one of its files, so that no host writes over a change
// another made between its read and its write. An flock(2) on the folder
// itself: no lock file is left behind, and a host that dies lets go of it.

#include "UniqueFd.h"

#include <chrono>
#include <string>

namespace pagehost {

class FolderLock {
public:
    /** How long a host waits for another to finish its write before it goes on without the lock. */
    static constexpr std::chrono::milliseconds kPatience{10'000};

    /**
     * Takes the exclusive lock on the folder that holds `file`, waiting up to
     * `patience`. Held() says whether it got it; Problem() says why not (the
     * caller goes on without the lock: the files stay whole, only a change
     * made by another host at the same moment may be missed).
     */
    explicit FolderLock(const std::string& file, std::chrono::milliseconds patience = kPatience);
    /** Lets go of the lock. */
    ~FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return held_; }
    const std::string& Problem() const { return problem_; }

private:
    UniqueFd folder_;
    bool held_ = false;
    std::string problem_;
};

} // namespace pagehost
