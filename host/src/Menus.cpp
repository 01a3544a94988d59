/*
 * Builds a tree of menus from the host's own entries and the plug-ins' menu resources, then
 * answers queries and choices by the text a user sees. Build clears the tree and hands each entry
 * to Place, which walks the internal names of its path, makes menus as needed and inserts nodes by
 * position. Items and Choose come from the other side: FindShown matches shown texts without their
 * mnemonics, and Show asks the action manager for fresh states on each call. The tree hangs from
 * main_ and flyouts_, and pointers into it last until the next Clear.
 */
#include <pagehost/Menus.h>

#include "HexId.h"

#include <algorithm>

namespace pagehost {

// One entry of a menu. The kind decides which fields count: an item uses action, a sub-menu uses
// element and menu, and a separator has only its position.
struct MenuManager::Node {
    enum class Kind { kItem, kSeparator, kSubmenu };
    Kind kind = Kind::kItem;
    /** A sub-menu's name as declared: a host menu name or a string key. */
    std::string element;
    ActionID action;
    double position = 0;
    // Held by pointer, so a Menu* stays good when nodes shift within their vector.
    std::unique_ptr<Menu> menu;
};

struct MenuManager::Menu {
    std::vector<Node> nodes;

    /** Inserts after every node of a lower or equal position. */
    Node& Insert(Node node)
    {
        // With nodes at 1, 2, 2 and 3, a new node at 2 lands just before the 3, so entries of
        // equal position keep the order in which they were inserted.
        const auto at = std::upper_bound(nodes.begin(), nodes.end(), node.position,
            [](double position, const Node& n) { return position < n.position; });
        return *nodes.insert(at, std::move(node));
    }
};

namespace {

/** The host's menu names and the texts it shows for them. */
struct HostMenuName {
    std::string_view element;
    std::string_view shown;
};
constexpr HostMenuName kHostMenuNames[] = {
    {"&File", "&File"},
    {"&Edit", "&Edit"},
    {"&Window", "&Window"},
    {"&Help", "&Help"},
    {"AboutPlugins", "About Plug-ins"},
};

/** The host's own menus and items, placed before the plug-ins' entries. */
const pmres::MenuDef kHostMenus[] = {
    {kInvalidActionID, "Main:&File:", 1, false},
    {kInvalidActionID, "Main:&Edit:", 2, false},
    {kInvalidActionID, "Main:&Window:", 3, false},
    {kInvalidActionID, "Main:&Help:", 4, false},
    {kInvalidActionID, "Main:&Help:AboutPlugins:", 1, false},
    {kRunScriptActionID, "Main:&File", 10, false},
    {kQuitActionID, "Main:&File", 100, false},
    {kKeyboardShortcutsActionID, "Main:&Edit", 100, false},
};

} // namespace

// Takes the first marked character as the mnemonic and drops the markers: "&File" gives "File"
// with "F". A doubled "&&" becomes a plain "&" and sets no mnemonic, and an "&" at the very end is
// kept as text.
MnemonicText SplitMnemonic(std::string_view text)
{
    MnemonicText out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&' || i + 1 == text.size()) {
            out.text += text[i];
            continue;
        }
        ++i;
        if (text[i] != '&' && out.mnemonic.empty())
            out.mnemonic = std::string(1, text[i]);
        out.text += text[i];
    }
    return out;
}

// Keeps empty elements, because Place reads a closing one as a heading: "Main:&File:" gives
// "Main", "&File" and "". The result has at least one element, even for an empty path, so callers
// may use the first and last without a check.
std::vector<std::string> SplitMenuPath(std::string_view path)
{
    std::vector<std::string> elements;
    for (;;) {
        const std::size_t colon = path.find(':');
        elements.emplace_back(path.substr(0, colon));
        if (colon == std::string_view::npos)
            return elements;
        path.remove_prefix(colon + 1);
    }
}

MenuManager::MenuManager(ActionManager& actions, const StringTables& strings, Diagnostics diagnostics) :
    actions_(actions),
    strings_(strings),
    diagnostics_(std::move(diagnostics)),
    main_(std::make_unique<Menu>())
{
}

MenuManager::~MenuManager() = default;

void MenuManager::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

void MenuManager::Clear()
{
    main_ = std::make_unique<Menu>();
    flyouts_.clear();
}

void MenuManager::Build(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins)
{
    Clear();
    // Host entries go in first, so at equal positions they stay ahead of the plug-ins' entries.
    for (const pmres::MenuDef& entry : kHostMenus)
        Place(entry, "the host");
    for (const auto& plugin : plugins)
        for (const pmres::MenuList* list : plugin->resources.All<pmres::MenuList>())
            for (const pmres::MenuDef& entry : list->entries)
                Place(entry, plugin->file);
}

// Finds or makes the sub-menu named `element`. An entry that merely passes through an existing
// sub-menu leaves it where it is, while its own heading (`declared`) moves it with its contents.
// So a sub-menu first made on the way to an item at 50 sits at 50 until a heading puts it
// elsewhere.
MenuManager::Menu* MenuManager::SubMenu(Menu& parent, const std::string& element, double position, bool declared)
{
    const auto it = std::find_if(parent.nodes.begin(), parent.nodes.end(),
        [&](const Node& n) { return n.kind == Node::Kind::kSubmenu && n.element == element; });
    if (it != parent.nodes.end() && !declared)
        return it->menu.get();
    Node node;
    if (it != parent.nodes.end()) {
        // Its own entry moves the sub-menu to the declared position.
        node = std::move(*it);
        parent.nodes.erase(it);
    } else {
        node.kind = Node::Kind::kSubmenu;
        node.element = element;
        node.menu = std::make_unique<Menu>();
    }
    node.position = position;
    return parent.Insert(std::move(node)).menu.get();
}

// Walks the first `count` elements, which must be at least one, and creates what is not there yet.
// A first element other than the main menu's name is a fly-out menu; `position` serves only for
// sub-menus made on the way.
MenuManager::Menu* MenuManager::Resolve(const std::vector<std::string>& elements, std::size_t count, double position)
{
    Menu* menu = nullptr;
    if (elements[0] == kMainMenuName) {
        menu = main_.get();
    } else {
        std::unique_ptr<Menu>& flyout = flyouts_[elements[0]];
        if (!flyout)
            flyout = std::make_unique<Menu>();
        menu = flyout.get();
    }
    for (std::size_t i = 1; i < count; ++i)
        menu = SubMenu(*menu, elements[i], position, false);
    return menu;
}

// Sorts an entry by the end of its path: "Main:&File:-" is a separator in &File, "Main:&File:"
// declares &File itself, and "Main:&File" puts the entry's action into &File. An item's path names
// only its menu, since its text comes from the action.
void MenuManager::Place(const pmres::MenuDef& entry, const std::string& origin)
{
    const std::vector<std::string> elements = SplitMenuPath(entry.path);
    const std::size_t n = elements.size();
    const bool separator = n >= 2 && elements[n - 1] == "-";
    const bool heading = n >= 2 && elements[n - 1].empty();
    // Every element names a menu, but for the closing "-" or "" of a separator or heading.
    const std::size_t named = separator || heading ? n - 1 : n;
    // Checked before Resolve runs, so a rejected entry leaves no half-made menus behind.
    for (std::size_t i = 0; i < named; ++i)
        if (elements[i].empty()) {
            Report(origin + ": menu path '" + entry.path + "' has an empty element; the entry is left out");
            return;
        }
    if (separator) {
        Node node;
        node.kind = Node::Kind::kSeparator;
        node.position = entry.position;
        Resolve(elements, n - 1, entry.position)->Insert(std::move(node));
    } else if (heading) {
        // "Main:&File:" splits into three elements, so &File is declared within Main. A heading of
        // one name, such as "Tools:", has no parent to be placed in and only makes sure the menu
        // exists.
        if (n - 1 >= 2)
            SubMenu(*Resolve(elements, n - 2, entry.position), elements[n - 2], entry.position, true);
        else
            Resolve(elements, 1, entry.position);
    } else if (!actions_.Find(entry.action)) {
        Report(origin + ": menu path '" + entry.path + "' names action " + HexId(entry.action.Get()) +
               ", which no action list declares; the entry is left out");
    } else {
        Node node;
        node.kind = Node::Kind::kItem;
        node.action = entry.action;
        node.position = entry.position;
        Resolve(elements, n, entry.position)->Insert(std::move(node));
    }
}

std::string MenuManager::ShownElement(const std::string& element) const
{
    for (const HostMenuName& name : kHostMenuNames)
        if (name.element == element)
            return std::string(name.shown);
    return strings_.Shown(element);
}

std::string MenuManager::ShownName(const Node& node) const
{
    switch (node.kind) {
    case Node::Kind::kSeparator:
        return "-";
    case Node::Kind::kSubmenu:
        return ShownElement(node.element);
    case Node::Kind::kItem:
        break;
    }
    const pmres::ActionDef* def = actions_.Find(node.action);
    return def ? strings_.Shown(def->name) : std::string();
}

// Follows shown texts from the main menu; a `count` of 0 gives the main menu itself. Just the
// first element may name a fly-out instead, and a main sub-menu with the same text wins over it.
MenuManager::Menu* MenuManager::FindShown(const std::vector<std::string>& elements, std::size_t count)
{
    Menu* menu = main_.get();
    for (std::size_t i = 0; i < count; ++i) {
        const auto it = std::find_if(menu->nodes.begin(), menu->nodes.end(), [&](const Node& n) {
            return n.kind == Node::Kind::kSubmenu && SplitMnemonic(ShownName(n)).text == elements[i];
        });
        if (it != menu->nodes.end()) {
            menu = it->menu.get();
            continue;
        }
        if (i != 0)
            return nullptr;
        // A fly-out menu, by its internal name or the text of that key.
        const auto flyout = std::find_if(flyouts_.begin(), flyouts_.end(),
            [&](const auto& f) { return f.first == elements[0] || strings_.Shown(f.first) == elements[0]; });
        if (flyout == flyouts_.end())
            return nullptr;
        menu = flyout->second.get();
    }
    return menu;
}

std::vector<ShownMenuItem> MenuManager::Show(const Menu& menu)
{
    std::vector<ActionID> actions;
    for (const Node& node : menu.nodes)
        if (node.kind == Node::Kind::kItem)
            actions.push_back(node.action);
    // States are asked for in one call and hold items only, so `next` moves on for items alone;
    // separators and sub-menus must not consume a state.
    const std::vector<int16> states = actions_.States(actions);
    std::vector<ShownMenuItem> items;
    std::size_t next = 0;
    for (const Node& node : menu.nodes) {
        ShownMenuItem item;
        const MnemonicText name = SplitMnemonic(ShownName(node));
        item.name = name.text;
        item.mnemonic = name.mnemonic;
        item.separator = node.kind == Node::Kind::kSeparator;
        item.submenu = node.kind == Node::Kind::kSubmenu;
        item.enabled = item.submenu;
        if (node.kind == Node::Kind::kItem) {
            const int16 state = states[next++];
            item.action = node.action;
            item.enabled = (state & kEnabledAction) != 0;
            item.checked = (state & kSelectedAction) != 0;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// An empty path means the main menu. No value means the path leads to no menu, which differs from
// an empty list for a menu without entries.
std::optional<std::vector<ShownMenuItem>> MenuManager::Items(std::string_view shownPath)
{
    if (shownPath.empty())
        return Show(*main_);
    const std::vector<std::string> elements = SplitMenuPath(shownPath);
    const Menu* menu = FindShown(elements, elements.size());
    if (!menu)
        return std::nullopt;
    return Show(*menu);
}

// The last element names the entry and those before it the menu; a single element is looked up in
// the main menu. The first entry with the matching text decides, even if it is disabled and a
// later one has the same text.
MenuManager::Choice MenuManager::Choose(std::string_view shownPath)
{
    const std::vector<std::string> elements = SplitMenuPath(shownPath);
    const Menu* menu = FindShown(elements, elements.size() - 1);
    if (!menu)
        return Choice::kNoSuchItem;
    for (const ShownMenuItem& item : Show(*menu)) {
        if (item.separator || item.name != elements.back())
            continue;
        if (item.submenu)
            return Choice::kNotAnAction;
        if (!item.enabled)
            return Choice::kDisabled;
        return actions_.Invoke(item.action) ? Choice::kChosen : Choice::kFailed;
    }
    return Choice::kNoSuchItem;
}

std::vector<std::string> MenuManager::FlyoutMenus() const
{
    std::vector<std::string> names;
    for (const auto& [name, menu] : flyouts_)
        names.push_back(name);
    return names;
}

} // namespace pagehost
