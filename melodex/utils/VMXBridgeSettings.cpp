// Player settings: shuffle and repeat mode of the current playlist, volume and
// mute of the player. None of them refreshes the shared record.

#include "utils/VMXBridgeSupport.h"
#include "utils/VMXUtils.h"

using com::ComPtr;
using namespace VMXBridge;

namespace {

/** Runs `set` on the current playlist. */
template <class Set>
void WithCurrentPlaylist(int32 connectStep, int32 playlistStep, Set set)
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player))
        return Alert(connectStep);
    ComPtr<IPlayerPlaylist> playlist;
    if (!Obtained(player->get_CurrentPlaylist(playlist.out()), playlist))
        return Alert(playlistStep);
    set(playlist.get());
}

template <class Set>
void WithPlayer(int32 connectStep, Set set)
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player))
        return Alert(connectStep);
    set(player.get());
}

} // namespace

void VMXUtils::SetShuffle(bool16 on)
{
    WithCurrentPlaylist(1194, 1198, [on](IPlayerPlaylist* p) { p->put_Shuffle(ToVariantBool(on)); });
}

void VMXUtils::SetRepeatMode(int32 mode)
{
    WithCurrentPlaylist(1239, 1243, [mode](IPlayerPlaylist* p) { p->put_SongRepeat(mode); });
}

void VMXUtils::SetVolume(int32 volume)
{
    WithPlayer(1280, [volume](IPlayerApp* p) { p->put_SoundVolume(volume); });
}

void VMXUtils::SetMute(bool16 on)
{
    WithPlayer(1296, [on](IPlayerApp* p) { p->put_Mute(ToVariantBool(on)); });
}
