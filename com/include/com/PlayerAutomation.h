#pragma once
// The music player's automation interfaces, as its local COM server offers
// them, each described once (Automation.h says how the rows read). Every call
// answers an HRESULT; strings are BSTRs the caller frees; booleans are
// VARIANT_BOOLs; collections are 1-based, with items by index and by name. An
// out-parameter object carries a reference for the caller.
//
// Adding a method is one row here and its implementations (the player's
// automation objects, the tests' player); the proxies, the stub's dispatch,
// the wire and the fault decorator follow from the row.

#include <com/Automation.h>

/** The player application's class: {DC0C2640-1415-4644-875C-6F4D769839BA}. */
inline constexpr CLSID CLSID_PlayerApp{0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};
/** {9DD6680B-3EDC-40DB-A771-E6FE4832E34A} */
inline constexpr IID IID_IPlayerApp{0x9DD6680B, 0x3EDC, 0x40DB, {0xA7, 0x71, 0xE6, 0xFE, 0x48, 0x32, 0xE3, 0x4A}};
/** {5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E01} */
inline constexpr IID IID_IPlayerSource{0x5B0D5C1E, 0x8C3A, 0x4E7B, {0x9F, 0x21, 0x3A, 0x6C, 0x0B, 0x1D, 0x7E, 0x01}};
/** {5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E02} */
inline constexpr IID IID_IPlayerPlaylists{0x5B0D5C1E, 0x8C3A, 0x4E7B, {0x9F, 0x21, 0x3A, 0x6C, 0x0B, 0x1D, 0x7E, 0x02}};
/** {5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E03} */
inline constexpr IID IID_IPlayerPlaylist{0x5B0D5C1E, 0x8C3A, 0x4E7B, {0x9F, 0x21, 0x3A, 0x6C, 0x0B, 0x1D, 0x7E, 0x03}};
/** {5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E04} */
inline constexpr IID IID_IPlayerTracks{0x5B0D5C1E, 0x8C3A, 0x4E7B, {0x9F, 0x21, 0x3A, 0x6C, 0x0B, 0x1D, 0x7E, 0x04}};
/** {5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E05} */
inline constexpr IID IID_IPlayerTrack{0x5B0D5C1E, 0x8C3A, 0x4E7B, {0x9F, 0x21, 0x3A, 0x6C, 0x0B, 0x1D, 0x7E, 0x05}};

/** Values of IPlayerApp::get_PlayerState. */
enum PlayerStateValue : LONG {
    kPlayerStopped = 0,
    kPlayerPlaying = 1,
    kPlayerPaused = 2,
};

/** Values of the repeat mode of a playlist. */
enum RepeatModeValue : LONG {
    kRepeatOff = 0,
    kRepeatOne = 1,
    kRepeatAll = 2,
};

#define PLAYER_TRACK_METHODS(CALL, CALL_OUT, CALL_IN, CALL_IN_OUT)                     \
    CALL_OUT(30, TRACK_GET_NAME, get_Name, Reads, BSTR)                               \
    CALL_OUT(31, TRACK_GET_ALBUM, get_Album, Reads, BSTR)                             \
    CALL_OUT(32, TRACK_GET_ARTIST, get_Artist, Reads, BSTR)                           \
    /* The size of the track's file in bytes; 0 when the file is missing. */           \
    CALL_OUT(33, TRACK_GET_SIZE, get_Size, Reads, LONG)                               \
    /* Plays this track, in the playlist it was reached through. */                   \
    CALL(34, TRACK_PLAY, Play, Changes)
COM_INTERFACE(IPlayerTrack, PLAYER_TRACK_METHODS)

#define PLAYER_TRACKS_METHODS(CALL, CALL_OUT, CALL_IN, CALL_IN_OUT)                    \
    CALL_OUT(27, TRACKS_GET_COUNT, get_Count, Reads, LONG)                            \
    /* Item 1 to Count; DISP_E_BADINDEX outside. */                                   \
    CALL_IN_OUT(28, TRACKS_GET_ITEM, get_Item, Reads, LONG, IPlayerTrack*)            \
    /* The first track of that name; DISP_E_BADINDEX when there is none. */           \
    CALL_IN_OUT(29, TRACKS_GET_ITEM_BY_NAME, get_ItemByName, Reads, BSTR, IPlayerTrack*)
COM_INTERFACE(IPlayerTracks, PLAYER_TRACKS_METHODS)

#define PLAYER_PLAYLIST_METHODS(CALL, CALL_OUT, CALL_IN, CALL_IN_OUT)                  \
    CALL_OUT(20, PLAYLIST_GET_NAME, get_Name, Reads, BSTR)                            \
    /* Makes this the current playlist and plays it from its first track. */          \
    CALL(21, PLAYLIST_PLAY_FIRST_TRACK, PlayFirstTrack, Changes)                      \
    CALL_OUT(22, PLAYLIST_GET_SHUFFLE, get_Shuffle, Reads, VARIANT_BOOL)              \
    CALL_IN(23, PLAYLIST_PUT_SHUFFLE, put_Shuffle, Changes, VARIANT_BOOL)             \
    /* RepeatModeValue. */                                                            \
    CALL_OUT(24, PLAYLIST_GET_SONG_REPEAT, get_SongRepeat, Reads, LONG)               \
    CALL_IN(25, PLAYLIST_PUT_SONG_REPEAT, put_SongRepeat, Changes, LONG)              \
    CALL_OUT(26, PLAYLIST_GET_TRACKS, get_Tracks, Reads, IPlayerTracks*)
COM_INTERFACE(IPlayerPlaylist, PLAYER_PLAYLIST_METHODS)

#define PLAYER_PLAYLISTS_METHODS(CALL, CALL_OUT, CALL_IN, CALL_IN_OUT)                 \
    CALL_OUT(17, PLAYLISTS_GET_COUNT, get_Count, Reads, LONG)                         \
    CALL_IN_OUT(18, PLAYLISTS_GET_ITEM, get_Item, Reads, LONG, IPlayerPlaylist*)      \
    CALL_IN_OUT(19, PLAYLISTS_GET_ITEM_BY_NAME, get_ItemByName, Reads, BSTR, IPlayerPlaylist*)
COM_INTERFACE(IPlayerPlaylists, PLAYER_PLAYLISTS_METHODS)

#define PLAYER_SOURCE_METHODS(CALL, CALL_OUT, CALL_IN, CALL_IN_OUT)                    \
    CALL_OUT(15, SOURCE_GET_NAME, get_Name, Reads, BSTR)                              \
    CALL_OUT(16, SOURCE_GET_PLAYLISTS, get_Playlists, Reads, IPlayerPlaylists*)
COM_INTERFACE(IPlayerSource, PLAYER_SOURCE_METHODS)

#define PLAYER_APP_METHODS(CALL, CALL_OUT, CALL_IN, CALL_IN_OUT)                       \
    CALL(3, APP_PLAY, Play, Changes)                                                  \
    CALL(4, APP_PAUSE, Pause, Changes)                                                \
    CALL(5, APP_NEXT_TRACK, NextTrack, Changes)                                       \
    CALL(6, APP_PREVIOUS_TRACK, PreviousTrack, Changes)                               \
    /* PlayerStateValue. */                                                           \
    CALL_OUT(7, APP_GET_PLAYER_STATE, get_PlayerState, Reads, LONG)                   \
    /* 0 (silent) to 100. */                                                          \
    CALL_OUT(8, APP_GET_SOUND_VOLUME, get_SoundVolume, Reads, LONG)                   \
    CALL_IN(9, APP_PUT_SOUND_VOLUME, put_SoundVolume, Changes, LONG)                  \
    CALL_OUT(10, APP_GET_MUTE, get_Mute, Reads, VARIANT_BOOL)                         \
    CALL_IN(11, APP_PUT_MUTE, put_Mute, Changes, VARIANT_BOOL)                        \
    /* S_OK with a null track when nothing is current. */                             \
    CALL_OUT(12, APP_GET_CURRENT_TRACK, get_CurrentTrack, Reads, IPlayerTrack*)       \
    /* S_OK with a null playlist when nothing is current. */                          \
    CALL_OUT(13, APP_GET_CURRENT_PLAYLIST, get_CurrentPlaylist, Reads, IPlayerPlaylist*) \
    CALL_OUT(14, APP_GET_LIBRARY_SOURCE, get_LibrarySource, Reads, IPlayerSource*)
COM_INTERFACE(IPlayerApp, PLAYER_APP_METHODS)

/** Every described player interface, each as X(Interface, METHODS), in the order declared above. */
#define PLAYER_INTERFACES(X)                  \
    X(IPlayerTrack, PLAYER_TRACK_METHODS)     \
    X(IPlayerTracks, PLAYER_TRACKS_METHODS)   \
    X(IPlayerPlaylist, PLAYER_PLAYLIST_METHODS) \
    X(IPlayerPlaylists, PLAYER_PLAYLISTS_METHODS) \
    X(IPlayerSource, PLAYER_SOURCE_METHODS)   \
    X(IPlayerApp, PLAYER_APP_METHODS)
