#pragma once
// Binding C++ to Duktape, inside the scripting library. The engine is built to
// raise its errors as C++ exceptions of its own (not std::exception), so an
// error thrown while a bound function reads its arguments (a getter, a proxy)
// unwinds through the function's C++ objects and reaches the script as
// itself. Bound functions report misuse as std::exception, and Guarded turns
// that into a JavaScript Error once every C++ object of the call has gone.

#include "EngineText.h"
#include "Watchdog.h"

#include <duktape.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pagehost {
class Host;
}

namespace pagehost::scripting {

/** What the bound functions of one engine work on. */
struct Bindings {
    Host& host;
    std::ostream& out;
    ScriptWatchdog& watchdog;
};

/** The bindings of the engine that runs `ctx`. */
Bindings& BindingsOf(duk_context* ctx);

/** A misuse of a bound function; its message becomes the JavaScript Error's. */
using ScriptError = std::runtime_error;

using Body = duk_ret_t (*)(duk_context* ctx, Bindings& bindings);

/** The message of the Error a call throws once its script is to stop. */
inline constexpr const char* kStoppedMessage = "the script is stopped";

/** Marks a call into the host for the watchdog, for its scope. */
class HostCall {
public:
    explicit HostCall(ScriptWatchdog& watchdog) : watchdog_(watchdog) { watchdog_.EnterHostCall(); }
    ~HostCall() { watchdog_.LeaveHostCall(); }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

private:
    ScriptWatchdog& watchdog_;
};

/**
 * Calls `F`, unless the script is to stop (its watchdog is asked first, which
 * also gives the front end its pulse); a C++ exception becomes a JavaScript
 * Error thrown at the calling script line. Holds no C++ object across the throw.
 */
template <Body F> duk_ret_t Guarded(duk_context* ctx)
{
    bool failed = false;
    duk_ret_t result = 0;
    try {
        Bindings& bindings = BindingsOf(ctx);
        if (bindings.watchdog.Interrupted())
            throw ScriptError(kStoppedMessage);
        const HostCall call(bindings.watchdog);
        result = F(ctx, bindings);
    } catch (const std::exception& e) {
        failed = true;
        // No C file and line: the error is blamed on the calling script line.
        duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", ToEngineText(e.what()).c_str());
    }
    // Anything else is the engine's own error unwinding: it must go on to the engine.
    if (failed)
        duk_throw_raw(ctx);
    return result;
}

struct Function {
    const char* name;
    duk_c_function function;
    duk_idx_t argumentCount;
};

/** Puts `functions` on the object at `object`. */
void PutFunctions(duk_context* ctx, duk_idx_t object, std::span<const Function> functions);

/** Argument `index` as a string (UTF-8); throws ScriptError naming `what` when it is none. */
std::string StringArgument(duk_context* ctx, duk_idx_t index, std::string_view what);
/** Argument `index` as a finite number; throws ScriptError naming `what` when it is none. */
double NumberArgument(duk_context* ctx, duk_idx_t index, std::string_view what);
/** Argument `index` as a whole number from `min` to `max`; throws ScriptError naming `what` and the range otherwise. */
std::int64_t WholeNumberArgument(duk_context* ctx, duk_idx_t index, std::string_view what, std::int64_t min,
                                 std::int64_t max);

/** Pushes the UTF-8 text `text` as the engine's string. */
void PushString(duk_context* ctx, std::string_view text);
void PushStrings(duk_context* ctx, const std::vector<std::string>& texts);
/** Sets property `key` of the object on top of the stack. */
void PutString(duk_context* ctx, const char* key, std::string_view value);
void PutBool(duk_context* ctx, const char* key, bool value);
void PutNumber(duk_context* ctx, const char* key, double value);

/** Defines the global `host` object. */
void DefineHostObject(duk_context* ctx);
/** Defines the global `app` object with the scripting events the host's plug-ins provide on the application. */
void DefineAppObject(duk_context* ctx, Host& host);

} // namespace pagehost::scripting
