/*
 * Assembles the host from its parts, runs it from Start to Shutdown and answers the calls that
 * plug-ins make through the SDK. Start installs Parts as the process's runtime, then makes the
 * core bosses, loads plug-ins and builds strings, menus, workspace, services and panels, each step
 * using the results of earlier ones. While the host runs, commands and dirty marks arrive through
 * the IHostRuntime overrides; a finished outermost command puts a save on the scheduler, which
 * calls back RunTask. Shutdown notes the open panels and saves the data before it unloads the
 * plug-ins. Panels and shortcuts are kept in one settings file, the session's data in another.
 */
#include <pagehost/Host.h>

#include "HexId.h"
#include "HostImplementationIDs.h"
#include "HostObjects.h"

#include <pagehost/Actions.h>
#include <pagehost/Database.h>
#include <pagehost/Dialogs.h>
#include <pagehost/FrontEnd.h>
#include <pagehost/Menus.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/Panels.h>
#include <pagehost/PluginLoader.h>
#include <pagehost/PluginResources.h>
#include <pagehost/ScriptingModel.h>
#include <pagehost/SettingsFile.h>
#include <pagehost/Shortcuts.h>
#include <pagehost/StringTables.h>
#include <pagehost/TaskScheduler.h>

#include <sdk/HostRuntime.h>
#include <sdk/ICommand.h>
#include <sdk/IIdleTask.h>
#include <sdk/IServiceProvider.h>
#include <sdk/PMString.h>
#include <sdk/IStartupShutdown.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace pagehost {
namespace {

/**
 * The shortest time between two saves of the session's data, in milliseconds
 * of the host's clock: changes made meanwhile go into one save.
 */
constexpr uint32 kSaveIntervalMs = 1000;

/** The settings' member with the panels open at the last shut-down. */
constexpr const char* kPanelsSection = "panels";

/** The ID written as "0x..." in `value`; none when it is not such a string. */
std::optional<uint32> ParseHexId(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // One to eight digits after the prefix, so stoul can neither throw nor exceed 32 bits: "0x1F"
    // gives 31, while "0x" and the eleven characters of "0x123456789" give none.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
        text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
        return std::nullopt;
    return static_cast<uint32>(std::stoul(text.substr(2), nullptr, 16));
}

bool IsCount(const nlohmann::json& entry, const char* name, std::int64_t max)
{
    // is_number_integer goes by how the JSON number is stored, so 3.0 fails although its value is
    // whole. A missing member fails too.
    const auto it = entry.find(name);
    return it != entry.end() && it->is_number_integer() && *it >= 0 && *it <= max;
}

bool IsCoordinate(const nlohmann::json& value)
{
    // Both ends are included; the range fits int32, which RestorePanels converts to.
    return value.is_number_integer() && value >= -1'000'000 && value <= 1'000'000;
}

/** The fault of a "panels" section (null is none); empty when it is sound. */
std::string CheckPanelsSection(const nlohmann::json& section)
{
    if (section.is_null())
        return {};
    if (!section.is_array())
        return std::string(kPanelsSection) + " is not an array";
    // One bad entry condemns the whole section, because RestorePanels and RememberPanels read the
    // entries without testing them again. Each `contains` has to come before its operator[], which
    // must not be used on a const object for a missing key. The limit of a level is the largest
    // int16, the type RestorePanels casts it to.
    for (const nlohmann::json& entry : section)
        if (!entry.is_object() || !entry.contains("plugin") || !ParseHexId(entry["plugin"]) ||
            !IsCount(entry, "type", 0xFFFFFFFF) || !IsCount(entry, "resource", 0xFFFFFFFF) ||
            !IsCount(entry, "level", 0x7FFF) || !entry.contains("localeIndex") || !entry["localeIndex"].is_boolean())
            return "a panel is not an object with \"plugin\", \"type\", \"resource\", \"localeIndex\" and "
                   "\"level\"";
        else if (entry.contains("x") != entry.contains("y") || (entry.contains("x") && !IsCoordinate(entry["x"])) ||
                 (entry.contains("y") && !IsCoordinate(entry["y"])))
            return "a panel's \"x\" and \"y\" are not a pair of coordinates";
    return {};
}

/** The type of the locale index records a panel list names. */
constexpr RsrcType kPanelIndexType{501};

/** A noted panel's identity: its plug-in and view resource; none for an entry that names none. */
std::optional<std::string> PanelEntryKey(const nlohmann::json& entry)
{
    if (!entry.is_object() || !entry.contains("plugin"))
        return std::nullopt;
    const std::optional<uint32> plugin = ParseHexId(entry["plugin"]);
    if (!plugin || !IsCount(entry, "type", 0xFFFFFFFF) || !IsCount(entry, "resource", 0xFFFFFFFF) ||
        !entry.contains("localeIndex") || !entry["localeIndex"].is_boolean())
        return std::nullopt;
    // Plug-in 0x1F00, type 501, resource 10 through a locale index gives "0x1F00/501/10/index".
    // HexId writes the ID anew, so "0x1f00" in the file yields the same key. Level and position
    // stay out of it: a panel that was moved is still the same panel.
    return HexId(*plugin) + "/" + std::to_string(entry["type"].get<uint32>()) + "/" +
           std::to_string(entry["resource"].get<uint32>()) + (entry["localeIndex"].get<bool>() ? "/index" : "");
}

/** True when plug-in `plugin` is loaded now. */
bool IsLoaded(const PluginLoader& plugins, PluginID plugin)
{
    const auto& loaded = plugins.Plugins();
    return std::any_of(loaded.begin(), loaded.end(), [&](const auto& each) { return each->id == plugin; });
}

/** A new boss of the host's class `cls` as `T`; throws when the host's own wiring cannot make it. */
template <class T>
InterfacePtr<T> HostBoss(ObjectModel& objects, ClassID cls, PMIID iid)
{
    // The cast checks nothing: `iid` has to be the ID of the very interface `T`.
    InterfacePtr<T> boss(static_cast<T*>(objects.CreateBoss(cls, iid)));
    if (!boss)
        throw std::logic_error("the host cannot make its own boss of class " + HexId(cls.Get()));
    return boss;
}

/** A binding's identity: its keys, normalised; none for an entry without keys. */
std::optional<std::string> ShortcutEntryKey(const nlohmann::json& entry)
{
    if (!entry.is_object() || !entry.contains("keys") || !entry["keys"].is_string())
        return std::nullopt;
    // Two spellings that NormaliseKeys brings to one form count as the same binding.
    return NormaliseKeys(entry["keys"].get_ref<const std::string&>());
}
} // namespace

/**
 * Every part of the host, made in the order they need each other, and the
 * SDK's seam into them (translation, object creation, alerts, saved data,
 * commands) while the host runs.
 */
struct Host::Parts final : private IHostRuntime, private IIdleTask {
    // The members are complete when the body runs, so the host's implementations can be bound to
    // references to them here.
    Parts(HostOptions hostOptions, std::ostream& diagnosticStream) :
        options(std::move(hostOptions)), diagnostics(diagnosticStream)
    {
        RegisterHostObjects(objects, {objects, scheduler, bosses, options.dataDir, database, dialogs, panels,
                                      frontEnd, trace});
    }
    // The object context, the two logging functions and the installed runtime all hold addresses
    // inside this object, which a copy would not take over.
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    void Report(const std::string& line) const { diagnostics << "pagehost: " << line << std::endl; }
    void Trace(const std::string& line) const
    {
        if (options.verbose)
            Report(line);
    }
    bool SaveData();
    /**
     * Has the marked data saved on the host's clock, off the path of whatever
     * marked it: at the next turn of the clock, but no sooner than
     * kSaveIntervalMs after the last idle save. Nothing when one is due already.
     */
    void SaveWhenIdle();
    /** Forgets the idle save that is due (shut-down saves by itself). */
    void CancelIdleSave();
    /** Makes this host the one the SDK reaches (null: none). */
    void InstallRuntime(bool installed) { HostRuntime::Install(installed ? this : nullptr); }
    // Panel locators are built from this in the menu callbacks, ShowOrHidePanel and RestorePanels
    // alike, so that they all name a panel in the same way.
    PMLocaleId GetLocale() const override { return {kHostProduct, options.locale}; }

    // The order of these members matters: each one that is handed another stands below it.
    // Destruction runs upwards, so services and bosses are let go before the object model and the
    // managers they work with.
    HostOptions options;
    std::ostream& diagnostics;
    const std::function<void(const std::string&)> report{[this](const std::string& line) { Report(line); }};
    // A member and not a temporary, since HostObjectContext refers to it.
    const std::function<void(const std::string&)> trace{[this](const std::string& line) { Trace(line); }};
    ObjectModel objects{report};
    Database database{objects, report};
    PluginLoader plugins{objects, report, trace};
    PluginResources resources{plugins};
    TaskScheduler scheduler;
    StringTables strings;
    HeadlessFrontEnd headless{diagnostics};
    ActiveFrontEnd frontEnd{headless};
    SettingsFile settings{report};
    ActionManager actions{objects, report};
    MenuManager menus{actions, strings, report};
    ShortcutManager shortcuts{actions, strings, settings};
    DialogManager dialogs{objects, resources, strings, frontEnd, report};
    PanelRegistry panels{objects, resources, strings, frontEnd, report};
    ScriptingModel scripting{objects, report};
    std::vector<LinkedPlugin> linked;
    HostBosses bosses;
    // In the order they were started; StopServices empties the list from the back.
    std::vector<InterfacePtr<IPMUnknown>> services;
    // True from the moment the runtime is installed until Shutdown begins, so it also covers a
    // start that broke off halfway.
    bool started = false;
    bool quitRequested = false;
    // The ProcessCommand calls now on the stack. A command that runs another from its DoImmediate
    // takes it through 1, 2, 1, 0, and a save is considered at 0 only.
    int commandDepth = 0;
    /** Whether the idle save is on the scheduler. */
    bool saveDue = false;
    /** When the last idle save ran, on the scheduler's clock; none before the first. */
    std::optional<std::uint64_t> lastIdleSave;

private:
    /** The idle save: writes what is marked; tries again a while later when that failed. */
    uint32 RunTask() override;
    bool TranslateKey(const std::u16string& key, std::u16string& text) const override
    {
        return strings.Translate(key, text);
    }
    IPMUnknown* CreateObject(ClassID cls, PMIID iid) override { return objects.CreateBoss(cls, iid); }
    int16 ShowAlert(const AlertRequest& alert) override;
    UIDRef GetUIDRef(const IPMUnknown* object) const override;
    void Dirty(const IPMUnknown* object, ImplementationID impl, bool16 dirty) override;
    /** Runs the command; once the outermost command is done, saves what is dirty. */
    ErrorCode ProcessCommand(ICommand* command) override;
    // Null while plug-ins load and the user interface is built, as Start makes the utilities boss
    // after both; null again once Shutdown has let it go.
    IPMUnknown* QueryUtils(PMIID iid) override { return bosses.utils ? bosses.utils->QueryInterface(iid) : nullptr; }
};

// Only makes and wires the parts. Linked plug-ins can be added between this and Start, which does
// the loading.
Host::Host(HostOptions options, std::ostream& diagnostics) :
    parts_(std::make_unique<Parts>(std::move(options), diagnostics))
{
}

Host::~Host() { Shutdown(); }

const HostOptions& Host::Options() const { return parts_->options; }
ObjectModel& Host::Objects() { return parts_->objects; }
PluginLoader& Host::Plugins() { return parts_->plugins; }
const PluginResources& Host::Resources() const { return parts_->resources; }
TaskScheduler& Host::Scheduler() { return parts_->scheduler; }
ISession* Host::Session() const { return parts_->bosses.session.get(); }
// Callers have to allow for null even in a running host, since Start goes on when the workspace
// cannot be made.
IWorkspace* Host::Workspace() const { return parts_->bosses.workspace.get(); }
IApplication* Host::Application() const { return parts_->bosses.application.get(); }
Database& Host::Data() { return parts_->database; }
IDataBase* Host::DataBase() const { return parts_->bosses.database.get(); }
const StringTables& Host::Strings() const { return parts_->strings; }
ActionManager& Host::Actions() { return parts_->actions; }
MenuManager& Host::Menus() { return parts_->menus; }
ShortcutManager& Host::Shortcuts() { return parts_->shortcuts; }
DialogManager& Host::Dialogs() { return parts_->dialogs; }
PanelRegistry& Host::Panels() { return parts_->panels; }
const ScriptingModel& Host::Scripting() const { return parts_->scripting; }
// Sets a flag and shuts nothing down, so a menu action can call it without the host being taken
// apart beneath it.
void Host::RequestQuit() { parts_->quitRequested = true; }
bool Host::QuitRequested() const { return parts_->quitRequested; }
FrontEnd& Host::Front() { return parts_->frontEnd.Get(); }
void Host::SetFrontEnd(FrontEnd* frontEnd) { parts_->frontEnd.Set(frontEnd); }
HeadlessFrontEnd& Host::Headless() { return parts_->headless; }

void Host::Report(const std::string& line) { parts_->Report(line); }

void Host::Trace(const std::string& line) { parts_->Trace(line); }

// Queued until Start, which loads the queue ahead of the plug-in folder and then empties it. A
// plug-in added to a running host is not loaded in that run.
void Host::AddLinkedPlugin(LinkedPlugin plugin) { parts_->linked.push_back(std::move(plugin)); }

bool Host::Start()
{
    Parts& p = *parts_;
    if (p.started)
        return true;
    // Tested before anything is made, so that a refusal leaves nothing to undo and the other
    // host's runtime in place.
    if (HostRuntime::Get()) {
        Report("another host is already running in this process");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(p.options.dataDir, ec);
    // `ec` decides and not the result of create_directories, which is false for a folder that
    // already exists. An empty name is refused separately: with it, "settings.json" and
    // "session.pmdata" would land in the working folder.
    if (ec || p.options.dataDir.empty()) {
        Report("cannot use the data folder '" + p.options.dataDir + "': " + (ec ? ec.message() : "no folder given"));
        return false;
    }
    // Comes before the first boss, as objects reach the host through the runtime. `started` is set
    // before HostBoss can throw, so that the destructor's Shutdown still clears up a start that
    // failed halfway.
    p.InstallRuntime(true);
    p.started = true;

    // The session has to exist before any plug-in loads, because both loading calls pass it on.
    p.bosses.session = HostBoss<ISession>(p.objects, kSessionBoss, IID_ISESSION);
    p.bosses.application = HostBoss<IApplication>(p.objects, kApplicationBoss, IID_IAPPLICATION);
    p.bosses.database = HostBoss<IDataBase>(p.objects, kDataBaseBoss, IID_IDATABASE);

    for (LinkedPlugin& linked : p.linked)
        p.plugins.LoadLinked(linked.name, linked.getPlugIn, std::move(linked.resources), Session());
    // The entries are spent: their resources were moved into the loader.
    p.linked.clear();
    if (!p.options.pluginDir.empty())
        p.plugins.LoadFolder(p.options.pluginDir, Session());

    // Reads the resources of the plug-ins just loaded, so it cannot move above the loading.
    p.strings.Build(p.plugins.Plugins(), kHostProduct, p.options.locale);
    BuildUserInterface();
    p.bosses.utils = HostBoss<IPMUnknown>(p.objects, kUtilsBoss, IID_IPMUNKNOWN);
    // The plug-ins' additions shape the workspace: a fault of theirs leaves the host
    // without one rather than stopping it.
    p.bosses.workspace.reset(
        static_cast<IWorkspace*>(p.objects.CreateBoss(kSessionWorkspaceBoss, IID_IWORKSPACE)));
    // The workspace joins the database and its saved data is loaded before any service starts or
    // panel opens, so both meet the state of the last session.
    p.database.Load(p.database.Add(Workspace()), SavedDataPath());
    StartServices();
    RestorePanels();
    // Sent last, when services are running and the noted panels are back.
    for (const auto& loaded : p.plugins.Plugins())
        loaded->plugin->ApplicationStateChanged(IPlugIn::kAppStarted);
    return true;
}

void Host::BuildUserInterface()
{
    Parts& p = *parts_;
    // Clears a quit request left from an earlier run of the same host, which would otherwise end
    // the new one.
    p.quitRequested = false;
    // Both callbacks ask Front() when they run, so a front end set after Start is the one that
    // counts; the item is disabled while that front end cannot run scripts.
    p.actions.AddHostAction(
        {kInvalidClass, kRunScriptActionID, "Run &Script...", "File Menu", 0, pmres::kCustomEnabling, {}, true},
        [this] { Front().ShowRunScript(); },
        [this] { return Front().CanRunScripts() ? kEnabledAction : int16(0); });
    p.actions.AddHostAction({kInvalidClass, kQuitActionID, "&Quit", "File Menu", 0, pmres::kStandardEnabling, {}, true},
                            [this] { RequestQuit(); });
    p.actions.AddHostAction(
        {kInvalidClass, kKeyboardShortcutsActionID, "&Keyboard Shortcuts...", "Edit Menu", 0,
         pmres::kStandardEnabling, {}, true},
        [this] { Front().ShowShortcutEditor(); });
    // Plug-in actions go in before the panels' so that AddPanelActions can detect a clash, and the
    // menus are built before it places items in them.
    p.actions.AddPluginActions(p.plugins.Plugins());
    p.menus.Build(p.plugins.Plugins());
    AddPanelActions();
    // Registered ahead of Load, together with the callback below, so that every later write of
    // either list can match entries by these keys.
    p.settings.MergeEntriesOf(kPanelsSection, &PanelEntryKey);
    p.settings.MergeEntriesOf(ShortcutManager::kSection, &ShortcutEntryKey);
    // Any write may bring in the bindings another host of the data folder saved meanwhile.
    p.settings.OnStored([&shortcuts = p.shortcuts] { shortcuts.Load(); });
    // The first fault found is the one returned: panels are checked only when the shortcuts are
    // sound. A section that is absent is no fault.
    p.settings.Load(SettingsPath(), [](const nlohmann::json& settings) {
        const auto it = settings.find(ShortcutManager::kSection);
        std::string fault = it == settings.end() ? std::string() : ShortcutManager::CheckSection(*it);
        if (const auto panels = settings.find(kPanelsSection); fault.empty() && panels != settings.end())
            fault = CheckPanelsSection(*panels);
        return fault;
    });
    // Needs the settings just read and comes after the last action is added, so bindings can refer
    // to panel actions as well.
    p.shortcuts.Load();
    p.scripting.Build(p.plugins.Plugins(), p.options.locale, kHostProduct);
}

void Host::AddPanelActions()
{
    Parts& p = *parts_;
    for (const auto& plugin : p.plugins.Plugins())
        for (const pmres::PanelList* list : plugin->resources.All<pmres::PanelList>())
            for (const pmres::PanelListEntry& entry : list->panels) {
                // The last element names the action and the others are submenus: "Tools:Colours"
                // becomes the action "Colours" placed under "&Window:Tools". SplitMenuPath has to
                // return at least one element, even for an empty name.
                std::vector<std::string> elements = SplitMenuPath(entry.menuName);
                const std::string name = elements.back();
                elements.pop_back();
                if (name.empty()) {
                    Report(plugin->file + ": panel menu name '" + entry.menuName + "' ends in an empty element; " +
                           "the panel has no Window menu item");
                    continue;
                }
                // The action that already has the ID keeps it; a second one would make the menu
                // item ambiguous.
                if (p.actions.Find(entry.showHideAction)) {
                    Report(plugin->file + ": the panel action " + HexId(entry.showHideAction.Get()) +
                           " is declared by an action list as well; the panel has no Window menu item");
                    continue;
                }
                // `entry` is captured by copy, because the callbacks run long after this loop,
                // when the item is chosen or its state is asked for.
                p.actions.AddHostAction(
                    {kInvalidClass, entry.showHideAction, name, "Window Menu", 0, pmres::kStandardEnabling, {}, false},
                    [this, entry] { ShowOrHidePanel(entry); },
                    [&p, entry] {
                        // This locator has to match the one in ShowOrHidePanel, or the tick would
                        // not follow the panel.
                        const HostPanel* panel = p.panels.Find(
                            ResourceLocator(p.GetLocale(), entry.plugin, kPanelIndexType, entry.panelResource, kTrue));
                        // The item stays enabled in every case; the selected bit joins only while
                        // the panel is open. A panel that was never shown is not found and so gets
                        // no tick.
                        return int16(kEnabledAction | (panel && panel->IsOpen() ? kSelectedAction : 0));
                    });
                std::string path = std::string(kMainMenuName) + ":&Window";
                for (const std::string& element : elements)
                    path += ":" + element;
                p.menus.Place({entry.showHideAction, path, 1.0, false}, plugin->file);
            }
}

void Host::ShowOrHidePanel(const pmres::PanelListEntry& entry)
{
    Parts& p = *parts_;
    const ResourceLocator locator(p.GetLocale(), entry.plugin, kPanelIndexType, entry.panelResource, kTrue);
    // Find gives null for a panel not built so far; Show is used for that case and for a closed
    // panel alike.
    if (HostPanel* panel = p.panels.Find(locator); panel && panel->IsOpen())
        panel->Close();
    else
        p.panels.Show(locator);
}

void Host::RestorePanels()
{
    Parts& p = *parts_;
    const nlohmann::json& section = p.settings.Section(kPanelsSection);
    if (!section.is_array())
        return;
    for (const nlohmann::json& entry : section) {
        // The dereference relies on CheckPanelsSection having refused any entry with a malformed
        // ID.
        const PluginID plugin{*ParseHexId(entry["plugin"])};
        // Passed over but not lost: RememberPanels carries these entries into the next list.
        if (!IsLoaded(p.plugins, plugin))
            continue;
        const ResourceLocator locator(p.GetLocale(), plugin, RsrcType{entry["type"].get<uint32>()},
                                      RsrcID{entry["resource"].get<uint32>()},
                                      entry["localeIndex"].get<bool>() ? kTrue : kFalse);
        // The position must be known before Show builds the panel. Testing "x" alone is enough,
        // since the check accepts the two only as a pair.
        if (entry.contains("x"))
            p.panels.PlaceWhenBuilt(locator, {entry["x"].get<int32>(), entry["y"].get<int32>()});
        // Show may yield no panel, and a noted level of 0 leaves the panel as it was built.
        if (HostPanel* panel = p.panels.Show(locator); panel && entry["level"].get<int>() > 0)
            panel->SetLevel(int16(entry["level"].get<int>()));
    }
}

void Host::RememberPanels()
{
    Parts& p = *parts_;
    const nlohmann::json& before = p.settings.Section(kPanelsSection);
    nlohmann::json section = nlohmann::json::array();
    // The panels of plug-ins that are not loaded now stay noted.
    if (before.is_array())
        for (const nlohmann::json& entry : before)
            if (!IsLoaded(p.plugins, PluginID{*ParseHexId(entry["plugin"])}))
                section.push_back(entry);
    // A closed panel is left out, which is what keeps it closed at the next start.
    for (const HostPanel* panel : p.panels.Panels())
        if (panel->IsOpen()) {
            const ResourceLocator& locator = panel->Locator();
            // These are the members CheckPanelsSection demands. The comparison with kFalse makes
            // "localeIndex" a JSON boolean; a bare bool16 would be written as a number and refused
            // at the next load.
            nlohmann::json entry = {{"plugin", HexId(locator.GetPluginID().Get())},
                                    {"type", locator.GetType().Get()},
                                    {"resource", locator.GetRsrcID().Get()},
                                    {"localeIndex", locator.IsLocaleIndex() != kFalse},
                                    {"level", panel->Level()}};
            // A panel without a position gets neither member, which keeps the rule that they come
            // in pairs.
            if (const std::optional<PanelPosition>& at = panel->Position()) {
                entry["x"] = at->x;
                entry["y"] = at->y;
            }
            section.push_back(std::move(entry));
        }
    // Avoids a needless write. Arrays compare in order, so the same panels in another order are
    // stored again, while a section that never existed equals an empty list.
    if (section == before || (before.is_null() && section.empty()))
        return;
    p.settings.Store(kPanelsSection, std::move(section));
}

std::string Host::SettingsPath() const
{
    return (std::filesystem::path(parts_->options.dataDir) / "settings.json").string();
}

void Host::StartServices()
{
    Parts& p = *parts_;
    std::vector<ClassID> classes = p.objects.ClassesWithInterface(IID_ISTARTUPSHUTDOWN);
    for (ClassID cls : classes) {
        InterfacePtr<IPMUnknown> boss(p.objects.CreateBoss(cls, IID_IPMUNKNOWN));
        // Skips a class only when it declares a different service; one without IServiceProvider
        // goes on to the next test.
        if (InterfacePtr<IServiceProvider> provider(boss.get());
            provider && provider->GetServiceID() != ServiceID::kStartupShutdownService)
            continue;
        InterfacePtr<IStartupShutdown> service(boss.get());
        if (!service)
            continue;
        Trace("start-up service of class " + HexId(cls.Get()));
        service->Startup();
        // Kept only after Startup has returned, so StopServices calls just the services that were
        // started, and calls them on the same object.
        p.services.push_back(std::move(boss));
    }
}

void Host::StopServices()
{
    std::vector<InterfacePtr<IPMUnknown>>& services = parts_->services;
    // Last started, first stopped. Each boss leaves the list before its Shutdown is called and is
    // let go at the end of its turn.
    while (!services.empty()) {
        InterfacePtr<IPMUnknown> boss = std::move(services.back());
        services.pop_back();
        if (InterfacePtr<IStartupShutdown> service(boss.get()); service) {
            Trace("shut-down service");
            service->Shutdown();
        }
    }
}

void Host::Shutdown()
{
    Parts& p = *parts_;
    if (!p.started)
        return;
    // Cleared first, so that a second call, from code run below or from the destructor, returns at
    // once.
    p.started = false;
    p.dialogs.Clear();
    // Panels close (their observers detach) while the plug-ins still run.
    RememberPanels();
    // Has to follow RememberPanels, which would find no open panel in a cleared registry.
    p.panels.Clear();
    for (const auto& loaded : p.plugins.Plugins())
        loaded->plugin->ApplicationStateChanged(IPlugIn::kAppShuttingDown);
    StopServices();
    // Dialogs the shut-down services opened.
    p.dialogs.Clear();
    // Shortcuts and menus refer to the actions and therefore go before them.
    p.shortcuts.Clear();
    p.menus.Clear();
    p.actions.Clear();
    p.scripting.Clear();
    // Closes panels that the plug-ins or their services opened after the first clearing.
    p.panels.Clear();
    p.bosses.utils.reset();
    // Runs when the services have made their last changes and the workspace still exists to be
    // written. A failure here does not stop the shut-down.
    SaveData();
    p.CancelIdleSave();
    p.database.Clear();
    p.bosses.workspace.reset();
    // The workspace, which plug-ins add to, is let go before this; the session, application and
    // database bosses stay until the plug-ins are unloaded.
    p.plugins.UnloadAll();
    p.bosses.application.reset();
    p.bosses.database.reset();
    p.bosses.session.reset();
    if (const std::size_t alive = p.objects.LiveBossCount(); alive != 0) {
        // Their code may still run: keep the libraries mapped.
        Report(std::to_string(alive) + " objects still alive at exit");
    } else {
        p.plugins.CloseLibraries();
    }
    // Comes last because objects let go above may still call the host on their way out.
    p.InstallRuntime(false);
}

ScriptCallResult Host::CallScriptEvent(const ScriptMethod& method, const std::map<ScriptID, ScriptData>& parameters)
{
    InterfacePtr<IScript> target;
    // Only methods of the application object get a target; for any other object Call is handed
    // null.
    if (IApplication* application = Application(); method.object == kApplicationObjectScriptElement && application)
        target.reset(static_cast<IScript*>(application->QueryInterface(IID_ISCRIPT)));
    return parts_->scripting.Call(method, parameters, target.get());
}

std::string Host::SavedDataPath() const
{
    return (std::filesystem::path(parts_->options.dataDir) / "session.pmdata").string();
}

bool Host::SaveData() { return parts_->SaveData(); }

bool Host::Parts::SaveData()
{
    // Having nothing to save counts as success.
    if (!database.HasDirty())
        return true;
    const bool saved = database.Save();
    if (saved)
        Trace("saved the session's data to '" + database.Path() + "'");
    return saved;
}

void Host::Parts::SaveWhenIdle()
{
    if (saveDue || !database.HasDirty())
        return;
    // With the last idle save at 5000, a command ending at 5300 waits 700 ms and one ending at
    // 7000 waits 0, as does the first of all. While the clock does not run backwards the wait is
    // at most kSaveIntervalMs, so the cast loses nothing.
    const std::uint64_t now = scheduler.Now();
    const std::uint64_t earliest = lastIdleSave ? *lastIdleSave + kSaveIntervalMs : now;
    saveDue = true;
    scheduler.Add(this, earliest > now ? uint32(earliest - now) : 0);
}

void Host::Parts::CancelIdleSave()
{
    if (!saveDue)
        return;
    // Without the removal, a later turn of the clock would call RunTask on a database already
    // cleared.
    saveDue = false;
    scheduler.Remove(this);
}

uint32 Host::Parts::RunTask()
{
    // `saveDue` has to mirror whether the task stays on the scheduler: false along with kStop,
    // true along with a new interval. Otherwise SaveWhenIdle would add the task twice or not at
    // all.
    saveDue = false;
    // Noted whether or not the save succeeds, so a failing disk is tried once per interval and not
    // at each command.
    lastIdleSave = scheduler.Now();
    if (SaveData() || !database.HasDirty())
        return kStop;
    // Reported by the save; the marks stay for the next attempt.
    saveDue = true;
    return kSaveIntervalMs;
}

int16 Host::Parts::ShowAlert(const AlertRequest& request)
{
    // Translates a copy, since the caller's string is const. A null text becomes an empty one, so
    // a null button keeps its place and the default and cancel numbers still point to the right
    // buttons.
    auto shown = [](const PMString* text) {
        PMString copy = text ? *text : kNullString;
        copy.Translate();
        return copy.GetUTF8String();
    };
    Alert alert;
    // Every kind other than Error is shown as Modal.
    alert.kind = request.kind == AlertRequest::Kind::Error ? Alert::Kind::Error : Alert::Kind::Modal;
    alert.text = shown(request.text);
    for (const PMString* button : request.buttons)
        alert.buttons.push_back(shown(button));
    alert.defaultButton = request.defaultButton;
    alert.cancelButton = request.cancelButton;
    return frontEnd.Get().ShowAlert(alert);
}

UIDRef Host::Parts::GetUIDRef(const IPMUnknown* object) const
{
    const UID uid = database.FindUID(object);
    // An object without a UID, or a call while no database boss exists, gets a default UIDRef.
    return uid == kInvalidUID || !bosses.database ? UIDRef() : UIDRef(bosses.database.get(), uid);
}

void Host::Parts::Dirty(const IPMUnknown* object, ImplementationID impl, bool16 dirty)
{
    // Marks only. A change made outside a command schedules no save itself; it is written by an
    // idle save already due, the next outermost command's save, SaveData or Shutdown.
    if (!database.SetDirty(object, impl, dirty != kFalse))
        Trace("implementation " + HexId(impl.Get()) + " marked dirty on an object that is not persistent");
}

ErrorCode Host::Parts::ProcessCommand(ICommand* command)
{
    if (!command)
        return kFailure;
    // The save below does not depend on `error`: a command that fails may have marked data before
    // it did.
    ++commandDepth;
    const ErrorCode error = command->DoImmediate();
    --commandDepth;
    Trace("command '" + command->GetName().GetUTF8String() + "' (undoability " +
          std::to_string(command->GetUndoability()) + "): " +
          (error == kSuccess ? std::string("done") : "error " + std::to_string(error)));
    // Written when the host is idle: the person's click does not wait for the disk.
    if (commandDepth == 0)
        SaveWhenIdle();
    return error;
}

} // namespace pagehost
