#pragma once
// The running host: it makes and owns the object model, the plug-ins, the
// session and its workspace with its saved data, the command processor, the
// start-up and shut-down services, actions, menus, keyboard shortcuts,
// dialogs, panels, scripting and the host's settings, and hands each of them
// the others it works with. Front ends and the script engine drive a host
// through it; the parts never reach back. One Host at a time per process, on
// the main thread.

#include <sdk/IDs.h>
#include <sdk/IPlugIn.h>
#include <sdk/resources/Declarations.h>

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

class IApplication;
class IDataBase;
class ISession;
class IWorkspace;
class ScriptData;

namespace pagehost {

class ActionManager;
class Database;
class DialogManager;
class FrontEnd;
class HeadlessFrontEnd;
class MenuManager;
class ObjectModel;
class PanelRegistry;
class PluginLoader;
class PluginResources;
class ScriptingModel;
class ShortcutManager;
class StringTables;
class TaskScheduler;
struct ScriptCallResult;
struct ScriptMethod;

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

class Host final {
public:
    /**
     * Makes every part of the host and registers the host's own objects.
     * Throws std::logic_error when they cannot be registered (a fault of the
     * host itself, never of a plug-in or of saved data).
     */
    Host(HostOptions options, std::ostream& diagnostics);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /** Adds a linked plug-in; call before Start. */
    void AddLinkedPlugin(LinkedPlugin plugin);

    /**
     * Makes the session, loads the plug-ins, gathers their strings, actions
     * and menus, reads the host's settings (keyboard shortcuts), creates the
     * workspace, makes it persistent and reads its saved data, calls the
     * start-up services and reopens the panels open at the last shut-down.
     * False (reported) when the data folder cannot be made or another host
     * runs in this process. Throws std::logic_error when one of the host's own
     * bosses cannot be made.
     */
    bool Start();
    /**
     * Closes the dialogs, notes the open panels in the settings and closes
     * them, calls the shut-down services, releases the action
     * components, saves the data marked dirty, releases everything and
     * unloads the plug-ins. Idempotent.
     */
    void Shutdown();

    const HostOptions& Options() const;
    ObjectModel& Objects();
    PluginLoader& Plugins();
    /** The loaded plug-ins' resources, by plug-in. */
    const PluginResources& Resources() const;
    TaskScheduler& Scheduler();
    /** The session; null before Start and after Shutdown. */
    ISession* Session() const;
    /** The session workspace; null before Start and after Shutdown. */
    IWorkspace* Workspace() const;
    IApplication* Application() const;
    /** The session's database, whose persistent object is the workspace. */
    Database& Data();
    /** The database as plug-ins see it; null before Start and after Shutdown. */
    IDataBase* DataBase() const;
    /** The file of the session's saved data: "session.pmdata" in the data folder. */
    std::string SavedDataPath() const;
    /** Saves the data marked dirty now; false (reported) when it could not be written. */
    bool SaveData();

    const StringTables& Strings() const;
    ActionManager& Actions();
    MenuManager& Menus();
    ShortcutManager& Shortcuts();
    DialogManager& Dialogs();
    /** The panels built from the plug-ins' views, shown or hidden. */
    PanelRegistry& Panels();
    /** The file of the host's own settings: "settings.json" in the data folder. */
    std::string SettingsPath() const;
    /** The events scripts can call, built at Start from the plug-ins' scripting elements. */
    const ScriptingModel& Scripting() const;
    /** Calls `method` through its provider, on the application when it is an application event. */
    ScriptCallResult CallScriptEvent(const ScriptMethod& method, const std::map<ScriptID, ScriptData>& parameters);

    /** File > Quit: asks the front end to end the session (the headless one runs no further script). */
    void RequestQuit();
    bool QuitRequested() const;

    /** The front end that shows alerts; the headless one unless another was set. */
    FrontEnd& Front();
    /** Replaces the front end (null: back to the headless one). The host does not own it. */
    void SetFrontEnd(FrontEnd* frontEnd);
    HeadlessFrontEnd& Headless();

    /** Writes one line to the host's diagnostics. */
    void Report(const std::string& line);
    /** Writes one line when the host runs verbose. */
    void Trace(const std::string& line);

private:
    struct Parts;
    class Runtime;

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

    std::unique_ptr<Parts> parts_;
};

} // namespace pagehost
