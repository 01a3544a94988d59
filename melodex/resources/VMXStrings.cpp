// The string tables: 301, translated (English texts for every language), and
// 351, the strings that are never translated.

#include "VMXResources.h"

using namespace pmres;

namespace {

// Adjacent literals join into one string, so a line break exists only where \n is written. The
// string table pairs this text with the key that ShowAboutBox hands to the dialog's text widget.
constexpr const char* kAboutText = "\n"
                                   "Velmar Melodex, version 4.0.6\n"
                                   "\n"
                                   "Copyright (c) 2005 Velmar. All rights reserved.\n"
                                   "www.velmar.example\n"
                                   "\n"
                                   "Many thanks to the developer support team\n"
                                   " at Adobe Systems for making this plugin come true.\n"
                                   "\n"
                                   "Are you missing features in InDesign?\n"
                                   "This plugin proves that:\n"
                                   "Velmar can make everything possible!";

// One string with its own line breaks; the blank lines are the bare \n pieces. The quotes around
// the product area name are escaped because they belong to the text. That name has to match what
// the user sees, so it should change together with the menu and panel titles in the table below.
constexpr const char* kFirstRunText =
    "Welcome to Melodex\n"
    "Melodex is a small tool to help you control iTunes.\n"
    "\n"
    "Please note that you can assign InDesign keyboard shortcuts to all buttons.\n"
    "Go to the Edit menu and select Keyboard Shortcuts.\n"
    "Under the \"Velmar Melodex\" product area you will find the added Melodex functionality.\n"
    "\n"
    "Melodex has also been made scriptable. So you can now automate iTunes via\n"
    "AppleScripts and JavaScripts directly from InDesign.\n"
    "\n"
    "Please send any input about Melodex to support@velmar.example.\n"
    "We would like to get all you idears for improvement of the product.\n"
    "\n"
    "Kind Regards\n"
    "Velmar\n";

// Each pair is a key and the text shown for it. Code elsewhere repeats the keys as plain literals,
// as ShowAboutBox does for the about text and the dialog title, so the compiler does not notice a
// key that is renamed on one side only.
StringTable TranslatedStrings()
{
    // Most keys are made-up identifiers, but "Velmar" and "About this pl&ug-in..." are their own
    // English text. For those two, rewording the text on the right must leave the key on the left
    // alone, or lookups by the old key no longer match. The & is part of the key as well as of the
    // text.
    return {RsrcID{301},
            {
                {"Velmar", "Velmar"},
                {"0xA8230kVMXAboutMenuKey", "Velmar Melodex..."},
                {"0xA8230kVMXPluginsMenuKey", "Velmar Melodex"},
                {"About this pl&ug-in...", "About this pl&ug-in..."},
                {"0xA8230kVMXPlayPauseMenuItemKey", "Play / Pause Song"},
                {"0xA8230kVMXPreviousMenuItemKey", "Previous Song"},
                {"0xA8230kVMXForwardMenuItemKey", "Next Song"},
                {"0xA8230kVMXAlwaysStartInactiveMenuItemKey", "Always start turned off"},
                {"0xA8230kVMXDetailMenuItemKey", "Cycle views"},
                {"0xA8230kVMXRefreshMenuItemKey", "Refresh Panel"},
                {"0xA8230kVMXMuteMenuItemKey", "(Un)Mute Sound"},
                {"0xA8230kVMXViewsStringKey", "Views..."},
                {"0xA8230kVMXDetail2MenuItemKey", "Show Playlist"},
                {"0xA8230kVMXDetail3MenuItemKey", "Show Playlist and Songlist"},
                {"0xA8230kVMXDetail4MenuItemKey", "Show Playlist and Song Details"},
                {"0xA8230kVMXDetail5MenuItemKey", "Show Playlist, Songlist and Song Details"},
                {"0xA8230kVMXPanelTitleKey", "Velmar Melodex"},
                {"0xA8230kVMXAlbumTextStringKey", "Album:"},
                {"0xA8230kVMXArtistTextStringKey", "Artist:"},
                {"0xA8230kVMXTitleTextStringKey", "Title:"},
                {"0xA8230kVMXRefreshTracklistStringKey", "Get Tracks"},
                {"0xA8230kVMXShuffleTipStringKey", "Turn shuffle on or off."},
                {"0xA8230kVMXPlaylistModeTipStringKey", "Play playlist once, repeat playlist, or repeat song."},
                {"0xA8230kVMXPlaylistTipStringKey", "Available playlists."},
                {"0xA8230kVMXRefreshPlaylistTipStringKey", "Refresh list of playlists."},
                {"0xA8230kVMXPrevTipStringKey", "Previous Song."},
                {"0xA8230kVMXPlayPauseTipStringKey", "Play / Pause Song."},
                {"0xA8230kVMXNextTipStringKey", "Next Song."},
                {"0xA8230kVMXTrackListTipStringKey", "Tracks in current playlist."},
                {"0xA8230kVMXRefreshTracklistTipStringKey", "Refresh list of tracks for current playlist."},
                {"0xA8230kVMXEnableMelodexTipStringKey", "Turn On / Off."},
                {"0xA8230kVMXMuteMelodexTipStringKey", "(Un)Mute sound."},
                {"0xA8230kVMXLogoDialogTitleKey", "About Velmar Melodex"},
                {"0xA8230kVMXAboutBoxStringKey", kAboutText},
                {"0xA8230kVMXFirstRunTextStringKey", kFirstRunText},
            }};
}

StringTable UntranslatedStrings()
{
    // The second pair maps a key to itself, so looking it up gives the same internal name whatever
    // the language. Moving it to table 301 would open that name to translation.
    return {RsrcID{351},
            {
                {"0x64F00kVelmarStringKey", "Velmar"},
                {"0xA8230kVMXInternalPopupMenuNameKey", "0xA8230kVMXInternalPopupMenuNameKey"},
            }};
}

} // namespace

void AddVMXStringTables(ResourceSet& set)
{
    // Both tables go into the same set as separate resources, told apart by their IDs, 301 and
    // 351. Each function returns a fresh table, so nothing is shared between calls.
    set.resources.push_back(TranslatedStrings());
    set.resources.push_back(UntranslatedStrings());
}
