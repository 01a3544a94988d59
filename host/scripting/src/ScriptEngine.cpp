/*
 * Owns one Duktape heap and runs scripts in it, one at a time. The constructor stores a pointer to
 * the bindings in the global stash before defining the script's global objects, and BindingsOf
 * reads it back. Run brackets compiling and calling a script with the watchdog's Begin and End;
 * meanwhile Duktape's execution check asks that watchdog whether to stop. A failure comes back as
 * text, none meaning success, and RunScripts stops at the first one.
 */
#include <pagehost/ScriptEngine.h>

#include "Duk.h"
#include "EngineText.h"

#include <pagehost/Host.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagehost {
namespace scripting {
namespace {

/** The global stash's key of the engine's Bindings. */
constexpr const char* kBindingsKey = DUK_HIDDEN_SYMBOL("bindings");

/** Duktape's last resort: it cannot go on. */
void Fatal(void*, const char* message)
{
    // Duktape requires that this handler does not return, hence the abort after the message.
    std::fprintf(stderr, "pagehost: the JavaScript engine failed: %s\n", message ? message : "(no message)");
    std::abort();
}

duk_ret_t WriteLine(duk_context* ctx, Bindings& bindings)
{
    std::string line;
    for (duk_idx_t i = 0, n = duk_get_top(ctx); i < n; ++i) {
        duk_size_t length = 0;
        // The safe conversion turns an error thrown by a value's own toString into text instead of
        // raising it. The arguments are joined without a separator.
        const char* text = duk_safe_to_lstring(ctx, i, &length);
        line.append(text, length);
    }
    // Converted only once joined, so a surrogate pair split over two arguments still comes out as
    // one character.
    bindings.out << FromEngineText(line) << std::endl;
    return 0;
}

/** "FILE:LINE" of the Error on top of the stack, thrown by script `name`; `name` for another value. */
std::string Where(duk_context* ctx, const std::string& name)
{
    std::string where = name;
    if (!duk_is_error(ctx, -1))
        return where;
    // Each property is popped once read, so the error is on top again for the next read and for
    // the caller. A file name that is not a string leaves `name` in place.
    duk_get_prop_string(ctx, -1, "fileName");
    if (duk_is_string(ctx, -1))
        where = duk_get_string(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "lineNumber");
    if (duk_is_number(ctx, -1)) {
        where += ':';
        where += std::to_string(duk_get_int(ctx, -1));
    }
    duk_pop(ctx);
    return where;
}

/** The failure that the value on top of the stack, thrown by script `name`, stands for. */
std::string Failure(duk_context* ctx, const std::string& name, const ScriptWatchdog& watchdog)
{
    // Must come before duk_safe_to_string, which replaces the error on the stack by its text and
    // so would lose the file and line.
    const std::string where = Where(ctx, name);
    // The watchdog's reason goes before the thrown value, which for a stopped script says nothing
    // of why. A time limit is shown as it was set, while a requested stop after 2.3456 s is shown
    // as 2.3 s.
    switch (watchdog.Why()) {
    case ScriptWatchdog::Reason::kTimeLimit: {
        const std::chrono::duration<double> limit = watchdog.RunTimeLimit().value_or(watchdog.StoppedAfter());
        return where + ": script stopped after " + FormatSeconds(limit.count()) + " s";
    }
    case ScriptWatchdog::Reason::kStopped:
        // How long it ran, to a tenth of a second.
        return where + ": script stopped after " +
               FormatSeconds(std::round(std::chrono::duration<double>(watchdog.StoppedAfter()).count() * 10) / 10) +
               " s";
    case ScriptWatchdog::Reason::kNone:
        break;
    }
    if (duk_is_error(ctx, -1))
        return where + ": " + FromEngineText(duk_safe_to_string(ctx, -1));
    return where + ": uncaught " + FromEngineText(duk_safe_to_string(ctx, -1));
}

} // namespace

Bindings& BindingsOf(duk_context* ctx)
{
    // The constructor of ScriptEngine must have stored the pointer first, as there is no check for
    // its absence. Both pushed values are popped, so callers can rely on their stack indices.
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kBindingsKey);
    auto* bindings = static_cast<Bindings*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return *bindings;
}

void PutFunctions(duk_context* ctx, duk_idx_t object, std::span<const Function> functions)
{
    // A relative index would shift with each push: -1 would mean the function just pushed, not the
    // object meant to receive it.
    object = duk_normalize_index(ctx, object);
    for (const Function& f : functions) {
        duk_push_c_function(ctx, f.function, f.argumentCount);
        duk_put_prop_string(ctx, object, f.name);
    }
}

std::string StringArgument(duk_context* ctx, duk_idx_t index, std::string_view what)
{
    // No conversion takes place: the number 5 throws and does not become "5". The explicit length
    // below keeps text with embedded zero bytes whole.
    if (!duk_is_string(ctx, index))
        throw ScriptError(std::string(what) + " must be a string");
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    return FromEngineText(std::string_view(text, length));
}

double NumberArgument(duk_context* ctx, duk_idx_t index, std::string_view what)
{
    if (!duk_is_number(ctx, index))
        throw ScriptError(std::string(what) + " must be a number");
    const double value = duk_get_number(ctx, index);
    // NaN is the one value unequal to itself, and infinity minus infinity is NaN, which is unequal
    // to 0; any finite number passes both tests.
    if (value != value || value - value != 0)
        throw ScriptError(std::string(what) + " must be a finite number");
    return value;
}

// `min` and `max` should be exact as doubles, which holds for whole numbers up to 2^53; a larger
// bound could be rounded and admit a value outside the range.
std::int64_t WholeNumberArgument(duk_context* ctx, duk_idx_t index, std::string_view what, std::int64_t min,
                                 std::int64_t max)
{
    const double value = NumberArgument(ctx, index, what);
    // Compared as doubles: no cast of a value out of range.
    if (std::trunc(value) != value || value < double(min) || value > double(max))
        throw ScriptError(std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max));
    return std::int64_t(value);
}

void PushString(duk_context* ctx, std::string_view text)
{
    const std::string engineText = ToEngineText(text);
    duk_push_lstring(ctx, engineText.data(), engineText.size());
}

void PushStrings(duk_context* ctx, const std::vector<std::string>& texts)
{
    const duk_idx_t array = duk_push_array(ctx);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PushString(ctx, texts[i]);
        duk_put_prop_index(ctx, array, duk_uarridx_t(i));
    }
}

void PutString(duk_context* ctx, const char* key, std::string_view value)
{
    // The object must be on top when this is called; the push moves it to -2 and the store pops
    // the value again. Calls of PutString, PutBool and PutNumber can therefore follow one another.
    PushString(ctx, value);
    duk_put_prop_string(ctx, -2, key);
}

void PutBool(duk_context* ctx, const char* key, bool value)
{
    duk_push_boolean(ctx, value);
    duk_put_prop_string(ctx, -2, key);
}

void PutNumber(duk_context* ctx, const char* key, double value)
{
    duk_push_number(ctx, value);
    duk_put_prop_string(ctx, -2, key);
}

} // namespace scripting

} // namespace pagehost

/** The engine's execution check; its heap's user data is the engine's watchdog. */
extern "C" duk_bool_t pagehost_script_interrupted(void* udata)
{
    return udata && static_cast<pagehost::scripting::ScriptWatchdog*>(udata)->Interrupted() ? 1 : 0;
}

namespace pagehost {

// The Duktape heap holds the address of `watchdog`, and its stash that of `bindings`, so a Heap
// cannot be copied. The destructor's body destroys the heap before the members go, so finalizers
// that run then still find both.
struct ScriptEngine::Heap {
    Heap(Host& host, std::ostream& out) : bindings{host, out, watchdog}
    {
        ctx = duk_create_heap(nullptr, nullptr, nullptr, &watchdog, &scripting::Fatal);
        // Throwing here skips the destructor, so duk_destroy_heap is not called with a null
        // context.
        if (!ctx)
            throw std::runtime_error("cannot create the JavaScript heap");
    }
    ~Heap() { duk_destroy_heap(ctx); }
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    scripting::ScriptWatchdog watchdog;
    scripting::Bindings bindings;
    duk_context* ctx = nullptr;
};

ScriptEngine::ScriptEngine(Host& host, std::ostream& out) : heap_(std::make_unique<Heap>(host, out))
{
    duk_context* ctx = heap_->ctx;
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, &heap_->bindings);
    duk_put_prop_string(ctx, -2, scripting::kBindingsKey);
    duk_pop(ctx);

    // $.writeln(text, ...): the texts in one line on standard output.
    duk_push_object(ctx);
    static constexpr scripting::Function kDollar[] = {
        {"writeln", &scripting::Guarded<&scripting::WriteLine>, DUK_VARARGS},
    };
    scripting::PutFunctions(ctx, -1, kDollar);
    duk_put_global_string(ctx, "$");

    scripting::DefineHostObject(ctx);
    scripting::DefineAppObject(ctx, host);
}

ScriptEngine::~ScriptEngine() = default;

std::optional<std::string> ScriptEngine::Run(const std::string& name, std::string_view source)
{
    scripting::ScriptWatchdog& watchdog = heap_->watchdog;
    // Refuses a script started from within a running one: Begin would restart the clock and forget
    // a stop already asked of the outer script.
    if (watchdog.Running())
        return name + ": not run: another script is running";
    duk_context* ctx = heap_->ctx;
    watchdog.Begin();
    duk_push_lstring(ctx, source.data(), source.size());
    // The name goes on top of the source because duk_pcompile takes the file name from there. It
    // replaces both with one value, the function or the error.
    duk_push_lstring(ctx, name.data(), name.size());
    std::optional<std::string> failure;
    // Compile error, thrown value or result, exactly one value is left, so one pop balances the
    // stack. Failure comes before End because making text of an error can run the script's own
    // toString, which the time limit still covers.
    if (duk_pcompile(ctx, 0) != DUK_EXEC_SUCCESS || duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS)
        failure = scripting::Failure(ctx, name, watchdog);
    duk_pop(ctx);
    watchdog.End();
    return failure;
}

namespace {

/** The text of the script file `path`; none, with errno set, when it cannot be read (a folder cannot). */
std::optional<std::string> ReadScript(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    struct stat info{};
    // Opening a folder for reading can succeed, so it is recognised here. errno is set after the
    // close, which might change it.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return std::nullopt;
    }
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return text;
}

} // namespace

void ScriptEngine::SetTimeLimit(std::optional<Seconds> limit)
{
    using Duration = scripting::ScriptWatchdog::Clock::duration;
    heap_->watchdog.SetTimeLimit(limit ? std::optional(std::chrono::duration_cast<Duration>(*limit)) : std::nullopt);
}

void ScriptEngine::SetPulse(std::function<void()> pulse, std::chrono::milliseconds interval)
{
    heap_->watchdog.SetPulse(std::move(pulse), interval);
}

void ScriptEngine::Stop() { heap_->watchdog.Stop(); }

bool ScriptEngine::Running() const { return heap_->watchdog.Running(); }

std::string FormatSeconds(double seconds)
{
    // The shortest text that reads back as the same number, never in exponent form.
    char text[64];
    // 2.0 gives "2" and 0.25 gives "0.25". A number too long for the buffer, such as 1e300, goes
    // to std::to_string instead.
    const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), seconds, std::chars_format::fixed);
    return ec == std::errc() ? std::string(text, end) : std::to_string(seconds);
}

std::optional<std::string> ScriptEngine::RunFile(const std::string& path)
{
    const std::optional<std::string> source = ReadScript(path);
    if (!source)
        return path + ": cannot read the script: " + std::strerror(errno);
    return Run(path, *source);
}

bool RunScripts(Host& host, const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
                std::optional<ScriptEngine::Seconds> timeLimit)
{
    // One engine serves all the files, so globals left by one script are seen by the next. The
    // time limit applies to each file anew.
    ScriptEngine engine(host, out);
    engine.SetTimeLimit(timeLimit);
    for (const std::string& file : files) {
        // Asked before each file, the first included. A quit skips the rest and still counts as
        // success.
        if (host.QuitRequested())
            break;
        if (const std::optional<std::string> failure = engine.RunFile(file)) {
            err << "pagehost: " << *failure << std::endl;
            return false;
        }
    }
    return true;
}

} // namespace pagehost
