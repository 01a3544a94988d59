#pragma once
// A small player behind the six automation interfaces, served by the tests'
// servers (in a thread of the test, or by com_test_server). Its objects are
// used on one thread; only the live count is shared.

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace comtest {

/** The class the tests' servers serve: {6F1E7A52-3C0B-4D8E-9A41-2B7C5D9E0F13}. */
inline constexpr CLSID CLSID_TestPlayer{0x6F1E7A52, 0x3C0B, 0x4D8E, {0x9A, 0x41, 0x2B, 0x7C, 0x5D, 0x9E, 0x0F, 0x13}};

struct TrackData {
    std::u16string name;
    std::u16string album;
    std::u16string artist;
    LONG size = 0;
};

struct PlaylistData {
    std::u16string name;
    std::vector<TrackData> tracks;
    VARIANT_BOOL shuffle = VARIANT_FALSE;
    LONG repeat = kRepeatOff;
};

struct PlayerData {
    std::u16string sourceName = u"Library";
    std::vector<PlaylistData> playlists;
    LONG state = kPlayerStopped;
    LONG volume = 50;
    /** Kept exactly as put, to see VARIANT_BOOLs cross unchanged. */
    VARIANT_BOOL mute = VARIANT_FALSE;
    /** Playlist and track, 0-based. */
    std::optional<std::pair<std::size_t, std::size_t>> current;
    /** Runs inside PreviousTrack, before it answers (com_test_server dies there). */
    std::function<void()> onPreviousTrack;
    /** Runs inside every get_Item of a playlist's tracks, before it answers. */
    std::function<void()> onTrackItem;
};

/** Two playlists whose names and tags hold embedded NULs, surrogate pairs and a lone surrogate. */
std::shared_ptr<PlayerData> SampleLibrary();

/** A factory of IPlayerApp objects over `data`. */
com::ComPtr<IClassFactory> MakeFactory(std::shared_ptr<PlayerData> data);

/** Objects of the test player alive in this process, factories not counted. */
std::size_t LiveObjects();

} // namespace comtest
