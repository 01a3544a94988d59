#pragma once
// The host's own objects: the bosses it makes at start, what their
// implementations work on, and their registration in the object model.

#include <sdk/IDataBase.h>
#include <sdk/ISession.h>
#include <sdk/InterfacePtr.h>

#include <functional>
#include <string>

namespace pagehost {

class ActiveFrontEnd;
class Database;
class DialogManager;
class ObjectModel;
class PanelRegistry;
class TaskScheduler;

/** The host's own bosses: made at start, let go at shut-down, null before and after. */
struct HostBosses {
    InterfacePtr<ISession> session;
    InterfacePtr<IApplication> application;
    /** The session's database as plug-ins see it. */
    InterfacePtr<IDataBase> database;
    InterfacePtr<IWorkspace> workspace;
    /** The utilities boss (kUtilsBoss). */
    InterfacePtr<IPMUnknown> utils;
};

/**
 * What the host's implementations answer from. Each implementation is handed
 * only the members it works on when it is constructed; every member outlives
 * every boss of the object model.
 */
struct HostObjectContext {
    /** The implementation registry (0x104) registers here. */
    ObjectModel& objects;
    /** Idle tasks and panel timers run on it. */
    TaskScheduler& scheduler;
    /** The session answers the workspace and application from here. */
    const HostBosses& bosses;
    /** The folder of the session's data (ISession::GetDataFolder). */
    const std::string& dataFolder;
    /** Behind IDataBase. */
    Database& data;
    /** Behind IDialogMgr and the dialogs' controllers. */
    DialogManager& dialogs;
    /** Behind IPanelUtils. */
    PanelRegistry& panels;
    /** Shows the widgets' redraws. */
    const ActiveFrontEnd& frontEnd;
    /** Writes a line when the host runs verbose. */
    const std::function<void(const std::string&)>& trace;
};

/**
 * Registers the host's implementations, bound to `context`, and declares the
 * host's classes. Throws std::logic_error when the object model refuses one
 * of them: the host cannot run without its own objects.
 */
void RegisterHostObjects(ObjectModel& objects, const HostObjectContext& context);

} // namespace pagehost
