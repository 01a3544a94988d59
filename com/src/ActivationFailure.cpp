#include "ActivationRecord.h"

#include <com/ActivationFailure.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace com {

namespace {

thread_local ActivationFailure tLast;

bool Verbose()
{
    const char* value = std::getenv("COMRT_VERBOSE");
    return value && *value && std::string_view(value) != "0";
}

} // namespace

const ActivationFailure& LastActivationFailure() { return tLast; }

HRESULT RecordActivation(HRESULT code, std::string reason)
{
    if (SUCCEEDED(code))
        reason.clear();
    tLast.code = code;
    tLast.reason = std::move(reason);
    if (FAILED(code) && Verbose())
        std::fprintf(stderr, "comrt: %s (0x%08X)\n", tLast.reason.c_str(), static_cast<unsigned>(code));
    return code;
}

} // namespace com
