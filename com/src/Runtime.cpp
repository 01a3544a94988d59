/*
 * Creates objects from class factories registered in this process, or else through a replaceable
 * activator for local servers. Registration adds a factory to one process-wide list and revocation
 * removes it by cookie. CoCreateInstance searches that list in order of registration and turns to
 * the activator only when no entry matches.
 */
#include <com/ComPtr.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <vector>

namespace {

struct Registration {
    DWORD cookie;
    CLSID clsid;
    DWORD context;
    // Holds one reference, added on registration and released on revocation.
    IUnknown* factory;
};

std::vector<Registration> gRegistrations;
DWORD gNextCookie = 1;

/** Local servers are found the standard way until somebody installs another activator. */
com::LocalServerActivator& Activator()
{
    static com::LocalServerActivator activator = com::ActivateLocalServer;
    return activator;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(context & (CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER)))
        return E_INVALIDARG;

    for (const Registration& r : gRegistrations) {
        // One shared context bit is enough: an entry registered for both contexts serves a request
        // for either.
        if (r.clsid != clsid || !(r.context & context))
            continue;
        com::ComPtr<IClassFactory> factory;
        if (FAILED(r.factory->QueryInterface(IID_IClassFactory, factory.out_void())) || !factory)
            return E_NOINTERFACE;
        return factory->CreateInstance(nullptr, iid, object);
    }
    // With an empty activator installed, a local request ends as not registered.
    if ((context & CLSCTX_LOCAL_SERVER) && Activator())
        return Activator()(clsid, iid, object);
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD /*flags*/, DWORD* cookie)
{
    if (!factory || !cookie)
        return E_POINTER;
    factory->AddRef();
    *cookie = gNextCookie++;
    gRegistrations.push_back({*cookie, clsid, context, factory});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    for (auto it = gRegistrations.begin(); it != gRegistrations.end(); ++it) {
        if (it->cookie != cookie)
            continue;
        IUnknown* factory = it->factory;
        // Erased before the Release, which may destroy the factory and run its code.
        gRegistrations.erase(it);
        factory->Release();
        return S_OK;
    }
    return E_INVALIDARG;
}

namespace com {
void SetLocalServerActivator(LocalServerActivator activator) { Activator() = std::move(activator); }
} // namespace com
