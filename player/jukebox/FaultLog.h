#pragma once
// Faults that last, such as a full disk under the state file or an MPD that is
// away: each is said once when it begins, once more whenever it changes, and
// once when it ends, however often the failing work is tried meanwhile. Used on
// one thread.

#include <functional>
#include <map>
#include <string>

namespace jukebox {

class FaultLog {
public:
    using Say = std::function<void(const std::string&)>;

    /** `say` gets each line worth saying; `changed` runs whenever the set of current faults changed. */
    explicit FaultLog(Say say, std::function<void()> changed = {});

    /** What `source` (a name such as "save" or "mpd") does fails with `message`. */
    void Fault(const std::string& source, const std::string& message);
    /** `source` works again: `message` is said when it had a fault, nothing otherwise. */
    void Cleared(const std::string& source, const std::string& message);

    /** The faults that hold now, by source. */
    const std::map<std::string, std::string>& Current() const { return current_; }

private:
    Say say_;
    std::function<void()> changed_;
    std::map<std::string, std::string> current_;
};

} // namespace jukebox
