// Keyboard shortcuts: key combinations, the editor's areas, bindings, key
// presses and the settings file across host runs.

#include "host/ProbeHost.h"

#include <pagehost/Shortcuts.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace {

using namespace pagehost;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(NormaliseKeys, GivesOneSpellingInModifierOrder)
{
    // The modifiers come out in a fixed order whatever the input's: " Alt + Ctrl + n " loses its
    // blanks and gives "Ctrl+Alt+N". Cmd counts as Ctrl and Option as Alt, while meta stays Meta.
    // A plus sign with nothing after it can be the key itself, as in "Ctrl++".
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl+alt+n", "Ctrl+Alt+N"},
        {" Alt + Ctrl + n ", "Ctrl+Alt+N"},
        {"shift+f5", "Shift+F5"},
        {"Cmd+Option+Escape", "Ctrl+Alt+Esc"},
        {"meta+shift+PgDown", "Shift+Meta+PageDown"},
        {"Ctrl++", "Ctrl++"},
        {"+", "+"},
        {"F12", "F12"},
        {"ctrl+\xC3\xBC", "Ctrl+\xC3\xBC"},
        {"Ctrl+,", "Ctrl+,"},
        // Media keys, as the desktop's key sequences spell them, and without their blanks.
        {"Media Play", "Media Play"},
        {"media pause", "Media Pause"},
        {"MediaStop", "Media Stop"},
        {"ctrl+Media Next", "Ctrl+Media Next"},
        {"Media Previous", "Media Previous"},
        {"volume  mute", "Volume Mute"},
        {"Shift+Volume Up", "Shift+Volume Up"},
        {"VOLUMEDOWN", "Volume Down"},
    };
    for (const auto& [keys, normal] : cases)
        EXPECT_EQ(NormaliseKeys(keys), normal) << keys;
}

TEST(NormaliseKeys, RefusesWhatIsNoCombination)
{
    // Each text is a part of the reason expected. "Ctrl+" ends in an empty name, whereas "Ctrl++"
    // above has a key. Modifiers are compared without regard to case, so "Ctrl+ctrl+N" counts as a
    // repeat.
    const std::pair<const char*, const char*> cases[] = {
        {"", "an empty name"},
        {"Ctrl+", "an empty name"},
        {"Ctrl+Alt", "no key"},
        {"A+B", "more than one key"},
        {"Ctrl+ctrl+N", "Ctrl twice"},
        {"Ctrl+F25", "unknown key 'F25'"},
        {"Ctrl+Foo", "unknown key 'Foo'"},
        {"F0", "unknown key"},
        {"Media Rewind", "unknown key 'Media Rewind'"},
        {"Media Play+Media Pause", "more than one key"},
    };
    for (const auto& [keys, fault] : cases) {
        // Fresh for each case, so that the reason of an earlier one cannot satisfy the check.
        std::string why;
        EXPECT_FALSE(NormaliseKeys(keys, &why)) << keys;
        EXPECT_THAT(why, HasSubstr(fault)) << keys;
    }
}

// Each test gets its own fixture and so its own empty folder. Hosts started one after another
// within a test share that folder, which is how settings pass from run to run.
class ShortcutTest : public testing::Test {
protected:
    /** A host on the test's data folder, which outlives it. */
    std::unique_ptr<ProbeHost> StartHost()
    {
        // The check below is an EXPECT because ASSERT returns without a value, which a function
        // with a result does not allow.
        auto probe = std::make_unique<ProbeHost>(1, data.Root().string());
        EXPECT_TRUE((*probe)->Start());
        return probe;
    }
    std::string SettingsFile() const { return data.Path("settings.json"); }

    TempDir data;
};

TEST_F(ShortcutTest, TheEditorListsTheShownActionsByArea)
{
    const auto probe = StartHost();
    // Areas are sorted by name, and so are the actions in each. "Never enabled" is listed although
    // it cannot run: being disabled does not hide an action.
    EXPECT_THAT((*probe)->Shortcuts().Areas(),
        ElementsAre(ShortcutArea{"Edit Menu", {"Keyboard Shortcuts..."}}, ShortcutArea{"File Menu", {"Quit", "Run Script..."}},
            ShortcutArea{"Probe Other", {"Other Probe"}},
            ShortcutArea{"Probe Tools", {"Level one", "Level two", "Never enabled", "Play Probe"}}));
}

TEST_F(ShortcutTest, ABoundKeyRunsItsActionWhileItIsEnabled)
{
    const auto probe = StartHost();
    ShortcutManager& shortcuts = (*probe)->Shortcuts();
    // Bind returns the normalised spelling, here with Ctrl moved before Alt. Press normalises too,
    // so the blanks in the press below make no difference.
    EXPECT_EQ(shortcuts.Bind("Probe Tools", "Play Probe", "alt+ctrl+p"), "Ctrl+Alt+P");
    EXPECT_EQ(shortcuts.Bind("Probe Tools", "Never enabled", "F5"), "F5");
    EXPECT_TRUE(shortcuts.Press("Ctrl + Alt + P"));
    EXPECT_THAT((*probe)->Headless().AlertTexts(), ElementsAre("Probe played"));
    EXPECT_FALSE(shortcuts.Press("F5")) << "disabled";
    EXPECT_FALSE(shortcuts.Press("Ctrl+Alt+Q")) << "unbound";
    // Still one: neither the disabled action nor the unbound keys ran anything.
    EXPECT_EQ(probe::Seen().actions.size(), 1u);

    // A combination runs one action: binding it again moves it.
    shortcuts.Bind("Probe Other", "Other Probe", "Ctrl+Alt+P");
    // Two bindings remain, not three: Ctrl+Alt+P left "Play Probe" for "Other Probe".
    EXPECT_THAT(shortcuts.Bindings(),
        ElementsAre(ShortcutBinding{"Ctrl+Alt+P", "Probe Other", "Other Probe", probe::kOtherAction},
            ShortcutBinding{"F5", "Probe Tools", "Never enabled", probe::kNeverEnabledAction}));
    // Unbind tells whether there was a binding to remove, so the same keys give true once and then
    // false.
    EXPECT_TRUE(shortcuts.Unbind("ctrl+alt+p"));
    EXPECT_FALSE(shortcuts.Unbind("Ctrl+Alt+P"));
    EXPECT_FALSE(shortcuts.Press("Ctrl+Alt+P"));
}

TEST_F(ShortcutTest, BindingNamesTheFault)
{
    const auto probe = StartHost();
    ShortcutManager& shortcuts = (*probe)->Shortcuts();
    // Area, action, keys and a part of the message. The second and third actions are absent from
    // the areas' lists, so they cannot be bound.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"Nowhere", "Play Probe", "F2", "no shortcut area 'Nowhere'"},
        {"Probe Tools", "Probe check", "F2", "no action 'Probe check' in the area 'Probe Tools'"},
        {"Probe Other", "Probe About...", "F2", "no action 'Probe About...'"},
        {"Probe Tools", "Play Probe", "Ctrl+", "not a key combination"},
    };
    for (const auto& [area, action, keys, fault] : cases) {
        try {
            shortcuts.Bind(area, action, keys);
            // Reached only if Bind did not throw. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << action << " bound";
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr(fault));
        }
    }
    // A refused Bind leaves nothing behind. Press also throws on malformed keys, where a valid but
    // unbound combination just gives false.
    EXPECT_TRUE(shortcuts.Bindings().empty());
    EXPECT_THROW(shortcuts.Press("Ctrl+"), std::invalid_argument);
}

TEST_F(ShortcutTest, BindingsComeBackInTheNextRun)
{
    // The host is a temporary and is gone at the end of this statement, so the next one can know
    // the binding only from the file.
    StartHost()->host->Shortcuts().Bind("Probe Tools", "Play Probe", "Ctrl+Shift+9");
    {
        // The block ends this host before the third starts, which then shows that the removal was
        // saved too.
        const auto probe = StartHost();
        EXPECT_THAT((*probe)->Shortcuts().Bindings(),
            ElementsAre(ShortcutBinding{"Ctrl+Shift+9", "Probe Tools", "Play Probe", probe::kPlayAction}));
        EXPECT_TRUE((*probe)->Shortcuts().Press("shift+ctrl+9"));
        EXPECT_TRUE((*probe)->Shortcuts().Unbind("Ctrl+Shift+9"));
    }
    EXPECT_TRUE(StartHost()->host->Shortcuts().Bindings().empty());
    EXPECT_EQ(data.Entries(), (std::vector<std::string>{"settings.json"})) << "no temporary file is left";
}

TEST_F(ShortcutTest, BindingsAnotherHostSavesMeanwhileSurviveThisHostsLaterChanges)
{
    const auto probe = StartHost();
    ShortcutManager& shortcuts = (*probe)->Shortcuts();
    auto keys = [&shortcuts] {
        std::vector<std::string> bound;
        for (const ShortcutBinding& binding : shortcuts.Bindings())
            bound.push_back(binding.keys);
        return bound;
    };
    // Plays the other host by overwriting the whole file. The stream closes within the statement,
    // so the text is complete before this host's next write.
    auto another = [this](const char* bindings) {
        std::ofstream(SettingsFile(), std::ios::trunc) << R"({"format": 1, "shortcuts": )" << bindings << "}";
    };
    shortcuts.Bind("Probe Tools", "Play Probe", "F2");
    another(R"([{"keys": "F2", "action": "0x7E601"}, {"keys": "F3", "action": "0x7E604"}])");
    // This host knew F2 and adds F4, while the file has gained F3. The merge by entry gives F2, F3
    // and F4.
    shortcuts.Bind("Probe Tools", "Level one", "F4");
    EXPECT_THAT(keys(), ElementsAre("F2", "F3", "F4")) << "the other host's binding came with the write";
    // The merged binding works at once, without a reload: F3 was never bound through this host.
    EXPECT_TRUE(shortcuts.Press("F3"));
    EXPECT_TRUE(shortcuts.Unbind("F2"));
    EXPECT_THAT(keys(), ElementsAre("F3", "F4"));
    // Drops F4, which this host still has in memory. Adding F5 must not bring it back: F4 was
    // there at the last write and is missing now, so it counts as removed, and F3 and F5 remain.
    another(R"([{"keys": "F3", "action": "0x7E604"}])");
    shortcuts.Bind("Probe Tools", "Level two", "F5");
    EXPECT_THAT(keys(), ElementsAre("F3", "F5")) << "what the other host removed stays removed";
    const auto saved = nlohmann::json::parse(std::ifstream(SettingsFile()));
    EXPECT_EQ(saved["shortcuts"], nlohmann::json::parse(R"([{"keys": "F3", "action": "0x7E604"},
                                                            {"keys": "F5", "action": "0x7E607"}])"));
}

TEST_F(ShortcutTest, BindingsOfActionsNotLoadedStayInTheFile)
{
    // No loaded action has this ID. The binding is neither listed nor run, yet the next save must
    // write it back.
    std::ofstream(SettingsFile()) << R"({"format": 1, "shortcuts": [{"keys": "Ctrl+1", "action": "0x12345"}]})";
    const auto probe = StartHost();
    EXPECT_TRUE((*probe)->Shortcuts().Bindings().empty());
    EXPECT_FALSE((*probe)->Shortcuts().Press("Ctrl+1"));
    (*probe)->Shortcuts().Bind("Probe Tools", "Play Probe", "Ctrl+2");
    const auto saved = nlohmann::json::parse(std::ifstream(SettingsFile()));
    EXPECT_EQ(saved.at("shortcuts"), nlohmann::json::parse(R"([{"keys": "Ctrl+1", "action": "0x12345"},
                                                                {"keys": "Ctrl+2", "action": "0x7E601"}])"));
}

TEST_F(ShortcutTest, AnUnusableSettingsFileIsMovedAsideAndTheDefaultsUsed)
{
    // The file's text and a part of the diagnostic. One faulty entry is enough to give up the
    // whole file. A panel's position needs both x and y as numbers: x alone fails, and so does a y
    // of "top".
    const std::pair<const char*, const char*> cases[] = {
        {"{\"format\": 1, \"shortcuts\": [", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"format": 2, "shortcuts": []})", "not of settings format 1"},
        {R"({"format": 1, "shortcuts": {"Ctrl+1": "0x7E601"}})", "not an array"},
        {R"({"format": 1, "shortcuts": [{"keys": "Ctrl+", "action": "0x7E601"}]})", "not a key combination"},
        {R"({"format": 1, "shortcuts": [{"keys": "Ctrl+1", "action": 7}]})", "not a hexadecimal ID"},
        {R"({"format": 1, "panels": [{"plugin": "0x7E600", "type": 501, "resource": 250, "localeIndex": true,
            "level": 0, "x": 10}]})",
         "not a pair of coordinates"},
        {R"({"format": 1, "panels": [{"plugin": "0x7E600", "type": 501, "resource": 250, "localeIndex": true,
            "level": 0, "x": 10, "y": "top"}]})",
         "not a pair of coordinates"},
    };
    for (const auto& [text, fault] : cases) {
        // A folder for each case instead of the fixture's, so that the file counts below start
        // from nothing.
        TempDir folder;
        std::ofstream(folder.Path("settings.json")) << text;
        ProbeHost probe(1, folder.Root().string());
        // Start succeeds in spite of the bad file, and the single diagnostic line is the only sign
        // of it.
        ASSERT_TRUE(probe->Start());
        EXPECT_TRUE(probe->Shortcuts().Bindings().empty()) << text;
        EXPECT_THAT(probe.DiagnosticLines(), ElementsAre(HasSubstr(fault))) << text;
        const std::vector<std::string> files = folder.Entries();
        // Stops the test here if the count is wrong, since files[0] on an empty vector is
        // undefined behaviour.
        ASSERT_EQ(files.size(), 1u) << text;
        EXPECT_THAT(files[0], testing::StartsWith("settings.json.bad-"));

        // Until now only the file moved aside exists; the first change writes a new one.
        probe->Shortcuts().Bind("Probe Tools", "Play Probe", "Ctrl+1");
        EXPECT_EQ(folder.Entries().size(), 2u) << "a fresh file beside the bad one";
    }
}

} // namespace
