// The action list, the menu list, and the about dialog with its logo.

#include "VMXResources.h"

#include "plugin/VMXID.h"

#include <velmar/VelmarIDs.h>

using namespace pmres;

namespace {

// In the list below, the actions in this area are the ones with inEditor true; those in kOtherArea
// have it false.
constexpr const char* kShortcutArea = "0xA8230kVMXPluginsMenuKey";
constexpr const char* kOtherArea = "VMDRA Other";
constexpr const char* kFlyOut = "0xA8230kVMXInternalPopupMenuNameKey";
// Repeats the key of kFlyOut and adds the submenu's key after a colon, so a change to kFlyOut has
// to be made here too.
constexpr const char* kViews = "0xA8230kVMXInternalPopupMenuNameKey:0xA8230kVMXViewsStringKey";

// Fixes the handler for the whole list: every action names kVMXActionComponentBoss, the boss that
// the class table binds to kVMXActionComponentImpl.
ActionDef Action(ActionID id, const char* name, const char* area, uint32 enabling, bool inEditor)
{
    return {kVMXActionComponentBoss, id, name, area, 0, enabling, PMIID{0}, inEditor};
}

// The play, previous, forward, refresh and mute actions are listed here but have no entry in
// VMXMenuList.
ActionList VMXActionList()
{
    return {RsrcID{1},
            {
                Action(kVMXAboutActionID, "0xA8230kVMXAboutMenuKey", kOtherArea, kStandardEnabling, false),
                Action(kVMXPlayPauseActionID, "0xA8230kVMXPlayPauseMenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXPreviousActionID, "0xA8230kVMXPreviousMenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXForwardActionID, "0xA8230kVMXForwardMenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXRefreshActionID, "0xA8230kVMXRefreshMenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXMuteActionID, "0xA8230kVMXMuteMenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXPopupAboutThisActionID, "About this pl&ug-in...", kOtherArea, kStandardEnabling, false),
                Action(kVMXAlwaysStartInactiveActionID, "0xA8230kVMXAlwaysStartInactiveMenuItemKey", kOtherArea,
                       kCustomEnabling, false),
                Action(kVMXDetail2ActionID, "0xA8230kVMXDetail2MenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXDetail3ActionID, "0xA8230kVMXDetail3MenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXDetail4ActionID, "0xA8230kVMXDetail4MenuItemKey", kShortcutArea, kStandardEnabling, true),
                Action(kVMXDetail5ActionID, "0xA8230kVMXDetail5MenuItemKey", kShortcutArea, kStandardEnabling, true),
            }};
}

// The numbers give the position within a menu, not the order of these lines: the start-inactive
// item at 3 comes before the separator at 10 and the about item at 11. The entry with
// kInvalidActionID and a path ending in a colon places the submenu itself.
MenuList VMXMenuList()
{
    // A std::string is needed because the colon is added with +, which cannot join two character
    // pointers.
    const std::string views = std::string(kViews);
    return {RsrcID{1},
            {
                {kVMXAboutActionID, "Main:&Help:AboutPlugins:Velmar", 1.0, false},
                {kVMXSeparator1ActionID, std::string(kFlyOut) + ":-", 10.0, false},
                {kVMXPopupAboutThisActionID, kFlyOut, 11.0, false},
                {kVMXAlwaysStartInactiveActionID, kFlyOut, 3.0, false},
                {kInvalidActionID, views + ":", 1.0, false},
                {kVMXDetail2ActionID, views, 1.0, false},
                {kVMXDetail3ActionID, views, 2.0, false},
                {kVMXDetail4ActionID, views, 3.0, false},
                {kVMXDetail5ActionID, views, 4.0, false},
            }};
}

// Other fields keep the defaults of Widget. The dialog title and the about text rely on this for
// textIsKey, while the OK button clears it because its text is literal.
Widget Leaf(ClassID cls, WidgetID id, Frame frame)
{
    Widget w;
    w.widgetClass = cls;
    w.id = id;
    w.frame = frame;
    return w;
}

/** VelmarLogoDialog: the logo, the about text and OK at the bottom right. */
View VMXAboutDialog()
{
    Widget dialog = Leaf(kDialogBoss, kInvalidWidgetID, {0, 0, 300, 265});
    dialog.text = "0xA8230kVMXLogoDialogTitleKey";

    Widget ok = Leaf(kButtonWidgetBoss, kOKButtonWidgetID, {200, 240, 280, 260});
    ok.text = "OK";
    ok.textIsKey = false;
    ok.isDefaultButton = true;

    // The frame is 190 by 70, the exact size of the bitmap from VMXLogoBitmap, and leaves 55 on
    // either side of the 300 wide dialog.
    Widget logo = Leaf(kPictureWidgetBoss, kInvalidWidgetID, {55, 5, 245, 75});
    // Must match the id of the Picture that AddVMXActionsAndAboutBox adds.
    logo.picture = RsrcID{101};
    logo.picturePlugin = kVMXPluginID;

    Widget text = Leaf(kMultiLineStaticTextWidgetBoss, kVelmarAboutTextWidgetID, {5, 80, 295, 235});
    text.text = "0xA8230kVMXAboutBoxStringKey";

    dialog.children = {ok, logo, text};
    return {RsrcID{251}, kViewRsrcType, dialog};
}

} // namespace

void AddVMXActionsAndAboutBox(ResourceSet& set)
{
    set.resources.push_back(VMXActionList());
    set.resources.push_back(VMXMenuList());
    set.resources.push_back(VMXAboutDialog());
    set.resources.push_back(Picture{RsrcID{101}, VMXLogoBitmap()});
}
