/*
 * Maps key combinations to actions and runs the action when its keys are pressed. NormaliseKeys
 * brings any accepted spelling of a combination into one form, which is the key of bindings_, so
 * every lookup passes through it. Bindings hold action IDs, while area and action names are worked
 * out from the action definitions when asked for. Load fills the map from the settings section,
 * and Bind and Unbind write it back through Save. Malformed keys make the public calls throw
 * std::invalid_argument.
 */
#include <pagehost/Shortcuts.h>

#include <pagehost/Menus.h>

#include "HexId.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace pagehost {
namespace {

using nlohmann::json;

// Pairs an accepted spelling, in small letters and without blanks, with the form used in
// normalised text.
struct Name {
    std::string_view spelling;
    std::string_view canonical;
};

/** Modifiers in their normal order, with other spellings. */
constexpr std::string_view kModifiers[] = {"Ctrl", "Alt", "Shift", "Meta"};
// Each canonical form here must also stand in kModifiers, since NormaliseKeys uses its position
// there as an index without checking that it was found.
constexpr Name kModifierNames[] = {
    {"ctrl", "Ctrl"},
    {"control", "Ctrl"},
    {"cmd", "Ctrl"},
    {"command", "Ctrl"},
    {"alt", "Alt"},
    {"option", "Alt"},
    {"shift", "Shift"},
    {"meta", "Meta"},
    {"win", "Meta"},
    {"super", "Meta"},
};
// Spellings are compared with text already lowered and stripped of blanks, so an entry with a
// capital or a blank would never match.
constexpr Name kKeyNames[] = {
    {"space", "Space"},
    {"tab", "Tab"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"esc", "Esc"},
    {"escape", "Esc"},
    {"backspace", "Backspace"},
    {"del", "Del"},
    {"delete", "Del"},
    {"ins", "Ins"},
    {"insert", "Ins"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pgup", "PageUp"},
    {"pagedown", "PageDown"},
    {"pgdown", "PageDown"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    // Media keys, spelt as the desktop's key sequences spell them.
    {"mediaplay", "Media Play"},
    {"mediapause", "Media Pause"},
    {"mediastop", "Media Stop"},
    {"medianext", "Media Next"},
    {"mediaprevious", "Media Previous"},
    {"volumemute", "Volume Mute"},
    {"volumeup", "Volume Up"},
    {"volumedown", "Volume Down"},
};

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the same characters, valid as long as the caller's text is.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

/** The normal spelling of a key; empty when `token` is none. */
std::string Key(std::string_view token)
{
    // A single printable character is a key by itself. One-byte characters are raised to capitals,
    // so "k" gives "K"; a longer one such as "é" is kept as typed. Blanks, control characters and
    // U+FFFD, the replacement character, are refused, and a character needing two UTF-16 units is
    // not taken here.
    const std::u16string units = Utf8ToUtf16(token);
    if (units.size() == 1 && units[0] > 0x20 && units[0] != 0x7F && units[0] != 0xFFFD)
        return token.size() == 1 ? std::string(1, char(std::toupper(static_cast<unsigned char>(token[0]))))
                                 : std::string(token);
    const std::string lower = Lower(token);
    // Names compare without their blanks: "Media Play", "mediaplay".
    std::string compact = lower;
    // Also lets a normal form such as "Media Play" be read back, which Load relies on for saved
    // bindings.
    std::erase_if(compact, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    for (const Name& name : kKeyNames)
        if (compact == name.spelling)
            return std::string(name.canonical);
    // Accepts F1 to F24. "f12" gives "F12"; "f25" fails the range, "f05" the leading zero, and
    // "f1x" the test that the number reaches the end. A lone "f" was taken above as a letter.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
        int n = 0;
        const auto [end, ec] = std::from_chars(lower.data() + 1, lower.data() + lower.size(), n);
        if (ec == std::errc() && end == lower.data() + lower.size() && n >= 1 && n <= 24 && lower[1] != '0')
            return "F" + std::to_string(n);
    }
    return {};
}

// Reads "0x" followed by at least one hexadecimal digit, so "0x1f" is 31. Trailing characters or a
// value beyond 32 bits give nothing. Save writes IDs with HexId, whose output has to stay readable
// here.
std::optional<ActionID> ParseActionID(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0)
        return std::nullopt;
    uint32 id = 0;
    const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), id, 16);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return ActionID{id};
}

} // namespace

// Splits the text at '+', sorts out modifiers and the one key, and joins them in a fixed order:
// "shift + control+s" becomes "Ctrl+Shift+S". On failure it returns nothing and, when fault is
// given, fills it with a message that quotes the input.
std::optional<std::string> NormaliseKeys(std::string_view keys, std::string* fault)
{
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (fault) {
            fault->assign(1, '\'');
            fault->append(keys);
            fault->append("' is not a key combination: ");
            fault->append(why);
        }
        return std::nullopt;
    };
    std::string_view rest = Trim(keys);
    std::string key;
    // The '+' key itself closes the text, alone or after a separating '+'.
    if (rest.ends_with('+')) {
        // For "Ctrl++" before is "Ctrl+", so the key is '+' and "Ctrl" remains to be split. For
        // "Ctrl+" before is "Ctrl", so nothing is taken and the split below finds an empty name.
        const std::string_view before = Trim(rest.substr(0, rest.size() - 1));
        if (before.empty() || before.ends_with('+')) {
            key = "+";
            rest = before.empty() ? before : before.substr(0, before.size() - 1);
        }
    }
    std::vector<std::string_view> tokens;
    // Skipped when the text was just "+". Empty text without a key does enter, yields one empty
    // token and fails on it.
    if (!rest.empty() || key.empty())
        for (;;) {
            const std::size_t plus = rest.find('+');
            tokens.push_back(Trim(rest.substr(0, plus)));
            if (plus == std::string_view::npos)
                break;
            rest.remove_prefix(plus + 1);
        }
    bool held[std::size(kModifiers)] = {};
    for (const std::string_view token : tokens) {
        if (token.empty())
            return fail("an empty name");
        const std::string lower = Lower(token);
        const auto modifier = std::find_if(
            std::begin(kModifierNames), std::end(kModifierNames), [&](const Name& n) { return n.spelling == lower; });
        if (modifier != std::end(kModifierNames)) {
            const auto index = std::size_t(
                std::find(std::begin(kModifiers), std::end(kModifiers), modifier->canonical) - std::begin(kModifiers));
            if (held[index])
                return fail(std::string(modifier->canonical) + " twice");
            held[index] = true;
            continue;
        }
        // Also catches a name beside a '+' key found above, as in "K++".
        if (!key.empty())
            return fail("more than one key");
        key = Key(token);
        if (key.empty())
            return fail("unknown key '" + std::string(token) + "'");
    }
    if (key.empty())
        return fail("no key");
    // Written in the order of kModifiers, whatever order was typed, so that equal combinations
    // give equal map keys.
    std::string out;
    for (std::size_t i = 0; i < std::size(kModifiers); ++i)
        if (held[i])
            out += std::string(kModifiers[i]) + "+";
    return out + key;
}

ShortcutManager::ShortcutManager(ActionManager& actions, const StringTables& strings, SettingsFile& settings) :
    actions_(actions),
    strings_(strings),
    settings_(settings)
{
}

// Returns the first fault found, or an empty string. A null section passes, since it means no
// shortcuts were ever stored.
std::string ShortcutManager::CheckSection(const json& section)
{
    if (section.is_null())
        return {};
    if (!section.is_array())
        return std::string(kSection) + " is not an array";
    for (const json& entry : section) {
        std::string fault;
        if (!entry.is_object() || !entry.contains("keys") || !entry["keys"].is_string() || !entry.contains("action"))
            return std::string("a shortcut is not an object with \"keys\" and \"action\"");
        if (!NormaliseKeys(entry["keys"].get_ref<const std::string&>(), &fault))
            return fault;
        if (!ParseActionID(entry["action"]))
            return "a shortcut's action is not a hexadecimal ID";
    }
    return {};
}

void ShortcutManager::Load()
{
    // Cleared first, so a refused or absent section leaves no bindings instead of the old ones.
    bindings_.clear();
    const json& section = settings_.Section(kSection);
    if (!CheckSection(section).empty() || section.is_null())
        return;
    // CheckSection has already parsed both members of each entry, so neither optional can be empty
    // here. When two entries normalise to the same keys, such as "ctrl+k" and "Control+K", the
    // later one wins.
    for (const json& entry : section)
        bindings_[*NormaliseKeys(entry["keys"].get_ref<const std::string&>())] = *ParseActionID(entry["action"]);
}

// Writes the whole map, including bindings whose action is not shown at present, so they are not
// lost. If writing fails, SettingsFile reports it and the bindings stay in effect in memory.
void ShortcutManager::Save()
{
    json section = json::array();
    for (const auto& [keys, action] : bindings_)
        section.push_back({{"keys", keys}, {"action", HexId(action.Get())}});
    settings_.Store(kSection, std::move(section));
}

std::string ShortcutManager::Normalised(std::string_view keys)
{
    std::string fault;
    std::optional<std::string> normal = NormaliseKeys(keys, &fault);
    if (!normal)
        throw std::invalid_argument(fault);
    return *normal;
}

// Null both for an unknown action and for one kept out of the shortcut editor; Press treats the
// two alike.
const pmres::ActionDef* ShortcutManager::Shown(ActionID id) const
{
    const pmres::ActionDef* def = actions_.Find(id);
    return def && def->shownInShortcutEditor ? def : nullptr;
}

std::string ShortcutManager::ShownName(const pmres::ActionDef& def) const
{
    return SplitMnemonic(strings_.Shown(def.name)).text;
}

// Areas come out sorted by the map and the actions within each by std::sort, both by byte value
// and not by the rules of a language.
std::vector<ShortcutArea> ShortcutManager::Areas() const
{
    std::map<std::string, std::vector<std::string>> areas;
    for (const pmres::ActionDef* def : actions_.All())
        if (def->shownInShortcutEditor)
            areas[ShownArea(*def)].push_back(ShownName(*def));
    std::vector<ShortcutArea> out;
    for (auto& [area, actions] : areas) {
        std::sort(actions.begin(), actions.end());
        out.push_back({area, std::move(actions)});
    }
    return out;
}

// Area and action are the names as shown, so they must match the current translation exactly. The
// first matching action gets the keys, replacing whatever they were bound to; other combinations
// of that action stay. Returns the normalised keys.
std::string ShortcutManager::Bind(std::string_view area, std::string_view action, std::string_view keys)
{
    // Done before the search, so malformed keys throw before anything is changed.
    const std::string normal = Normalised(keys);
    bool areaKnown = false;
    for (const pmres::ActionDef* def : actions_.All()) {
        if (!def->shownInShortcutEditor || ShownArea(*def) != area)
            continue;
        areaKnown = true;
        if (ShownName(*def) != action)
            continue;
        bindings_[normal] = def->action;
        Save();
        return normal;
    }
    // The flag tells a wrong action in a known area from a wrong area.
    throw std::invalid_argument(areaKnown
                                    ? "no action '" + std::string(action) + "' in the area '" + std::string(area) + "'"
                                    : "no shortcut area '" + std::string(area) + "'");
}

std::optional<ShortcutBinding> ShortcutManager::Holder(std::string_view keys) const
{
    const std::string normal = Normalised(keys);
    const auto it = bindings_.find(normal);
    if (it == bindings_.end())
        return std::nullopt;
    if (const pmres::ActionDef* def = Shown(it->second))
        return ShortcutBinding{normal, ShownArea(*def), ShownName(*def), it->second};
    // The keys are taken by an action that cannot be shown, so the area and name stay empty while
    // the ID still tells the caller they are in use.
    return ShortcutBinding{normal, {}, {}, it->second};
}

bool ShortcutManager::Unbind(std::string_view keys)
{
    // Nothing is written when the keys were not bound.
    if (bindings_.erase(Normalised(keys)) == 0)
        return false;
    Save();
    return true;
}

std::vector<ShortcutBinding> ShortcutManager::Bindings() const
{
    std::vector<ShortcutBinding> out;
    for (const auto& [keys, id] : bindings_)
        if (const pmres::ActionDef* def = Shown(id))
            out.push_back({keys, ShownArea(*def), ShownName(*def), id});
    return out;
}

// True when the action was invoked and reported success; unbound keys and actions that are not
// shown or not enabled give false.
bool ShortcutManager::Press(std::string_view keys)
{
    const auto it = bindings_.find(Normalised(keys));
    if (it == bindings_.end() || !Shown(it->second))
        return false;
    // Copied out of the map, so that the iterator is not needed once State and Invoke run.
    const ActionID action = it->second;
    if ((actions_.State(action) & kEnabledAction) == 0)
        return false;
    return actions_.Invoke(action);
}

} // namespace pagehost
