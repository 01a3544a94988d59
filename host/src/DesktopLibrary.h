#pragma once
// The desktop front end, loaded from its library (pagehost/DesktopEntry.h)
// when a window is wanted. On the main thread.

#include <pagehost/DesktopEntry.h>

#include <memory>
#include <string>

namespace pagehost {

class DesktopLibrary {
public:
    /**
     * Loads the library at `path` and finds its entry. Throws
     * std::runtime_error whose text is one line naming the file and why, when
     * the file is missing, cannot be loaded (a library it needs is missing,
     * say), has no entry or comes from another build.
     */
    explicit DesktopLibrary(const std::string& path);
    DesktopLibrary(const DesktopLibrary&) = delete;
    DesktopLibrary& operator=(const DesktopLibrary&) = delete;

    /** Valid while this object lives. */
    const DesktopEntry& Entry() const { return *entry_; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    /** Qt runs exit handlers after main returns, so the code stays mapped after closing (RTLD_NODELETE). */
    std::unique_ptr<void, Closer> handle_;
    const DesktopEntry* entry_ = nullptr;
};

} // namespace pagehost
