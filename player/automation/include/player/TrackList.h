#pragma once
// A playlist's tracks, entry by entry, as its backend read them: a value that
// never changes. Copies share the tracks instead of copying them, so that a
// library of 100,000 tracks is handed out without a copy. Any thread once
// made; the tracks it shares must never change.

#include <player/PlayerValues.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace player {

class TrackList {
public:
    TrackList() = default;
    /** Holds `tracks`, entry by entry. */
    explicit TrackList(std::vector<Track> tracks)
        : tracks_(std::make_shared<const std::vector<Track>>(std::move(tracks)))
    {
    }
    /** Entry i is (*tracks)[(*picks)[i]]; both are shared with their owner, and every pick is within `tracks`. */
    TrackList(std::shared_ptr<const std::vector<Track>> tracks, std::shared_ptr<const std::vector<std::size_t>> picks)
        : tracks_(std::move(tracks)), picks_(std::move(picks))
    {
    }

    std::size_t size() const { return picks_ ? picks_->size() : tracks_ ? tracks_->size() : 0; }
    bool empty() const { return size() == 0; }
    /** Entry `entry`, below size(). */
    const Track& operator[](std::size_t entry) const { return (*tracks_)[picks_ ? (*picks_)[entry] : entry]; }

    /** The first entry whose name is exactly `name`. */
    std::optional<std::size_t> Find(std::u16string_view name) const
    {
        for (std::size_t entry = 0; entry < size(); ++entry)
            if ((*this)[entry].name == name)
                return entry;
        return std::nullopt;
    }

private:
    std::shared_ptr<const std::vector<Track>> tracks_;
    /** Null: every track, in order. */
    std::shared_ptr<const std::vector<std::size_t>> picks_;
};

} // namespace player
