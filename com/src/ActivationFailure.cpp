#include "ActivationRecord.h"

#include <com/ActivationFailure.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace com {

namespace {

// Not thread_local: this library is loaded with dlopen by plug-ins, and dynamic TLS trips LeakSanitizer.
std::mutex gMutex;
ActivationFailure gLast;

bool Verbose()
{
    const char* value = std::getenv("COMRT_VERBOSE");
    return value && *value && std::string_view(value) != "0";
}

} // namespace

ActivationFailure LastActivationFailure()
{
    const std::lock_guard lock(gMutex);
    return gLast;
}

HRESULT RecordActivation(HRESULT code, std::string reason)
{
    if (SUCCEEDED(code))
        reason.clear();
    if (FAILED(code) && Verbose())
        std::fprintf(stderr, "comrt: %s (0x%08X)\n", reason.c_str(), static_cast<unsigned>(code));
    const std::lock_guard lock(gMutex);
    gLast.code = code;
    gLast.reason = std::move(reason);
    return code;
}

} // namespace com
