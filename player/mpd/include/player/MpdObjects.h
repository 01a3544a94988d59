#pragma once
// The player's automation objects over an MPD server (MpdPlayer.h), and their
// class factory. Playlists are known by name; a playlist's track list is read
// once, when the client asks for it. Main thread only.

#include <player/MpdPlayer.h>

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <memory>

namespace player {

/** A factory of IPlayerApp objects over `player`. */
com::ComPtr<IClassFactory> CreateMpdAppFactory(std::shared_ptr<MpdPlayer> player);

} // namespace player
