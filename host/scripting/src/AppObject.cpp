// The global `app` object: the application as a script object, with one
// method per scripting event the plug-ins provide on it.

#include "Duk.h"

#include <pagehost/Host.h>
#include <pagehost/ScriptingModel.h>
#include <sdk/HostIDs.h>

#include <cmath>
#include <map>
#include <optional>

namespace pagehost::scripting {
namespace {

/** The hidden property of a method function: the method's name. */
constexpr const char* kMethodKey = DUK_HIDDEN_SYMBOL("method");

/** The script value at `index` as ScriptData; none for undefined and null, which count as not passed. */
std::optional<ScriptData> ToScriptData(duk_context* ctx, duk_idx_t index, const std::string& what)
{
    // Reading an array pushes its elements on the stack, which would make a relative index such as
    // -1 point at the wrong value; the absolute index stays right.
    index = duk_normalize_index(ctx, index);
    ScriptData value;
    if (duk_is_undefined(ctx, index) || duk_is_null(ctx, index))
        return std::nullopt;
    if (duk_is_string(ctx, index)) {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        // A script's text is never a string key.
        value.SetPMString(PMString(FromEngineText(std::string_view(text, length)), PMString::kNoTranslate));
    } else if (duk_is_boolean(ctx, index)) {
        value.SetBoolean(duk_get_boolean(ctx, index) ? 1 : 0);
    } else if (duk_is_number(ctx, index)) {
        const double number = duk_get_number(ctx, index);
        // Whole numbers in the 16-bit range go as integers, the rest as doubles: 3 becomes an
        // Int16, while 3.5, 40000 and NaN stay numbers.
        if (std::trunc(number) == number && number >= -32768 && number <= 32767)
            value.SetInt16(int16(number));
        else
            value.SetNumber(number);
    } else if (duk_is_array(ctx, index)) {
        K2Vector<ScriptData> items;
        const duk_size_t length = duk_get_length(ctx, index);
        for (duk_size_t i = 0; i < length; ++i) {
            duk_get_prop_index(ctx, index, duk_uarridx_t(i));
            // The element is read at the top of the stack and popped before the next one; nested
            // arrays recurse. `what` is passed on, so an error inside a list still names the
            // parameter.
            std::optional<ScriptData> item = ToScriptData(ctx, -1, what);
            duk_pop(ctx);
            // An undefined or null element becomes an empty ScriptData so that later ones keep
            // their places: [1, null, 3] gives three items.
            items.push_back(item ? std::move(*item) : ScriptData());
        }
        value.SetList(items);
    } else {
        throw ScriptError(what + " must be a string, number, boolean or array");
    }
    return value;
}

// Leaves exactly one value on the stack, undefined if no getter succeeds. The getters are tried in
// turn and the first success decides the type.
void PushScriptData(duk_context* ctx, const ScriptData& value)
{
    PMString text;
    bool16 flag = 0;
    double number = 0;
    K2Vector<ScriptData> items;
    if (value.GetPMString(text) == kSuccess) {
        PushString(ctx, text.GetUTF8String());
    } else if (value.GetBoolean(&flag) == kSuccess) {
        duk_push_boolean(ctx, flag != 0);
    } else if (value.GetNumber(&number) == kSuccess) {
        duk_push_number(ctx, number);
    } else if (value.GetList(items) == kSuccess) {
        // The returned index counts from the bottom of the stack, so it still names the array
        // while items are pushed above it.
        const duk_idx_t array = duk_push_array(ctx);
        for (int i = 0; i < items.size(); ++i) {
            PushScriptData(ctx, items[i]);
            duk_put_prop_index(ctx, array, duk_uarridx_t(i));
        }
    } else {
        duk_push_undefined(ctx);
    }
}

/** True for a plain object: what a script passes to give the parameters by name. */
bool IsParameterObject(duk_context* ctx, duk_idx_t index)
{
    return duk_is_object(ctx, index) && !duk_is_array(ctx, index) && !duk_is_function(ctx, index) &&
           !duk_is_buffer_data(ctx, index);
}

/** The call's arguments by parameter code: positional in declared order, or one object by name. */
std::map<ScriptID, ScriptData> Parameters(duk_context* ctx, const ScriptMethod& method)
{
    const std::vector<pmres::ScriptParameter>& declared = method.event.parameters;
    const std::string& name = method.event.name;
    const duk_idx_t count = duk_get_top(ctx);
    std::map<ScriptID, ScriptData> parameters;
    // A value that counts as not passed gets no map entry, so the event sees it as missing rather
    // than as empty.
    auto put = [&](const pmres::ScriptParameter& p, duk_idx_t index) {
        if (std::optional<ScriptData> value =
                ToScriptData(ctx, index, name + ": the parameter '" + p.name + "'"))
            parameters.emplace(p.code, std::move(*value));
    };

    // An object counts as named parameters only when it is the sole argument and the event
    // declares some. For an event without parameters it falls through to the count check and is
    // refused.
    if (count == 1 && !declared.empty() && IsParameterObject(ctx, 0)) {
        // The names are all checked before a value is read, so a misspelt one is an error instead
        // of being silently ignored.
        duk_enum(ctx, 0, DUK_ENUM_OWN_PROPERTIES_ONLY);
        while (duk_next(ctx, -1, 0)) {
            // Copied before the pop, since the engine's text may go once its value leaves the
            // stack.
            const std::string key = FromEngineText(duk_safe_to_string(ctx, -1));
            duk_pop(ctx);
            bool known = false;
            for (const pmres::ScriptParameter& p : declared)
                known = known || p.name == key;
            if (!known) {
                duk_pop(ctx);
                throw ScriptError(name + ": no parameter named '" + key + "'");
            }
        }
        duk_pop(ctx);
        for (const pmres::ScriptParameter& p : declared) {
            // A declared parameter that the object lacks reads as undefined, which `put` leaves
            // out.
            duk_get_prop_string(ctx, 0, p.name.c_str());
            put(p, -1);
            duk_pop(ctx);
        }
        return parameters;
    }
    // Only too many arguments are refused here; with fewer, the remaining parameters are simply
    // absent from the map.
    if (std::size_t(count) > declared.size())
        throw ScriptError(name + ": takes " + std::to_string(declared.size()) + " parameter" +
                          (declared.size() == 1 ? "" : "s") + ", not " + std::to_string(count));
    for (duk_idx_t i = 0; i < count; ++i)
        put(declared[std::size_t(i)], i);
    return parameters;
}

// One C function serves all the methods of `app`: it learns which one was called from the hidden
// name on the function object being run.
duk_ret_t CallEvent(duk_context* ctx, Bindings& b)
{
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kMethodKey);
    const std::string methodName = duk_safe_to_string(ctx, -1);
    duk_pop_2(ctx);
    // Looked up by name at each call instead of keeping a pointer in the function, so an event
    // that has gone since `app` was built gives a script error.
    const ScriptMethod* method = b.host.Scripting().Find(kApplicationObjectScriptElement, methodName);
    if (!method)
        throw ScriptError("app." + methodName + ": the event is no longer offered");
    const std::map<ScriptID, ScriptData> parameters = Parameters(ctx, *method);
    const ScriptCallResult result = b.host.CallScriptEvent(*method, parameters);
    if (result.code != kSuccess)
        throw ScriptError(result.failure);
    PushScriptData(ctx, result.returned);
    return 1;
}

} // namespace

// Builds `app` from the methods offered at this moment; one that appears later is not on the
// object until this runs again.
void DefineAppObject(duk_context* ctx, Host& host)
{
    duk_push_object(ctx);
    for (const ScriptMethod* method : host.Scripting().MethodsOf(kApplicationObjectScriptElement)) {
        duk_push_c_function(ctx, &Guarded<&CallEvent>, DUK_VARARGS);
        PushString(ctx, method->methodName);
        duk_put_prop_string(ctx, -2, kMethodKey);
        // Storing the hidden name took the string off the stack, so the function is on top again
        // and -2 is now the `app` object.
        duk_put_prop_string(ctx, -2, method->methodName.c_str());
    }
    duk_put_global_string(ctx, "app");
}

} // namespace pagehost::scripting
