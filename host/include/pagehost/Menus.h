#pragma once
// The menu manager: the main menu bar with the host's own menus, and the
// fly-out menus of panels, filled from the plug-ins' menu lists. Items show
// their action's name; their states come from the action manager each time a
// menu is shown. Main thread only.

#include <pagehost/Actions.h>
#include <pagehost/StringTables.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagehost {

/** The first element of the main menu bar's paths. */
inline constexpr std::string_view kMainMenuName = "Main";

/** A menu text split at its mnemonic mark: "&Help" gives "Help" and "H"; "&&" stands for a plain "&". */
struct MnemonicText {
    std::string text;
    std::string mnemonic;
    bool operator==(const MnemonicText&) const = default;
};
MnemonicText SplitMnemonic(std::string_view text);

/** The elements of a menu path, split at every ':' ("A:B:" gives "A", "B" and ""). */
std::vector<std::string> SplitMenuPath(std::string_view path);

/** One item of a menu as it is shown. */
struct ShownMenuItem {
    /** The shown text without the mnemonic mark; "-" for a separator. */
    std::string name;
    /** The mnemonic letter; empty when there is none. */
    std::string mnemonic;
    bool checked = false;
    bool enabled = false;
    bool separator = false;
    bool submenu = false;
    /** kInvalidActionID for separators and sub-menus. */
    ActionID action;
    bool operator==(const ShownMenuItem&) const = default;
};

class MenuManager {
public:
    using Diagnostics = std::function<void(const std::string&)>;

    MenuManager(ActionManager& actions, const StringTables& strings, Diagnostics diagnostics);
    ~MenuManager();
    MenuManager(const MenuManager&) = delete;
    MenuManager& operator=(const MenuManager&) = delete;

    /**
     * Builds the main menu bar: "&File" (Quit), "&Edit" (Keyboard
     * Shortcuts...), "&Window", "&Help" with its sub-menu "AboutPlugins"
     * (shown "About Plug-ins"); then places every entry of the plug-ins' menu
     * lists, in load and declaration order.
     */
    void Build(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins);
    /**
     * Places one entry. Missing sub-menus on its path are made at the entry's
     * position; a sub-menu's own entry (path ending in ':') moves it to its
     * position. Entries of one menu are ordered by position, equal positions
     * in placing order. A malformed path or an item of an undeclared action is
     * reported (naming `origin`) and left out.
     */
    void Place(const pmres::MenuDef& entry, const std::string& origin);

    /**
     * The items of the menu at `shownPath`, with fresh states: "" is the main
     * menu bar; "Help" or "Help:About Plug-ins" are menus of it (shown names
     * without mnemonic marks); a path may also begin with a fly-out menu's
     * internal name. None when there is no such menu.
     */
    std::optional<std::vector<ShownMenuItem>> Items(std::string_view shownPath);

    enum class Choice { kChosen, kNoSuchItem, kDisabled, kNotAnAction, kFailed };
    /**
     * Chooses the item at `shownPath` ("Help:About Plug-ins:Velmar:Velmar
     * Melodex..."): refreshes the states of its menu and carries out its
     * action when it is enabled.
     */
    Choice Choose(std::string_view shownPath);

    /** The internal names of the fly-out menus, sorted. */
    std::vector<std::string> FlyoutMenus() const;

    void Clear();

private:
    struct Menu;
    struct Node;

    Menu* Resolve(const std::vector<std::string>& elements, std::size_t count, double position);
    Menu* SubMenu(Menu& parent, const std::string& element, double position, bool declared);
    Menu* FindShown(const std::vector<std::string>& elements, std::size_t count);
    std::string ShownElement(const std::string& element) const;
    std::string ShownName(const Node& node) const;
    std::vector<ShownMenuItem> Show(const Menu& menu);
    void Report(const std::string& line) const;

    ActionManager& actions_;
    const StringTables& strings_;
    Diagnostics diagnostics_;
    std::unique_ptr<Menu> main_;
    std::map<std::string, std::unique_ptr<Menu>> flyouts_;
};

} // namespace pagehost
