// The implementations of the host's session, workspace, application, dialogs
// and utilities; the registration of the widget model's (pagehost/Widgets.h).

#include "HostImplementationIDs.h"
#include "SubjectImpl.h"

#include <pagehost/Host.h>
#include <pagehost/Widgets.h>
#include <sdk/CPMUnknown.h>
#include <sdk/IDialogMgr.h>
#include <sdk/IIdleTask.h>
#include <sdk/IPanelUtils.h>
#include <sdk/IScript.h>
#include <sdk/IServiceProvider.h>
#include <sdk/ImplementationFunctions.h>
#include <sdk/WidgetMessages.h>

namespace pagehost {
namespace {

class SessionImpl final : public CPMUnknown<ISession> {
public:
    explicit SessionImpl(IPMUnknown* boss) : CPMUnknown<ISession>(boss) {}

    IWorkspace* QueryWorkspace() const override { return Hold(Host::Current() ? Host::Current()->Workspace() : nullptr); }
    IApplication* QueryApplication() const override
    {
        return Hold(Host::Current() ? Host::Current()->Application() : nullptr);
    }
    IDFile GetDataFolder() const override
    {
        return Host::Current() ? IDFile(Host::Current()->Options().dataDir) : IDFile();
    }

private:
    template <class T>
    static T* Hold(T* p)
    {
        if (p)
            p->AddRef();
        return p;
    }
};

class ImplementationRegistryImpl final : public CPMUnknown<IImplementationRegistry> {
public:
    explicit ImplementationRegistryImpl(IPMUnknown* boss) : CPMUnknown<IImplementationRegistry>(boss) {}

    void RegisterImplementation(uint32 owner, ImplementationID impl, ImplementationCreateFn create,
                                ImplementationDestroyFn destroy, ImplementationSizeFn size,
                                ImplementationReadWriteFn readWrite, int32 /*reserved*/) override
    {
        if (Host* host = Host::Current())
            host->Objects().RegisterImplementation(impl, {owner, create, destroy, size, readWrite});
    }
};

class IdleTaskManagerImpl final : public CPMUnknown<IIdleTaskManager> {
public:
    explicit IdleTaskManagerImpl(IPMUnknown* boss) : CPMUnknown<IIdleTaskManager>(boss) {}

    void AddTask(IIdleTask* task, uint32 delayMs) override
    {
        if (Host* host = Host::Current())
            host->Scheduler().Add(task, delayMs);
    }
    void RemoveTask(IIdleTask* task) override
    {
        if (Host* host = Host::Current())
            host->Scheduler().Remove(task);
    }
};

/** The application as a script object. */
class ApplicationScriptImpl final : public CPMUnknown<IScript> {
public:
    explicit ApplicationScriptImpl(IPMUnknown* boss) : CPMUnknown<IScript>(boss) {}

    ScriptElementID GetObjectType() const override { return kApplicationObjectScriptElement; }
};

class WorkspaceImpl final : public CPMUnknown<IWorkspace> {
public:
    explicit WorkspaceImpl(IPMUnknown* boss) : CPMUnknown<IWorkspace>(boss) {}
};

/** The session's database as plug-ins see it: the host's Database while a host runs. */
class DataBaseImpl final : public CPMUnknown<IDataBase> {
public:
    explicit DataBaseImpl(IPMUnknown* boss) : CPMUnknown<IDataBase>(boss) {}

    bool16 IsValidUID(UID uid) const override
    {
        Host* host = Host::Current();
        return host && host->Data().IsValidUID(uid) ? kTrue : kFalse;
    }
    IPMUnknown* Instantiate(UID uid, PMIID iid) const override
    {
        Host* host = Host::Current();
        return host ? host->Data().Instantiate(uid, iid) : nullptr;
    }
};

class ApplicationImpl final : public CPMUnknown<IApplication> {
public:
    explicit ApplicationImpl(IPMUnknown* boss) : CPMUnknown<IApplication>(boss) {}
    const char* GetApplicationName() const override { return "pagehost"; }
};

/** Marks a boss as the carrier of an action component (interface 0x130); nothing more. */
class IActionComponentProvider : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x130 };

protected:
    ~IActionComponentProvider() = default;
};

class ActionComponentProviderImpl final : public CPMUnknown<IActionComponentProvider> {
public:
    explicit ActionComponentProviderImpl(IPMUnknown* boss) : CPMUnknown<IActionComponentProvider>(boss) {}
};

/** On the application: the host's dialog manager. */
class DialogMgrImpl final : public CPMUnknown<IDialogMgr> {
public:
    explicit DialogMgrImpl(IPMUnknown* boss) : CPMUnknown<IDialogMgr>(boss) {}

    IDialog* CreateNewDialog(const ResourceLocator& resource, int32 dialogType, bool16 /*flag1*/, bool16 /*flag2*/) override
    {
        Host* host = Host::Current();
        return host ? host->Dialogs().CreateNewDialog(resource, dialogType) : nullptr;
    }
};

/** On a dialog's panel: sets the texts of the dialog it belongs to. */
class DialogControllerImpl final : public CPMUnknown<IDialogController> {
public:
    explicit DialogControllerImpl(IPMUnknown* boss) : CPMUnknown<IDialogController>(boss) {}

    void SetTextControlData(WidgetID widget, const PMString& text, IPMUnknown* /*view*/, bool16 /*invalidate*/,
                            bool16 /*notify*/) override
    {
        Host* host = Host::Current();
        HostDialog* dialog = host ? host->Dialogs().Find(this) : nullptr;
        if (dialog && !dialog->SetText(widget, text))
            host->Trace("the dialog has no widget " + std::to_string(widget.Get()) + " whose text could be set");
    }
};

/** On a dialog's window: keeps its title. */
class WindowImpl final : public CPMUnknown<IWindow> {
public:
    explicit WindowImpl(IPMUnknown* boss) : CPMUnknown<IWindow>(boss) {}

    void SetTitle(const PMString& title) override { title_ = title; }
    PMString GetTitle() const override { return title_; }

private:
    PMString title_;
};

/** On the utilities boss: finds panels in the host's panel registry. */
class PanelUtilsImpl final : public CPMUnknown<IPanelUtils> {
public:
    explicit PanelUtilsImpl(IPMUnknown* boss) : CPMUnknown<IPanelUtils>(boss) {}

    IPMUnknown* QueryPanelByWidgetID(WidgetID id) override
    {
        Host* host = Host::Current();
        return host ? host->Panels().Query(id) : nullptr;
    }
};

class StartupShutdownProviderImpl final : public CPMUnknown<IServiceProvider> {
public:
    explicit StartupShutdownProviderImpl(IPMUnknown* boss) : CPMUnknown<IServiceProvider>(boss) {}
    ServiceID GetServiceID() const override { return ServiceID::kStartupShutdownService; }
};

template <class Impl>
void Register(ObjectModel& objects, ImplementationID id)
{
    objects.RegisterImplementation(id, {kHostOwner, &ImplementationFunctions<Impl>::Create,
                                        &ImplementationFunctions<Impl>::Destroy, &ImplementationFunctions<Impl>::Size,
                                        nullptr});
}

pmres::ClassDeclaration NewClass(ClassID id, std::vector<pmres::InterfaceBinding> interfaces, ClassID parent = {})
{
    return {pmres::ClassDeclaration::Kind::NewClass, id, parent, std::move(interfaces)};
}

} // namespace

void RegisterHostObjects(ObjectModel& objects)
{
    Register<SessionImpl>(objects, kSessionImpl);
    Register<ImplementationRegistryImpl>(objects, kImplementationRegistryImpl);
    Register<IdleTaskManagerImpl>(objects, kIdleTaskManagerImpl);
    Register<WorkspaceImpl>(objects, kWorkspaceImpl);
    Register<SubjectImpl>(objects, kSubjectImpl);
    Register<ApplicationImpl>(objects, kApplicationImpl);
    Register<DataBaseImpl>(objects, kDataBaseImpl);
    Register<StartupShutdownProviderImpl>(objects, kStartupShutdownProviderImpl);
    Register<ActionComponentProviderImpl>(objects, kActionComponentProviderImpl);
    Register<DialogMgrImpl>(objects, kDialogMgrImpl);
    Register<DialogControllerImpl>(objects, kDialogControllerImpl);
    Register<WindowImpl>(objects, kWindowImpl);
    Register<PanelUtilsImpl>(objects, kPanelUtilsImpl);
    Register<ApplicationScriptImpl>(objects, kApplicationScriptImpl);
    Register<ControlViewImpl>(objects, kControlViewImpl);
    Register<PanelControlDataImpl>(objects, kPanelControlDataImpl);
    Register<TextControlDataImpl>(objects, kTextControlDataImpl);
    Register<StringListControlDataImpl>(objects, kStringListControlDataImpl);
    Register<DropDownListControllerImpl>(objects, kDropDownListControllerImpl);
    Register<PanelMenuDataImpl>(objects, kPanelMenuDataImpl);
    Register<PanelDetailControllerImpl>(objects, kPanelDetailControllerImpl);
    Register<PanelTimerImpl>(objects, kPanelTimerImpl);

    const pmres::InterfaceBinding view{IID_ICONTROLVIEW, kControlViewImpl};
    const pmres::InterfaceBinding subject{IID_ISUBJECT, kSubjectImpl};
    const pmres::InterfaceBinding children{IID_IPANELCONTROLDATA, kPanelControlDataImpl};
    const pmres::InterfaceBinding text{IID_ITEXTCONTROLDATA, kTextControlDataImpl};

    objects.AddClassDeclarations(
        kHostOwner,
        {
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
        });
}

} // namespace pagehost
