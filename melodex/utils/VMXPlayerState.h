#pragma once
// The bridge's cached copy of the player's state as of the last refresh.
//
// One record per process, reached through gPlayerState: null until the first
// refresh creates it; from then on at the same address until the plug-in is
// unloaded. Only VMXUtils::FillPlayerState writes it; everyone else reads.
// Main thread only.

#include <sdk/K2Vector.h>
#include <sdk/PMString.h>

struct VMXPlayerState {
    /** Shuffle of the current playlist: 1 when the player reports true, else 0. */
    bool16 shuffle = 0;
    /** Repeat mode of the current playlist as the player reports it: 0 off, 1 one song, 2 all. */
    int32 repeatMode = 0;
    /** The library source's playlists, in the player's order. */
    K2Vector<PMString> playlistNames;
    /** The current track's name, album and artist; empty when there is none. */
    PMString trackName;
    PMString album;
    PMString artist;
    /** The current playlist's name. */
    PMString playlistName;
};

extern VMXPlayerState* gPlayerState;
