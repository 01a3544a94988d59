// The panel: its view (701), the tool tips of its widgets, its entry in the
// host's panel list and its detail levels.

#include "VMXResources.h"

#include "plugin/VMXID.h"

using namespace pmres;

namespace {

// Stops before the letters VMX, so the keys joined to it must begin with them:
// VMXTitleTextStringKey becomes 0xA8230kVMXTitleTextStringKey.
constexpr const char* kKeyPrefix = "0xA8230k";

/** A widget without text, enabled, icons of this plug-in. */
Widget Plain(ClassID cls, WidgetID id, Frame frame, bool visible = true)
{
    // Designated initializers must follow the order in which Widget declares its members, so a
    // reordering there has to be repeated here.
    return {.widgetClass = cls,
            .id = id,
            .frame = frame,
            .visible = visible,
            .enabled = true,
            .text = "",
            .textIsKey = false,
            .binding = 0,
            .icon = RsrcID{0},
            .iconPlugin = PluginID{0},
            .picture = RsrcID{0},
            .picturePlugin = PluginID{0},
            .isDefaultButton = false,
            .menuName = "",
            .children = {}};
}

// Sets the icon together with its plug-in, since Plain leaves both at 0. Buttons that pass no
// binding keep 0.
Widget IconButton(WidgetID id, Frame frame, RsrcID icon, uint32 binding = 0)
{
    Widget w = Plain(kIconButtonWidgetBoss, id, frame);
    w.icon = icon;
    w.iconPlugin = kVMXPluginID;
    w.binding = binding;
    return w;
}

/** A static text label showing the string of `key` (a VMX key without its prefix). */
Widget Label(Frame frame, const char* key)
{
    Widget w = Plain(kStaticTextWidgetBoss, kInvalidWidgetID, frame);
    w.text = std::string(kKeyPrefix) + key;
    w.textIsKey = true;
    return w;
}

// Frames of the children count from the corner of the group: the track drop-down at top 2, in a
// group at top 22, sits at 24 in the panel.
Widget Group(WidgetID id, Frame frame, bool visible, std::vector<Widget> children)
{
    Widget w = Plain(kGroupPanelWidgetBoss, id, frame, visible);
    w.children = std::move(children);
    return w;
}

/** The frame binding of the on/off and mute buttons. */
constexpr uint32 kEdgeBinding = 9;

// Only the control group starts visible, which matches the first row of VMXDetailLevels. The
// playlist, details and control groups all have top 0, so these frames alone do not stack them for
// the levels that show several at once.
View VMXPanelView()
{
    // Reaches from -2 to 210, past both edges of the 207 wide panel, so that the separator line
    // spans its full width.
    Widget controls = Group(kVMXControlClusterWidgetID, {-2, 0, 210, 16}, true,
                            {
                                Plain(kSeparatorWidgetBoss, kInvalidWidgetID, {-2, 1, 210, 2}),
                                IconButton(kVMXOnOffButtonWidgetID, {2, 2, 18, 17}, kVMXOffIconID, kEdgeBinding),
                                IconButton(kVMXShuffleButtonWidgetID, {40, 2, 70, 17}, kVMXShuffleOffIconID),
                                IconButton(kVMXPlaylistModeButtonWidgetID, {75, 2, 105, 17}, kVMXRepeatOffIconID),
                                IconButton(kVMXMuteButtonWidgetID, {191, 2, 207, 17}, kVMXMuteIconID, kEdgeBinding),
                            });
    Widget playlist = Group(kVMXPlaylistClusterWidgetID, {0, 0, 207, 22}, false,
                            {
                                Plain(kDropDownListWidgetBoss, kVMXPlaylistDropDownWidgetID, {5, 2, 105, 18}),
                                IconButton(kVMXPrevButtonWidgetID, {115, 2, 131, 18}, kVMXPrevIconID),
                                IconButton(kVMXPlayPauseButtonWidgetID, {135, 2, 151, 18}, kVMXPlayPauseIconID),
                                IconButton(kVMXNextButtonWidgetID, {155, 2, 171, 18}, kVMXNextIconID),
                                IconButton(kVMXRefreshPlaylistButtonWidgetID, {186, 2, 202, 18}, kVMXRefreshIconID),
                            });
    Widget tracks = Group(kVMXTrackListClusterWidgetID, {0, 22, 207, 44}, false,
                          {Plain(kDropDownListWidgetBoss, kVMXTrackListDropDownWidgetID, {5, 2, 171, 18})});
    // Three rows 18 apart (tops 2, 20 and 38), each with a fixed label up to 40 and the value from
    // there to 205. The value fields start empty and have ids of their own; the labels need none
    // and take kInvalidWidgetID.
    Widget details = Group(kVMXSongDetailsClusterWidgetID, {0, 0, 207, 56}, false,
                           {
                               Label({5, 2, 40, 18}, "VMXTitleTextStringKey"),
                               Plain(kStaticTextWidgetBoss, kVMXTitleTextWidgetID, {40, 2, 205, 18}),
                               Label({5, 20, 40, 36}, "VMXAlbumTextStringKey"),
                               Plain(kStaticTextWidgetBoss, kVMXAlbumTextWidgetID, {40, 20, 205, 36}),
                               Label({5, 38, 40, 54}, "VMXArtistTextStringKey"),
                               Plain(kStaticTextWidgetBoss, kVMXArtistTextWidgetID, {40, 38, 205, 54}),
                           });

    Widget panel = Plain(kVMXPanelWidgetBoss, kVMXPanelWidgetID, {0, 0, 207, 0});
    panel.text = "0xA8230kVMXPanelTitleKey";
    panel.textIsKey = true;
    // The same key begins the fly-out paths in VMXMenuList; the two must stay equal for those
    // entries to belong to this panel's menu.
    panel.menuName = "0xA8230kVMXInternalPopupMenuNameKey";
    panel.children = {controls, playlist, tracks, details};
    // The locale index 700 leads to this id, so the two have to change together.
    return {RsrcID{701}, kViewRsrcType, panel};
}

TipTable VMXTips()
{
    // Every icon button and drop-down list in the panel view has a row here, found by its widget
    // id. A widget added to the view gets no tip until it is given a row too. The keys leave out
    // kKeyPrefix, which the loop puts in front.
    const std::pair<WidgetID, const char*> tips[] = {
        {kVMXShuffleButtonWidgetID, "VMXShuffleTipStringKey"},
        {kVMXPlaylistModeButtonWidgetID, "VMXPlaylistModeTipStringKey"},
        {kVMXPlaylistDropDownWidgetID, "VMXPlaylistTipStringKey"},
        {kVMXRefreshPlaylistButtonWidgetID, "VMXRefreshPlaylistTipStringKey"},
        {kVMXPrevButtonWidgetID, "VMXPrevTipStringKey"},
        {kVMXPlayPauseButtonWidgetID, "VMXPlayPauseTipStringKey"},
        {kVMXNextButtonWidgetID, "VMXNextTipStringKey"},
        {kVMXTrackListDropDownWidgetID, "VMXTrackListTipStringKey"},
        {kVMXOnOffButtonWidgetID, "VMXEnableMelodexTipStringKey"},
        {kVMXMuteButtonWidgetID, "VMXMuteMelodexTipStringKey"},
    };
    TipTable table{RsrcID{1}, {}};
    for (const auto& [widget, key] : tips)
        table.tips.push_back({widget, std::string(kKeyPrefix) + key});
    return table;
}

PanelList VMXPanelList()
{
    // Names the locale index 700, not the view 701 itself. The path has two keys, with the panel's
    // title below the Velmar entry.
    return {RsrcID{1},
            {{RsrcID{700}, kVMXPluginID, kVMXPanelWidgetActionID, "0x64F00kVelmarStringKey:0xA8230kVMXPanelTitleKey"}}};
}

// Each inner list names the groups that belong to one level, from the smallest to the fullest. The
// control group is in every row, so the on/off button stays within reach at each level. Track list
// and song details can each appear without the other (third and fourth rows), but not without the
// playlist group.
DetailLevels VMXDetailLevels()
{
    const WidgetID controls = kVMXControlClusterWidgetID;
    const WidgetID playlist = kVMXPlaylistClusterWidgetID;
    const WidgetID tracks = kVMXTrackListClusterWidgetID;
    const WidgetID details = kVMXSongDetailsClusterWidgetID;
    return {RsrcID{1},
            9999,
            5,
            {
                {controls},
                {playlist, controls},
                {playlist, tracks, controls},
                {playlist, details, controls},
                {playlist, tracks, details, controls},
            }};
}

} // namespace

void AddVMXPanel(ResourceSet& set)
{
    set.resources.push_back(VMXPanelView());
    set.resources.push_back(VMXTips());
    set.resources.push_back(VMXPanelList());
    set.resources.push_back(VMXDetailLevels());
    // Adds the whole icon set, including those that no button names in the view, such as
    // kVMXShuffleOnIconID and kVMXOnIconID; the view starts with the off icons.
    for (Icon& icon : VMXIcons())
        set.resources.push_back(std::move(icon));
}
