#include <pagehost/Host.h>

#include "HexId.h"
#include "HostImplementationIDs.h"

#include <sdk/ICommand.h>
#include <sdk/IServiceProvider.h>
#include <sdk/PMString.h>
#include <sdk/IStartupShutdown.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace pagehost {
namespace {
Host* gCurrentHost = nullptr;

/** The settings' member with the panels open at the last shut-down. */
constexpr const char* kPanelsSection = "panels";

/** The ID written as "0x..." in `value`; none when it is not such a string. */
std::optional<uint32> ParseHexId(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
        text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
        return std::nullopt;
    return static_cast<uint32>(std::stoul(text.substr(2), nullptr, 16));
}

bool IsCount(const nlohmann::json& entry, const char* name, std::int64_t max)
{
    const auto it = entry.find(name);
    return it != entry.end() && it->is_number_integer() && *it >= 0 && *it <= max;
}

bool IsCoordinate(const nlohmann::json& value)
{
    return value.is_number_integer() && value >= -1'000'000 && value <= 1'000'000;
}

/** The fault of a "panels" section (null is none); empty when it is sound. */
std::string CheckPanelsSection(const nlohmann::json& section)
{
    if (section.is_null())
        return {};
    if (!section.is_array())
        return std::string(kPanelsSection) + " is not an array";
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
    return HexId(*plugin) + "/" + std::to_string(entry["type"].get<uint32>()) + "/" +
           std::to_string(entry["resource"].get<uint32>()) + (entry["localeIndex"].get<bool>() ? "/index" : "");
}

/** A binding's identity: its keys, normalised; none for an entry without keys. */
std::optional<std::string> ShortcutEntryKey(const nlohmann::json& entry)
{
    if (!entry.is_object() || !entry.contains("keys") || !entry["keys"].is_string())
        return std::nullopt;
    return NormaliseKeys(entry["keys"].get_ref<const std::string&>());
}
} // namespace

Host::Host(HostOptions options, std::ostream& diagnostics)
    : options_(std::move(options)),
      diagnostics_(diagnostics),
      objects_([this](const std::string& line) { Report(line); }),
      database_(objects_, [this](const std::string& line) { Report(line); }),
      plugins_(objects_, [this](const std::string& line) { Report(line); },
               [this](const std::string& line) { Trace(line); }),
      headless_(diagnostics),
      settings_([this](const std::string& line) { Report(line); }),
      actions_(objects_, [this](const std::string& line) { Report(line); }),
      menus_(actions_, strings_, [this](const std::string& line) { Report(line); }),
      shortcuts_(actions_, strings_, settings_),
      dialogs_(*this),
      panels_(*this),
      scripting_(objects_, [this](const std::string& line) { Report(line); })
{
}

Host::~Host() { Shutdown(); }

Host* Host::Current() { return gCurrentHost; }

void Host::Report(const std::string& line) { diagnostics_ << "pagehost: " << line << std::endl; }

void Host::Trace(const std::string& line)
{
    if (options_.verbose)
        Report(line);
}

void Host::AddLinkedPlugin(LinkedPlugin plugin) { linked_.push_back(std::move(plugin)); }

bool Host::Start()
{
    if (started_)
        return true;
    if (gCurrentHost) {
        Report("another host is already running in this process");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    if (ec || options_.dataDir.empty()) {
        Report("cannot use the data folder '" + options_.dataDir + "': " + (ec ? ec.message() : "no folder given"));
        return false;
    }
    gCurrentHost = this;
    HostRuntime::Install(this);
    started_ = true;

    RegisterHostObjects(objects_);
    session_.reset(static_cast<ISession*>(objects_.CreateBoss(kSessionBoss, IID_ISESSION)));
    application_.reset(static_cast<IApplication*>(objects_.CreateBoss(kApplicationBoss, IID_IAPPLICATION)));
    databaseBoss_.reset(static_cast<IDataBase*>(objects_.CreateBoss(kDataBaseBoss, IID_IDATABASE)));

    for (LinkedPlugin& linked : linked_)
        plugins_.LoadLinked(linked.name, linked.getPlugIn, std::move(linked.resources), session_.get());
    linked_.clear();
    if (!options_.pluginDir.empty())
        plugins_.LoadFolder(options_.pluginDir, session_.get());

    strings_.Build(plugins_.Plugins(), kHostProduct, options_.locale);
    BuildUserInterface();
    utils_.reset(objects_.CreateBoss(kUtilsBoss, IID_IPMUNKNOWN));
    workspace_.reset(static_cast<IWorkspace*>(objects_.CreateBoss(kSessionWorkspaceBoss, IID_IWORKSPACE)));
    database_.Load(database_.Add(workspace_.get()), SavedDataPath());
    StartServices();
    RestorePanels();
    for (const auto& p : plugins_.Plugins())
        p->plugin->ApplicationStateChanged(IPlugIn::kAppStarted);
    return true;
}

void Host::BuildUserInterface()
{
    quitRequested_ = false;
    actions_.AddHostAction(
        {kInvalidClass, kRunScriptActionID, "Run &Script...", "File Menu", 0, pmres::kCustomEnabling, {}, true},
        [this] { frontEnd_->ShowRunScript(); },
        [this] { return frontEnd_->CanRunScripts() ? kEnabledAction : int16(0); });
    actions_.AddHostAction({kInvalidClass, kQuitActionID, "&Quit", "File Menu", 0, pmres::kStandardEnabling, {}, true},
                           [this] { RequestQuit(); });
    actions_.AddHostAction(
        {kInvalidClass, kKeyboardShortcutsActionID, "&Keyboard Shortcuts...", "Edit Menu", 0,
         pmres::kStandardEnabling, {}, true},
        [this] { frontEnd_->ShowShortcutEditor(); });
    actions_.AddPluginActions(plugins_.Plugins());
    menus_.Build(plugins_.Plugins());
    AddPanelActions();
    settings_.MergeEntriesOf(kPanelsSection, &PanelEntryKey);
    settings_.MergeEntriesOf(ShortcutManager::kSection, &ShortcutEntryKey);
    // Any write may bring in the bindings another host of the data folder saved meanwhile.
    settings_.OnStored([this] { shortcuts_.Load(); });
    settings_.Load(SettingsPath(), [](const nlohmann::json& settings) {
        const auto it = settings.find(ShortcutManager::kSection);
        std::string fault = it == settings.end() ? std::string() : ShortcutManager::CheckSection(*it);
        if (const auto panels = settings.find(kPanelsSection); fault.empty() && panels != settings.end())
            fault = CheckPanelsSection(*panels);
        return fault;
    });
    shortcuts_.Load();
    scripting_.Build(plugins_.Plugins(), options_.locale, kHostProduct);
}

void Host::AddPanelActions()
{
    for (const auto& plugin : plugins_.Plugins())
        for (const pmres::PanelList* list : plugin->resources.All<pmres::PanelList>())
            for (const pmres::PanelListEntry& entry : list->panels) {
                std::vector<std::string> elements = SplitMenuPath(entry.menuName);
                const std::string name = elements.back();
                elements.pop_back();
                if (name.empty()) {
                    Report(plugin->file + ": panel menu name '" + entry.menuName + "' ends in an empty element; " +
                           "the panel has no Window menu item");
                    continue;
                }
                if (actions_.Find(entry.showHideAction)) {
                    Report(plugin->file + ": the panel action " + HexId(entry.showHideAction.Get()) +
                           " is declared by an action list as well; the panel has no Window menu item");
                    continue;
                }
                actions_.AddHostAction(
                    {kInvalidClass, entry.showHideAction, name, "Window Menu", 0, pmres::kStandardEnabling, {}, false},
                    [this, entry] { ShowOrHidePanel(entry); },
                    [this, entry] {
                        const HostPanel* panel = panels_.Find(
                            ResourceLocator(GetLocale(), entry.plugin, kPanelIndexType, entry.panelResource, kTrue));
                        return int16(kEnabledAction | (panel && panel->IsOpen() ? kSelectedAction : 0));
                    });
                std::string path = std::string(kMainMenuName) + ":&Window";
                for (const std::string& element : elements)
                    path += ":" + element;
                menus_.Place({entry.showHideAction, path, 1.0, false}, plugin->file);
            }
}

void Host::ShowOrHidePanel(const pmres::PanelListEntry& entry)
{
    const ResourceLocator locator(GetLocale(), entry.plugin, kPanelIndexType, entry.panelResource, kTrue);
    if (HostPanel* panel = panels_.Find(locator); panel && panel->IsOpen())
        panel->Close();
    else
        panels_.Show(locator);
}

void Host::RestorePanels()
{
    const nlohmann::json& section = settings_.Section(kPanelsSection);
    if (!section.is_array())
        return;
    for (const nlohmann::json& entry : section) {
        const PluginID plugin{*ParseHexId(entry["plugin"])};
        const auto& loaded = plugins_.Plugins();
        if (std::none_of(loaded.begin(), loaded.end(), [&](const auto& p) { return p->id == plugin; }))
            continue;
        const ResourceLocator locator(GetLocale(), plugin, RsrcType{entry["type"].get<uint32>()},
                                      RsrcID{entry["resource"].get<uint32>()},
                                      entry["localeIndex"].get<bool>() ? kTrue : kFalse);
        if (entry.contains("x"))
            panels_.PlaceWhenBuilt(locator, {entry["x"].get<int32>(), entry["y"].get<int32>()});
        if (HostPanel* panel = panels_.Show(locator); panel && entry["level"].get<int>() > 0)
            panel->SetLevel(int16(entry["level"].get<int>()));
    }
}

void Host::RememberPanels()
{
    const nlohmann::json& before = settings_.Section(kPanelsSection);
    nlohmann::json section = nlohmann::json::array();
    // The panels of plug-ins that are not loaded now stay noted.
    if (before.is_array())
        for (const nlohmann::json& entry : before) {
            const PluginID plugin{*ParseHexId(entry["plugin"])};
            const auto& loaded = plugins_.Plugins();
            if (std::none_of(loaded.begin(), loaded.end(), [&](const auto& p) { return p->id == plugin; }))
                section.push_back(entry);
        }
    for (const HostPanel* panel : panels_.Panels())
        if (panel->IsOpen()) {
            const ResourceLocator& locator = panel->Locator();
            nlohmann::json entry = {{"plugin", HexId(locator.GetPluginID().Get())},
                                    {"type", locator.GetType().Get()},
                                    {"resource", locator.GetRsrcID().Get()},
                                    {"localeIndex", locator.IsLocaleIndex() != kFalse},
                                    {"level", panel->Level()}};
            if (const std::optional<PanelPosition>& at = panel->Position()) {
                entry["x"] = at->x;
                entry["y"] = at->y;
            }
            section.push_back(std::move(entry));
        }
    if (section == before || (before.is_null() && section.empty()))
        return;
    settings_.Store(kPanelsSection, std::move(section));
}

std::string Host::SettingsPath() const
{
    return (std::filesystem::path(options_.dataDir) / "settings.json").string();
}

void Host::StartServices()
{
    std::vector<ClassID> classes = objects_.ClassesWithInterface(IID_ISTARTUPSHUTDOWN);
    for (ClassID cls : classes) {
        InterfacePtr<IPMUnknown> boss(objects_.CreateBoss(cls, IID_IPMUNKNOWN));
        if (InterfacePtr<IServiceProvider> provider(boss.get());
            provider && provider->GetServiceID() != ServiceID::kStartupShutdownService)
            continue;
        InterfacePtr<IStartupShutdown> service(boss.get());
        if (!service)
            continue;
        Trace("start-up service of class " + HexId(cls.Get()));
        service->Startup();
        services_.push_back(std::move(boss));
    }
}

void Host::StopServices()
{
    while (!services_.empty()) {
        InterfacePtr<IPMUnknown> boss = std::move(services_.back());
        services_.pop_back();
        if (InterfacePtr<IStartupShutdown> service(boss.get()); service) {
            Trace("shut-down service");
            service->Shutdown();
        }
    }
}

void Host::Shutdown()
{
    if (!started_)
        return;
    started_ = false;
    dialogs_.Clear();
    // Panels close (their observers detach) while the plug-ins still run.
    RememberPanels();
    panels_.Clear();
    for (const auto& p : plugins_.Plugins())
        p->plugin->ApplicationStateChanged(IPlugIn::kAppShuttingDown);
    StopServices();
    // Dialogs the shut-down services opened.
    dialogs_.Clear();
    shortcuts_.Clear();
    menus_.Clear();
    actions_.Clear();
    scripting_.Clear();
    panels_.Clear();
    utils_.reset();
    SaveData();
    database_.Clear();
    workspace_.reset();
    plugins_.UnloadAll();
    application_.reset();
    databaseBoss_.reset();
    session_.reset();
    if (const std::size_t alive = objects_.LiveBossCount(); alive != 0) {
        // Their code may still run: keep the libraries mapped.
        Report(std::to_string(alive) + " objects still alive at exit");
    } else {
        plugins_.CloseLibraries();
    }
    HostRuntime::Install(nullptr);
    gCurrentHost = nullptr;
}

ScriptCallResult Host::CallScriptEvent(const ScriptMethod& method, const std::map<ScriptID, ScriptData>& parameters)
{
    InterfacePtr<IScript> target;
    if (method.object == kApplicationObjectScriptElement && application_)
        target.reset(static_cast<IScript*>(application_->QueryInterface(IID_ISCRIPT)));
    return scripting_.Call(method, parameters, target.get());
}

bool Host::TranslateKey(const std::u16string& key, std::u16string& text) const
{
    return strings_.Translate(key, text);
}

int16 Host::ShowAlert(const AlertRequest& request)
{
    auto shown = [](const PMString* text) {
        PMString copy = text ? *text : kNullString;
        copy.Translate();
        return copy.GetUTF8String();
    };
    Alert alert;
    alert.kind = request.kind == AlertRequest::Kind::Error ? Alert::Kind::Error : Alert::Kind::Modal;
    alert.text = shown(request.text);
    for (const PMString* button : request.buttons)
        alert.buttons.push_back(shown(button));
    alert.defaultButton = request.defaultButton;
    alert.cancelButton = request.cancelButton;
    return frontEnd_->ShowAlert(alert);
}

IPMUnknown* Host::CreateObject(ClassID cls, PMIID iid) { return objects_.CreateBoss(cls, iid); }

PMLocaleId Host::GetLocale() const { return {kHostProduct, options_.locale}; }

IPMUnknown* Host::QueryUtils(PMIID iid) { return utils_ ? utils_->QueryInterface(iid) : nullptr; }

std::string Host::SavedDataPath() const
{
    return (std::filesystem::path(options_.dataDir) / "session.pmdata").string();
}

bool Host::SaveData()
{
    if (!database_.HasDirty())
        return true;
    const bool saved = database_.Save();
    if (saved)
        Trace("saved the session's data to '" + database_.Path() + "'");
    return saved;
}

UIDRef Host::GetUIDRef(const IPMUnknown* object) const
{
    const UID uid = database_.FindUID(object);
    return uid == kInvalidUID || !databaseBoss_ ? UIDRef() : UIDRef(databaseBoss_.get(), uid);
}

void Host::Dirty(const IPMUnknown* object, ImplementationID impl, bool16 dirty)
{
    if (!database_.SetDirty(object, impl, dirty != kFalse))
        Trace("implementation " + HexId(impl.Get()) + " marked dirty on an object that is not persistent");
}

ErrorCode Host::ProcessCommand(ICommand* command)
{
    if (!command)
        return kFailure;
    ++commandDepth_;
    const ErrorCode error = command->DoImmediate();
    --commandDepth_;
    Trace("command '" + command->GetName().GetUTF8String() + "' (undoability " +
          std::to_string(command->GetUndoability()) + "): " +
          (error == kSuccess ? std::string("done") : "error " + std::to_string(error)));
    if (commandDepth_ == 0)
        SaveData();
    return error;
}

} // namespace pagehost
