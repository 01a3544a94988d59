/*
 * Passes object identity and change marks to the host; without a host or object, the reference is
 * a default one and the mark is dropped.
 */
#include <sdk/HostRuntime.h>
#include <sdk/PersistUtils.h>

UIDRef GetUIDRef(const IPMUnknown* object)
{
    const IHostRuntime* runtime = HostRuntime::Get();
    return runtime && object ? runtime->GetUIDRef(object) : UIDRef();
}

void Dirty(const IPMUnknown* object, ImplementationID impl, bool16 dirty)
{
    if (IHostRuntime* runtime = HostRuntime::Get(); runtime && object)
        runtime->Dirty(object, impl, dirty);
}
