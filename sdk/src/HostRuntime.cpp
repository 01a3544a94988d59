/*
 * Holds the one process-wide host pointer through which the program reaches its host, and gives
 * optional host services neutral or failing defaults.
 */
#include <sdk/HostRuntime.h>
#include <sdk/IPMUnknown.h>

namespace {
IHostRuntime* gRuntime = nullptr;
}

// The pointer is stored without taking ownership, so the host must outlive its use; null
// uninstalls it.
void HostRuntime::Install(IHostRuntime* runtime) { gRuntime = runtime; }

IHostRuntime* HostRuntime::Get() { return gRuntime; }

IPMUnknown* CreateObject(ClassID cls, PMIID iid) { return gRuntime ? gRuntime->CreateObject(cls, iid) : nullptr; }

UIDRef IHostRuntime::GetUIDRef(const IPMUnknown*) const { return UIDRef(); }

void IHostRuntime::Dirty(const IPMUnknown*, ImplementationID, bool16) {}

ErrorCode IHostRuntime::ProcessCommand(ICommand*) { return kFailure; }

PMLocaleId IHostRuntime::GetLocale() const { return {}; }

IPMUnknown* IHostRuntime::QueryUtils(PMIID) { return nullptr; }
