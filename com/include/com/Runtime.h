#pragma once
// Object creation: class objects registered in this process, then local
// servers. Main thread only.

#include <com/IUnknown.h>

#include <functional>

/**
 * Creates an object of class `clsid` and answers its interface `iid`.
 * With CLSCTX_LOCAL_SERVER it first looks for a class object registered in
 * this process, then asks the local-server activator; REGDB_E_CLASSNOTREG when
 * neither knows the class. Aggregation is not supported.
 */
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

/** Registers `factory` (an IClassFactory) for `clsid`; the runtime holds a reference until revoked. */
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

namespace com {

/** Finds and starts local servers: given the class and interface, answers the object or a failure. */
using LocalServerActivator = std::function<HRESULT(REFCLSID clsid, REFIID iid, void** object)>;

/**
 * Installs the activator for classes not registered in this process (empty
 * removes it). The default is com::ActivateLocalServer (Remote.h).
 */
void SetLocalServerActivator(LocalServerActivator activator);

} // namespace com
