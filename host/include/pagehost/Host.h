#pragma once
// The running host: object model, plug-ins, session and its workspace with
// its saved data, the command processor, the start-up and shut-down
// services, actions, menus, keyboard shortcuts, dialogs and the host's
// settings. One Host at a time per process, on the main thread.

#include <pagehost/Actions.h>
#include <pagehost/Database.h>
#include <pagehost/Dialogs.h>
#include <pagehost/FrontEnd.h>
#include <pagehost/Menus.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/Panels.h>
#include <pagehost/PluginLoader.h>
#include <pagehost/ScriptingModel.h>
#include <pagehost/SettingsFile.h>
#include <pagehost/Shortcuts.h>
#include <pagehost/StringTables.h>
#include <pagehost/TaskScheduler.h>
#include <sdk/HostRuntime.h>
#include <sdk/IDataBase.h>
#include <sdk/InterfacePtr.h>
#include <sdk/ISession.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pagehost {

struct HostOptions {
    /** Folder of the plug-in libraries; empty for none. */
    std::string pluginDir;
    /** Folder of the host's and the plug-ins' data. */
    std::string dataDir;
    bool headless = true;
    /** Report each step of start-up and shut-down. */
    bool verbose = false;
    /** The language code (1 to 13) whose string tables translate the keys. */
    uint32 locale = 1;
};

/** A plug-in whose code is linked into the process (tests). */
struct LinkedPlugin {
    std::string name;
    GetPlugInFn getPlugIn = nullptr;
    pmres::ResourceSet resources;
};

class Host final : private IHostRuntime {
public:
    Host(HostOptions options, std::ostream& diagnostics);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /** The host that is running, or null. */
    static Host* Current();

    /** Adds a linked plug-in; call before Start. */
    void AddLinkedPlugin(LinkedPlugin plugin);

    /**
     * Builds the object model and the session, loads the plug-ins, gathers
     * their strings, actions and menus, reads the host's settings (keyboard
     * shortcuts), creates the workspace, makes it persistent and reads its
     * saved data, calls the start-up services and reopens the panels open
     * at the last shut-down. False when the data folder
     * cannot be made.
     */
    bool Start();
    /**
     * Closes the dialogs, notes the open panels in the settings and closes
     * them, calls the shut-down services, releases the action
     * components, saves the data marked dirty, releases everything and
     * unloads the plug-ins. Idempotent.
     */
    void Shutdown();

    const HostOptions& Options() const { return options_; }
    ObjectModel& Objects() { return objects_; }
    PluginLoader& Plugins() { return plugins_; }
    TaskScheduler& Scheduler() { return scheduler_; }
    ISession* Session() const { return session_.get(); }
    /** The session workspace; null before Start and after Shutdown. */
    IWorkspace* Workspace() const { return workspace_.get(); }
    IApplication* Application() const { return application_.get(); }
    /** The session's database, whose persistent object is the workspace. */
    Database& Data() { return database_; }
    /** The database as plug-ins see it; null before Start and after Shutdown. */
    IDataBase* DataBase() const { return databaseBoss_.get(); }
    /** The file of the session's saved data: "session.pmdata" in the data folder. */
    std::string SavedDataPath() const;
    /** Saves the data marked dirty now; false (reported) when it could not be written. */
    bool SaveData();

    const StringTables& Strings() const { return strings_; }
    ActionManager& Actions() { return actions_; }
    MenuManager& Menus() { return menus_; }
    ShortcutManager& Shortcuts() { return shortcuts_; }
    DialogManager& Dialogs() { return dialogs_; }
    /** The panels built from the plug-ins' views, shown or hidden. */
    PanelRegistry& Panels() { return panels_; }
    /** The file of the host's own settings: "settings.json" in the data folder. */
    std::string SettingsPath() const;
    /** The events scripts can call, built at Start from the plug-ins' scripting elements. */
    const ScriptingModel& Scripting() const { return scripting_; }
    /** Calls `method` through its provider, on the application when it is an application event. */
    ScriptCallResult CallScriptEvent(const ScriptMethod& method, const std::map<ScriptID, ScriptData>& parameters);

    /** File > Quit: asks the front end to end the session (the headless one runs no further script). */
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    /** The front end that shows alerts; the headless one unless another was set. */
    FrontEnd& Front() { return *frontEnd_; }
    /** Replaces the front end (null: back to the headless one). The host does not own it. */
    void SetFrontEnd(FrontEnd* frontEnd) { frontEnd_ = frontEnd ? frontEnd : &headless_; }
    HeadlessFrontEnd& Headless() { return headless_; }

    /** Writes one line to the host's diagnostics. */
    void Report(const std::string& line);
    /** Writes one line when the host runs verbose. */
    void Trace(const std::string& line);

private:
    bool TranslateKey(const std::u16string& key, std::u16string& text) const override;
    IPMUnknown* CreateObject(ClassID cls, PMIID iid) override;
    int16 ShowAlert(const AlertRequest& alert) override;
    UIDRef GetUIDRef(const IPMUnknown* object) const override;
    void Dirty(const IPMUnknown* object, ImplementationID impl, bool16 dirty) override;
    /** Runs the command; once the outermost command is done, saves what is dirty. */
    ErrorCode ProcessCommand(ICommand* command) override;
    PMLocaleId GetLocale() const override;
    IPMUnknown* QueryUtils(PMIID iid) override;

    void StartServices();
    void StopServices();
    /** The host's own actions, then the plug-ins' actions and menus, then the saved shortcuts. */
    void BuildUserInterface();
    /**
     * The Window menu's panel items: for each entry of the plug-ins' panel
     * lists, its show/hide action (checked while the panel is open), carried
     * out by the host, placed under "&Window" along the entry's menu name.
     */
    void AddPanelActions();
    /** Shows or hides the panel of a panel-list entry. */
    void ShowOrHidePanel(const pmres::PanelListEntry& entry);
    /** Reopens the panels the settings note as open, at their levels. */
    void RestorePanels();
    /** Notes the open panels and their levels in the settings. */
    void RememberPanels();

    HostOptions options_;
    std::ostream& diagnostics_;
    ObjectModel objects_;
    Database database_;
    PluginLoader plugins_;
    TaskScheduler scheduler_;
    StringTables strings_;
    HeadlessFrontEnd headless_;
    FrontEnd* frontEnd_ = &headless_;
    SettingsFile settings_;
    ActionManager actions_;
    MenuManager menus_;
    ShortcutManager shortcuts_;
    DialogManager dialogs_;
    PanelRegistry panels_;
    ScriptingModel scripting_;
    std::vector<LinkedPlugin> linked_;
    InterfacePtr<ISession> session_;
    InterfacePtr<IApplication> application_;
    InterfacePtr<IWorkspace> workspace_;
    InterfacePtr<IDataBase> databaseBoss_;
    /** The utilities boss (kUtilsBoss). */
    InterfacePtr<IPMUnknown> utils_;
    std::vector<InterfacePtr<IPMUnknown>> services_;
    bool started_ = false;
    bool quitRequested_ = false;
    int commandDepth_ = 0;
};

} // namespace pagehost
