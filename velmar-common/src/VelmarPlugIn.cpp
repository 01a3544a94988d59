/*
 * Gives the host one static plug-in object through GetPlugIn and offers this library's
 * implementations to it. Load stores the session that VelmarDataFolder reads, and Unload clears
 * it. Register works from the session passed to it, not the stored one, and feeds the factory
 * table to that session's registry.
 */
#include "VelmarPlugIn.h"

#include "VelmarIDs.h"
#include "VelmarImplementations.h"

#include <sdk/FactoryTypes.h>
#include <sdk/HostIDs.h>
#include <sdk/ISession.h>
#include <sdk/ImplementationFunctions.h>
#include <sdk/InterfacePtr.h>

#include <dlfcn.h>

ISession* gVelmarSession = nullptr;

std::string VelmarDataFolder() { return gVelmarSession ? gVelmarSession->GetDataFolder().GetPath() : std::string(); }

namespace {

struct Factory {
    ImplementationID id;
    ImplementationCreateFn create;
    ImplementationDestroyFn destroy;
    ImplementationSizeFn size;
};

// Taking all three functions from one Impl keeps a row's size and destroy matched to its create.
template <class Impl>
constexpr Factory Make(ImplementationID id)
{
    return {id, &ImplementationFunctions<Impl>::Create, &ImplementationFunctions<Impl>::Destroy,
            &ImplementationFunctions<Impl>::Size};
}

constexpr Factory kFactories[] = {
    Make<VelmarCommonImpl>(kVelmarCommonImpl),
    Make<VelmarLogSettingsImpl>(kVelmarLogSettingsImpl),
    Make<VelmarSettingsWatcher>(kVelmarSettingsWatcherImpl),
};

class VelmarPlugIn final : public IPlugIn {
public:
    bool Load(ISession* session) override
    {
        gVelmarSession = session;
        // Runs after the session is stored, so the data folder can already be resolved from here
        // on.
        VelmarForgetLogSettings();
        return true;
    }
    bool Unload() override
    {
        // From here VelmarDataFolder answers an empty string.
        gVelmarSession = nullptr;
        return true;
    }
    bool CanUnloadWhileRunning() override { return false; }
    bool IsRequiredAtStartup() override { return true; }
    void ApplicationStateChanged(int32) override {}
    PluginID GetPluginID() const override { return id_; }
    void SetPluginID(PluginID id) override { id_ = id; }
    IDFile GetResourceFile() const override
    {
        // dladdr finds the loaded module that holds gVelmarSession, which yields this library's
        // path rather than the host executable's.
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&gVelmarSession), &info) && info.dli_fname)
            return IDFile(info.dli_fname);
        return IDFile();
    }
    void Register(uint32 id, ISession* session) override
    {
        InterfacePtr<IImplementationRegistry> registry(session, IID_IIMPLEMENTATIONREGISTRY);
        if (!registry)
            return;
        for (const Factory& f : kFactories)
            registry->RegisterImplementation(id, f.id, f.create, f.destroy, f.size, nullptr, 0);
    }

private:
    PluginID id_ = kInvalidPlugin;
};

// Static storage: callers of GetPlugIn must not delete it.
VelmarPlugIn gPlugIn;

} // namespace

extern "C" __attribute__((visibility("default"))) IPlugIn* GetPlugIn() { return &gPlugIn; }
