#pragma once
// Keyboard shortcuts: the product areas of the shortcut editor, the key
// combinations bound to actions, kept in the "shortcuts" section of the host's
// settings file, and key presses. Main thread only.

#include <pagehost/Actions.h>
#include <pagehost/SettingsFile.h>
#include <pagehost/StringTables.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagehost {

/**
 * The normal form of a key combination: modifiers in the order Ctrl, Alt,
 * Shift, Meta, then one key, joined by '+' ("ctrl + alt + n" gives
 * "Ctrl+Alt+N"). A key is a letter (upper case), another single character,
 * F1 to F24 or a named key (Space, Tab, Enter, Esc, Backspace, Del, Ins, Home,
 * End, PageUp, PageDown, Up, Down, Left, Right, and the media keys Media Play,
 * Media Pause, Media Stop, Media Next, Media Previous, Volume Mute, Volume Up,
 * Volume Down); names in any case, with or without their blanks. None, with
 * `fault` set, for anything else (no key, two keys, a modifier twice, an
 * unknown name).
 */
std::optional<std::string> NormaliseKeys(std::string_view keys, std::string* fault = nullptr);

/** One product area of the shortcut editor: its shown text and its actions' shown names, sorted. */
struct ShortcutArea {
    std::string area;
    std::vector<std::string> actions;
    bool operator==(const ShortcutArea&) const = default;
};

struct ShortcutBinding {
    /** Normalised. */
    std::string keys;
    std::string area;
    std::string action;
    ActionID id;
    bool operator==(const ShortcutBinding&) const = default;
};

class ShortcutManager {
public:
    ShortcutManager(ActionManager& actions, const StringTables& strings, SettingsFile& settings);

    /** The settings section's name: [{"keys": "Ctrl+Alt+N", "action": "0xA8234"}, ...]. */
    static constexpr const char* kSection = "shortcuts";
    /** The fault of a "shortcuts" section (null is none); empty when it is sound. */
    static std::string CheckSection(const nlohmann::json& section);

    /**
     * Takes the bindings of the settings' section. Bindings of actions that
     * are not declared now are kept (and saved) but neither listed nor run.
     */
    void Load();
    void Clear() { bindings_.clear(); }

    /** The areas (translated; plain texts as they stand) of the actions shown in the editor, sorted. */
    std::vector<ShortcutArea> Areas() const;
    /**
     * Binds `keys` to the action shown as `action` in `area` and saves the
     * settings; a combination bound before is moved. Answers the normalised
     * keys. Throws std::invalid_argument, naming the fault, for malformed keys
     * or an unknown area or action.
     */
    std::string Bind(std::string_view area, std::string_view action, std::string_view keys);
    /**
     * The binding that holds `keys` now, for the editor to say who loses them;
     * for an action that is not declared now its area and action are empty.
     * None when `keys` are free. Throws std::invalid_argument for malformed keys.
     */
    std::optional<ShortcutBinding> Holder(std::string_view keys) const;
    /** Forgets the binding of `keys` and saves; false when nothing was bound. Throws for malformed keys. */
    bool Unbind(std::string_view keys);
    /** The bindings of declared actions, by keys. */
    std::vector<ShortcutBinding> Bindings() const;
    /** Presses `keys`: runs the bound action when it is enabled. False when nothing ran. Throws for malformed keys. */
    bool Press(std::string_view keys);

private:
    /** The action shown in the editor, or null. */
    const pmres::ActionDef* Shown(ActionID id) const;
    std::string ShownArea(const pmres::ActionDef& def) const { return strings_.Shown(def.area); }
    std::string ShownName(const pmres::ActionDef& def) const;
    static std::string Normalised(std::string_view keys);
    void Save();

    ActionManager& actions_;
    const StringTables& strings_;
    SettingsFile& settings_;
    std::map<std::string, ActionID> bindings_;
};

} // namespace pagehost
