/*
 * Converts playlists and track entries to D-Bus object paths and such paths back. Building a path
 * numbers a playlist not seen before, appending it to playlists_ and keeping its index in
 * numbers_; nothing is removed, so an index stays valid. Parsing only looks numbers up, so a path
 * resolves only once its playlist has been numbered.
 */
#include "ObjectPaths.h"

#include <charconv>
#include <string_view>

namespace player::mpris {
namespace {

constexpr std::string_view kPlaylistPrefix = "/org/melodex/jukebox/Playlist/";
constexpr std::string_view kTrackPart = "/Track/";

/** A number written in decimal digits only, no sign, no leading zero, that fits. */
std::optional<std::size_t> Number(std::string_view text)
{
    // Nine digits reach at most 999999999, which fits even a 32-bit size_t. Refusing "07" leaves
    // each number a single spelling.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::size_t ObjectPaths::NumberOf(const PlaylistId& playlist)
{
    // The size before the append is the new playlist's index: 0 for the first, then 1. The key
    // includes the name, so a renamed playlist gets a new path.
    const auto [it, added] = numbers_.try_emplace({playlist.number, playlist.name}, playlists_.size());
    if (added)
        playlists_.push_back(playlist);
    return it->second;
}

std::string ObjectPaths::Playlist(const PlaylistId& playlist)
{
    return std::string(kPlaylistPrefix) + std::to_string(NumberOf(playlist));
}

std::string ObjectPaths::Track(const PlaylistId& playlist, std::size_t entry)
{
    return Playlist(playlist) + std::string(kTrackPart) + std::to_string(entry);
}

std::optional<PlaylistId> ObjectPaths::PlaylistOf(const std::string& path) const
{
    if (std::string_view(path).substr(0, kPlaylistPrefix.size()) != kPlaylistPrefix)
        return std::nullopt;
    const std::optional<std::size_t> number = Number(std::string_view(path).substr(kPlaylistPrefix.size()));
    if (!number || *number >= playlists_.size())
        return std::nullopt;
    return playlists_[*number];
}

std::optional<TrackPath> ObjectPaths::TrackOf(const std::string& path) const
{
    // A path ending in "Playlist/3/Track/12" splits into its playlist path and "12".
    const std::size_t part = path.rfind(kTrackPart);
    if (part == std::string::npos)
        return std::nullopt;
    const std::optional<PlaylistId> playlist = PlaylistOf(path.substr(0, part));
    const std::optional<std::size_t> entry = Number(std::string_view(path).substr(part + kTrackPart.size()));
    if (!playlist || !entry)
        return std::nullopt;
    return TrackPath{*playlist, *entry};
}

} // namespace player::mpris
