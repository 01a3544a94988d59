// The implementations of the host's session, workspace, application, dialogs
// and utilities; the registration of the widget model's (pagehost/Widgets.h).

#include "HexId.h"
#include "HostImplementationIDs.h"
#include "HostObjects.h"
#include "SubjectImpl.h"

#include <pagehost/Database.h>
#include <pagehost/Dialogs.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/Panels.h>
#include <pagehost/TaskScheduler.h>
#include <pagehost/Widgets.h>
#include <sdk/CPMUnknown.h>
#include <sdk/IDialogMgr.h>
#include <sdk/IIdleTask.h>
#include <sdk/IPanelUtils.h>
#include <sdk/IScript.h>
#include <sdk/IServiceProvider.h>
#include <sdk/ImplementationFunctions.h>
#include <sdk/WidgetMessages.h>

#include <new>
#include <stdexcept>

namespace pagehost {
namespace {

/** The session: the host's workspace and application while they exist, and its data folder. */
class SessionImpl final : public CPMUnknown<ISession> {
public:
    SessionImpl(IPMUnknown* boss, const HostBosses& bosses, const std::string& dataFolder) :
        CPMUnknown<ISession>(boss), bosses_(bosses), dataFolder_(dataFolder)
    {
    }

    // The caller gets a reference of its own and has to release it. The result is null while the
    // host has no workspace, so callers must check it.
    IWorkspace* QueryWorkspace() const override { return Hold(bosses_.workspace.get()); }
    IApplication* QueryApplication() const override { return Hold(bosses_.application.get()); }
    IDFile GetDataFolder() const override { return IDFile(dataFolder_); }

private:
    // The bosses' pointers are only borrowed through get(), so a reference is added before one
    // leaves the session. Without it, the caller's release would take away the reference that the
    // host itself holds.
    template <class T>
    static T* Hold(T* p)
    {
        if (p)
            p->AddRef();
        return p;
    }

    // Both members refer to the host's own objects and are not copies. The session therefore sees
    // a workspace or application that is set or cleared after it was made, and both objects must
    // outlive it.
    const HostBosses& bosses_;
    const std::string& dataFolder_;
};

/** The plug-ins' factories go into the host's object model. */
class ImplementationRegistryImpl final : public CPMUnknown<IImplementationRegistry> {
public:
    ImplementationRegistryImpl(IPMUnknown* boss, ObjectModel& objects) :
        CPMUnknown<IImplementationRegistry>(boss), objects_(objects)
    {
    }

    // Packs the plug-in's functions into the same kind of record that Register() below fills for
    // the host. The difference is the owner, which is the plug-in's number here and kHostOwner
    // there.
    void RegisterImplementation(uint32 owner, ImplementationID impl, ImplementationCreateFn create,
                                ImplementationDestroyFn destroy, ImplementationSizeFn size,
                                ImplementationReadWriteFn readWrite, int32 /*reserved*/) override
    {
        // A null `create` makes an empty maker, which the object model refuses.
        objects_.RegisterImplementation(impl, {owner, create, destroy, size, readWrite});
    }

private:
    ObjectModel& objects_;
};

/** The plug-ins' idle tasks run on the host's clock. */
class IdleTaskManagerImpl final : public CPMUnknown<IIdleTaskManager> {
public:
    IdleTaskManagerImpl(IPMUnknown* boss, TaskScheduler& scheduler) :
        CPMUnknown<IIdleTaskManager>(boss), scheduler_(scheduler)
    {
    }

    // The scheduler is the one that RegisterHostObjects also hands to PanelTimerImpl, so idle
    // tasks and panel timers share it. The delay is passed on unchanged, in milliseconds.
    void AddTask(IIdleTask* task, uint32 delayMs) override { scheduler_.Add(task, delayMs); }
    void RemoveTask(IIdleTask* task) override { scheduler_.Remove(task); }

private:
    TaskScheduler& scheduler_;
};

/** The application as a script object. */
class ApplicationScriptImpl final : public CPMUnknown<IScript> {
public:
    explicit ApplicationScriptImpl(IPMUnknown* boss) : CPMUnknown<IScript>(boss) {}

    ScriptElementID GetObjectType() const override { return kApplicationObjectScriptElement; }
};

// Adds no methods to the interface. It exists so that the workspace boss has something to bind to
// IID_IWORKSPACE, next to its subject.
class WorkspaceImpl final : public CPMUnknown<IWorkspace> {
public:
    explicit WorkspaceImpl(IPMUnknown* boss) : CPMUnknown<IWorkspace>(boss) {}
};

/** The session's database as plug-ins see it: the host's Database. */
class DataBaseImpl final : public CPMUnknown<IDataBase> {
public:
    DataBaseImpl(IPMUnknown* boss, Database& data) : CPMUnknown<IDataBase>(boss), data_(data) {}

    // The interface speaks bool16, so the database's bool is turned into kTrue or kFalse
    // explicitly.
    bool16 IsValidUID(UID uid) const override { return data_.IsValidUID(uid) ? kTrue : kFalse; }
    // The pointer is handed on without another AddRef, so the caller's duty to release it is
    // whatever Database::Instantiate sets.
    IPMUnknown* Instantiate(UID uid, PMIID iid) const override { return data_.Instantiate(uid, iid); }

private:
    // Not const, although both methods are: constness of this object does not reach through a
    // reference, so they may still call members of Database that change it.
    Database& data_;
};

class ApplicationImpl final : public CPMUnknown<IApplication> {
public:
    explicit ApplicationImpl(IPMUnknown* boss) : CPMUnknown<IApplication>(boss) {}
    // A string literal, valid for the whole run of the program; the caller must not free it.
    const char* GetApplicationName() const override { return "pagehost"; }
};

/** Marks a boss as the carrier of an action component (interface 0x130); nothing more. */
class IActionComponentProvider : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x130 };

protected:
    // Protected and not virtual, so nobody can delete an object through this interface. Objects
    // are destroyed as their concrete type, by the Destroy function given at registration.
    ~IActionComponentProvider() = default;
};

// None of the classes declared in RegisterHostObjects binds this one. It is registered so that
// another class declaration can name kActionComponentProviderImpl.
class ActionComponentProviderImpl final : public CPMUnknown<IActionComponentProvider> {
public:
    explicit ActionComponentProviderImpl(IPMUnknown* boss) : CPMUnknown<IActionComponentProvider>(boss) {}
};

/** On the application: the host's dialog manager. */
class DialogMgrImpl final : public CPMUnknown<IDialogMgr> {
public:
    DialogMgrImpl(IPMUnknown* boss, DialogManager& dialogs) : CPMUnknown<IDialogMgr>(boss), dialogs_(dialogs) {}

    // Only the resource and the dialog type have an effect; the two flags are accepted for the
    // interface's sake and ignored.
    IDialog* CreateNewDialog(const ResourceLocator& resource, int32 dialogType, bool16 /*flag1*/, bool16 /*flag2*/) override
    {
        return dialogs_.CreateNewDialog(resource, dialogType);
    }

private:
    DialogManager& dialogs_;
};

/** On a dialog's panel: sets the texts of the dialog it belongs to. */
class DialogControllerImpl final : public CPMUnknown<IDialogController> {
public:
    DialogControllerImpl(IPMUnknown* boss, DialogManager& dialogs, const std::function<void(const std::string&)>& trace) :
        CPMUnknown<IDialogController>(boss), dialogs_(dialogs), trace_(trace)
    {
    }

    void SetTextControlData(WidgetID widget, const PMString& text, IPMUnknown* /*view*/, bool16 /*invalidate*/,
                            bool16 /*notify*/) override
    {
        // The controller does not store its dialog. It asks the manager, which looks the dialog up
        // by this controller's pointer, so the call works only while the manager knows the dialog.
        HostDialog* dialog = dialogs_.Find(this);
        // With no dialog found, the call does nothing and leaves no trace. With a dialog that
        // refuses the text, a message names the widget in decimal: ID 0x10 is reported as widget
        // 16. The caller learns of neither case, since the method returns nothing.
        if (dialog && !dialog->SetText(widget, text))
            trace_("the dialog has no widget " + std::to_string(widget.Get()) + " whose text could be set");
    }

private:
    DialogManager& dialogs_;
    // Refers to the host's function object, which must outlive the controller. It must also hold a
    // target by the time a text is refused, as calling an empty std::function throws.
    const std::function<void(const std::string&)>& trace_;
};

/** On a dialog's window: keeps its title. */
class WindowImpl final : public CPMUnknown<IWindow> {
public:
    explicit WindowImpl(IPMUnknown* boss) : CPMUnknown<IWindow>(boss) {}

    // The title is only stored for GetTitle, which returns a copy; nothing here draws it. Before
    // the first call, GetTitle gives a default-constructed PMString.
    void SetTitle(const PMString& title) override { title_ = title; }
    PMString GetTitle() const override { return title_; }

private:
    PMString title_;
};

/** On the utilities boss: finds panels in the host's panel registry. */
class PanelUtilsImpl final : public CPMUnknown<IPanelUtils> {
public:
    PanelUtilsImpl(IPMUnknown* boss, const PanelRegistry& panels) : CPMUnknown<IPanelUtils>(boss), panels_(panels) {}

    // The registry's result is returned as it comes, with no AddRef or null check here, so
    // PanelRegistry::Query decides both what the caller owns and what an unknown ID gives.
    IPMUnknown* QueryPanelByWidgetID(WidgetID id) override { return panels_.Query(id); }

private:
    const PanelRegistry& panels_;
};

// Like ActionComponentProviderImpl, it is registered but bound by none of the host's own classes.
// A class that binds it answers the service query with kStartupShutdownService.
class StartupShutdownProviderImpl final : public CPMUnknown<IServiceProvider> {
public:
    explicit StartupShutdownProviderImpl(IPMUnknown* boss) : CPMUnknown<IServiceProvider>(boss) {}
    ServiceID GetServiceID() const override { return ServiceID::kStartupShutdownService; }
};

/** Registers `Impl` under `id`, each made as Impl(boss, dependencies...); throws when it is refused. */
template <class Impl, class... Dependencies>
void Register(ObjectModel& objects, ImplementationID id, Dependencies&... dependencies)
{
    // The maker runs later, after Register has returned, so it keeps the address of each
    // dependency, not a copy. For DialogControllerImpl it holds two pointers, to the dialog
    // manager and the trace function, and builds DialogControllerImpl(boss, dialogs, trace) from
    // them. Every dependency must stay alive and in place as long as objects can be made. Taking
    // them as non-const lvalue references keeps ordinary temporaries out.
    ImplementationMaker make = [... held = &dependencies](void* memory, IPMUnknown* boss) -> IPMUnknown* {
        // Placement new builds the object in storage that the caller provides, which must be large
        // enough and aligned for Impl. Null storage gives null, since constructing there would be
        // undefined behaviour.
        return memory ? new (memory) Impl(boss, *held...) : nullptr;
    };
    // Destroy and Size come from the same Impl as the maker, so the size reported and the
    // destructor run always fit the object built. The last entry is null because host
    // implementations supply no read-write function. A refusal throws, so that start-up does not
    // go on to bind an ID with nothing behind it.
    if (!objects.RegisterImplementation(id, {kHostOwner, std::move(make), &ImplementationFunctions<Impl>::Destroy,
                                             &ImplementationFunctions<Impl>::Size, nullptr}))
        throw std::logic_error("the host's implementation " + HexId(id.Get()) + " cannot be registered");
}

// The parent defaults to an empty ClassID, and every call below leaves it so: the host's classes
// do not derive from one another, and each lists all its interfaces itself.
pmres::ClassDeclaration NewClass(ClassID id, std::vector<pmres::InterfaceBinding> interfaces, ClassID parent = {})
{
    return {pmres::ClassDeclaration::Kind::NewClass, id, parent, std::move(interfaces)};
}

} // namespace

// Works in two passes: first the implementations, then the classes that bind them by ID, so each
// ID bound here is already registered. The makers keep the addresses of objects in the context,
// which must outlive them. If a step throws, what was registered before it is not undone here.
void RegisterHostObjects(ObjectModel& objects, const HostObjectContext& context)
{
    Register<SessionImpl>(objects, kSessionImpl, context.bosses, context.dataFolder);
    Register<ImplementationRegistryImpl>(objects, kImplementationRegistryImpl, context.objects);
    Register<IdleTaskManagerImpl>(objects, kIdleTaskManagerImpl, context.scheduler);
    Register<WorkspaceImpl>(objects, kWorkspaceImpl);
    Register<SubjectImpl>(objects, kSubjectImpl);
    Register<ApplicationImpl>(objects, kApplicationImpl);
    Register<DataBaseImpl>(objects, kDataBaseImpl, context.data);
    Register<StartupShutdownProviderImpl>(objects, kStartupShutdownProviderImpl);
    Register<ActionComponentProviderImpl>(objects, kActionComponentProviderImpl);
    Register<DialogMgrImpl>(objects, kDialogMgrImpl, context.dialogs);
    Register<DialogControllerImpl>(objects, kDialogControllerImpl, context.dialogs, context.trace);
    Register<WindowImpl>(objects, kWindowImpl);
    Register<PanelUtilsImpl>(objects, kPanelUtilsImpl, context.panels);
    Register<ApplicationScriptImpl>(objects, kApplicationScriptImpl);
    // The view is the widget implementation that gets the front end; the text, list and panel data
    // implementations take no dependencies.
    Register<ControlViewImpl>(objects, kControlViewImpl, context.frontEnd);
    Register<PanelControlDataImpl>(objects, kPanelControlDataImpl);
    Register<TextControlDataImpl>(objects, kTextControlDataImpl);
    Register<StringListControlDataImpl>(objects, kStringListControlDataImpl);
    Register<DropDownListControllerImpl>(objects, kDropDownListControllerImpl);
    Register<PanelMenuDataImpl>(objects, kPanelMenuDataImpl);
    Register<PanelDetailControllerImpl>(objects, kPanelDetailControllerImpl);
    Register<PanelTimerImpl>(objects, kPanelTimerImpl, context.scheduler);

    // Bindings that several widget classes share, written once so that all those classes use the
    // same implementation for an interface.
    const pmres::InterfaceBinding view{IID_ICONTROLVIEW, kControlViewImpl};
    const pmres::InterfaceBinding subject{IID_ISUBJECT, kSubjectImpl};
    const pmres::InterfaceBinding children{IID_IPANELCONTROLDATA, kPanelControlDataImpl};
    const pmres::InterfaceBinding text{IID_ITEXTCONTROLDATA, kTextControlDataImpl};

    // Each entry lists what can be queried on one kind of boss. Interfaces that have to work
    // together sit on the same boss: a drop-down list, for instance, carries both its controller
    // and its string list. Separators and pictures have a view but no subject, so these
    // declarations give observers nothing to attach to on them.
    const std::vector<pmres::ClassDeclaration> classes{
        NewClass(kSessionBoss, {{IID_ISESSION, kSessionImpl},
                                {IID_IIMPLEMENTATIONREGISTRY, kImplementationRegistryImpl},
                                {IID_IIDLETASKMANAGER, kIdleTaskManagerImpl}}),
        NewClass(kSessionWorkspaceBoss, {{IID_IWORKSPACE, kWorkspaceImpl}, {IID_ISUBJECT, kSubjectImpl}}),
        NewClass(kApplicationBoss, {{IID_IAPPLICATION, kApplicationImpl},
                                    {IID_IDIALOGMGR, kDialogMgrImpl},
                                    {IID_ISCRIPT, kApplicationScriptImpl}}),
        NewClass(kDataBaseBoss, {{IID_IDATABASE, kDataBaseImpl}}),
        NewClass(kUtilsBoss, {{IID_IPANELUTILS, kPanelUtilsImpl}}),
        NewClass(kDialogBoss, {{IID_IDIALOGCONTROLLER, kDialogControllerImpl}}),
        NewClass(kDialogWindowBoss, {{IID_IWINDOW, kWindowImpl}}),
        // Widgets of panels. A plug-in's panel class derives from
        // kPanelWidgetBoss and binds its menu data, detail controller and
        // timer (kPanelMenuDataImpl, kPanelDetailControllerImpl,
        // kPanelTimerImpl) and its observer.
        NewClass(kPanelWidgetBoss, {view, children, subject}),
        NewClass(kGroupPanelWidgetBoss, {view, children, subject}),
        NewClass(kIconButtonWidgetBoss, {view, subject}),
        NewClass(kButtonWidgetBoss, {view, text, subject}),
        NewClass(kDropDownListWidgetBoss,
                 {view,
                  {IID_IDROPDOWNLISTCONTROLLER, kDropDownListControllerImpl},
                  {IID_ISTRINGLISTCONTROLDATA, kStringListControlDataImpl},
                  subject}),
        NewClass(kStaticTextWidgetBoss, {view, text, subject}),
        NewClass(kMultiLineStaticTextWidgetBoss, {view, text, subject}),
        NewClass(kSeparatorWidgetBoss, {view}),
        NewClass(kPictureWidgetBoss, {view}),
        // Base of the plug-ins' script providers, which bind the
        // script-provider interface themselves.
        NewClass(kBaseScriptProviderBoss, {}),
    };
    // Classes are added one by one so that each check also covers the entries before it. If an ID
    // stood in the list twice, the first entry would be added and the second would throw; an ID
    // declared before this function ran is caught the same way.
    for (const pmres::ClassDeclaration& declaration : classes) {
        if (objects.IsClassDeclared(declaration.id))
            throw std::logic_error("the host's class " + HexId(declaration.id.Get()) + " is declared twice");
        objects.AddClassDeclarations(kHostOwner, {declaration});
    }
}

} // namespace pagehost
