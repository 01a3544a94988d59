// The static entry points that ask the running host for its locale and its utilities.
#include <sdk/HostRuntime.h>
#include <sdk/LocaleSetting.h>
#include <sdk/UtilsBoss.h>

PMLocaleId WLocaleSetting::GetLocale()
{
    const IHostRuntime* runtime = HostRuntime::Get();
    return runtime ? runtime->GetLocale() : PMLocaleId{};
}

IPMUnknown* UtilsBoss::QueryUtilsInterface(PMIID iid)
{
    IHostRuntime* runtime = HostRuntime::Get();
    return runtime ? runtime->QueryUtils(iid) : nullptr;
}
