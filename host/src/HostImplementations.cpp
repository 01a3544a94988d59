// The implementations of the host's session, workspace and application.

#include "HostImplementationIDs.h"
#include "SubjectImpl.h"

#include <pagehost/Host.h>
#include <sdk/CPMUnknown.h>
#include <sdk/IIdleTask.h>
#include <sdk/IServiceProvider.h>
#include <sdk/ImplementationFunctions.h>

namespace pagehost {
namespace {

class SessionImpl : public CPMUnknown<ISession> {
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

class ImplementationRegistryImpl : public CPMUnknown<IImplementationRegistry> {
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

class IdleTaskManagerImpl : public CPMUnknown<IIdleTaskManager> {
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

class WorkspaceImpl : public CPMUnknown<IWorkspace> {
public:
    explicit WorkspaceImpl(IPMUnknown* boss) : CPMUnknown<IWorkspace>(boss) {}
};

/** The session's database as plug-ins see it: the host's Database while a host runs. */
class DataBaseImpl : public CPMUnknown<IDataBase> {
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

class ApplicationImpl : public CPMUnknown<IApplication> {
public:
    explicit ApplicationImpl(IPMUnknown* boss) : CPMUnknown<IApplication>(boss) {}
    const char* GetApplicationName() const override { return "pagehost"; }
};

class StartupShutdownProviderImpl : public CPMUnknown<IServiceProvider> {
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

    objects.AddClassDeclarations(
        kHostOwner,
        {
            NewClass(kSessionBoss, {{IID_ISESSION, kSessionImpl},
                                    {IID_IIMPLEMENTATIONREGISTRY, kImplementationRegistryImpl},
                                    {IID_IIDLETASKMANAGER, kIdleTaskManagerImpl}}),
            NewClass(kSessionWorkspaceBoss, {{IID_IWORKSPACE, kWorkspaceImpl}, {IID_ISUBJECT, kSubjectImpl}}),
            NewClass(kApplicationBoss, {{IID_IAPPLICATION, kApplicationImpl}}),
            NewClass(kDataBaseBoss, {{IID_IDATABASE, kDataBaseImpl}}),
            // Bases of plug-in classes; their own interfaces come with the
            // widget and scripting models.
            NewClass(kPanelWidgetBoss, {}),
            NewClass(kBaseScriptProviderBoss, {}),
        });
}

} // namespace pagehost
