#pragma once
// The music player's automation interfaces, as its local COM server offers
// them. Every call answers an HRESULT; strings are BSTRs the caller frees;
// booleans are VARIANT_BOOLs; collections are 1-based, with items by index and
// by name. An out-parameter object carries a reference for the caller.

#include <com/IUnknown.h>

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

struct IPlayerTrack : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Album(BSTR* album) = 0;
    virtual HRESULT get_Artist(BSTR* artist) = 0;
    /** The size of the track's file in bytes; 0 when the file is missing. */
    virtual HRESULT get_Size(LONG* bytes) = 0;
    /** Plays this track, in the playlist it was reached through. */
    virtual HRESULT Play() = 0;

protected:
    ~IPlayerTrack() = default;
};

struct IPlayerTracks : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    /** Item 1 to Count; DISP_E_BADINDEX outside. */
    virtual HRESULT get_Item(LONG index, IPlayerTrack** track) = 0;
    /** The first track of that name; DISP_E_BADINDEX when there is none. */
    virtual HRESULT get_ItemByName(BSTR name, IPlayerTrack** track) = 0;

protected:
    ~IPlayerTracks() = default;
};

struct IPlayerPlaylist : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    /** Makes this the current playlist and plays it from its first track. */
    virtual HRESULT PlayFirstTrack() = 0;
    virtual HRESULT get_Shuffle(VARIANT_BOOL* shuffle) = 0;
    virtual HRESULT put_Shuffle(VARIANT_BOOL shuffle) = 0;
    /** RepeatModeValue. */
    virtual HRESULT get_SongRepeat(LONG* mode) = 0;
    virtual HRESULT put_SongRepeat(LONG mode) = 0;
    virtual HRESULT get_Tracks(IPlayerTracks** tracks) = 0;

protected:
    ~IPlayerPlaylist() = default;
};

struct IPlayerPlaylists : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Item(LONG index, IPlayerPlaylist** playlist) = 0;
    virtual HRESULT get_ItemByName(BSTR name, IPlayerPlaylist** playlist) = 0;

protected:
    ~IPlayerPlaylists() = default;
};

struct IPlayerSource : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Playlists(IPlayerPlaylists** playlists) = 0;

protected:
    ~IPlayerSource() = default;
};

struct IPlayerApp : IUnknown {
    virtual HRESULT Play() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT NextTrack() = 0;
    virtual HRESULT PreviousTrack() = 0;
    /** PlayerStateValue. */
    virtual HRESULT get_PlayerState(LONG* state) = 0;
    /** 0 (silent) to 100. */
    virtual HRESULT get_SoundVolume(LONG* volume) = 0;
    virtual HRESULT put_SoundVolume(LONG volume) = 0;
    virtual HRESULT get_Mute(VARIANT_BOOL* mute) = 0;
    virtual HRESULT put_Mute(VARIANT_BOOL mute) = 0;
    /** S_OK with a null track when nothing is current. */
    virtual HRESULT get_CurrentTrack(IPlayerTrack** track) = 0;
    /** S_OK with a null playlist when nothing is current. */
    virtual HRESULT get_CurrentPlaylist(IPlayerPlaylist** playlist) = 0;
    virtual HRESULT get_LibrarySource(IPlayerSource** source) = 0;

protected:
    ~IPlayerApp() = default;
};

template <>
struct com::InterfaceID<IPlayerTrack> {
    static constexpr const IID& value = IID_IPlayerTrack;
};
template <>
struct com::InterfaceID<IPlayerTracks> {
    static constexpr const IID& value = IID_IPlayerTracks;
};
template <>
struct com::InterfaceID<IPlayerPlaylist> {
    static constexpr const IID& value = IID_IPlayerPlaylist;
};
template <>
struct com::InterfaceID<IPlayerPlaylists> {
    static constexpr const IID& value = IID_IPlayerPlaylists;
};
template <>
struct com::InterfaceID<IPlayerSource> {
    static constexpr const IID& value = IID_IPlayerSource;
};
template <>
struct com::InterfaceID<IPlayerApp> {
    static constexpr const IID& value = IID_IPlayerApp;
};
