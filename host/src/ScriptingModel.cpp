/*
 * Turns the scripting elements that plugins declare into a flat list of callable methods, and runs
 * one of them on request. Build gathers the events and providers that suit this host and joins
 * them by element ID into methods_. MethodsOf and Find then read that list, and Call creates the
 * method's provider and hands it the event together with the caller's parameters. Methods are
 * found by object and camel-case name. Declarations that cannot be used are dropped while the rest
 * are kept, mostly with a line to the diagnostics callback.
 */
#include <pagehost/ScriptingModel.h>

#include "HexId.h"

#include <sdk/IScriptProvider.h>
#include <sdk/InterfacePtr.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

namespace pagehost {
namespace {

/** The event data of one call: the script's parameters by code, what the provider asked for and handed back. */
class HostScriptEventData final : public IScriptEventData {
public:
    // Keeps a reference to the caller's map, which must outlive this object; Call meets this by
    // building it on its own stack.
    explicit HostScriptEventData(const std::map<ScriptID, ScriptData>& parameters) : parameters_(parameters) {}

    ErrorCode ExtractRequestData(ScriptID parameter, ScriptData& data) override
    {
        // Recorded before the lookup, so that a parameter the caller did not give is in the list
        // too. Call needs that to name a missing parameter.
        requested_.push_back(parameter);
        const auto it = parameters_.find(parameter);
        if (it == parameters_.end())
            return kFailure;
        data = it->second;
        return kSuccess;
    }
    // A later value replaces an earlier one; without any call, Returned() gives a
    // default-constructed ScriptData.
    void SetReturnData(const ScriptData& data) override { returned_ = data; }

    const std::vector<ScriptID>& Requested() const { return requested_; }
    const ScriptData& Returned() const { return returned_; }

private:
    const std::map<ScriptID, ScriptData>& parameters_;
    std::vector<ScriptID> requested_;
    ScriptData returned_;
};

// Used by Call after a failure, to tell whether the parameter the provider last asked for had the
// wrong type.
bool IsOfType(const ScriptData& value, const pmres::ScriptType& type)
{
    using Kind = pmres::ScriptType::Kind;
    switch (type.kind) {
    case Kind::Nothing:
        return value.IsEmpty();
    case Kind::String:
        return value.GetKind() == ScriptData::Kind::kString;
    case Kind::Int16:
        return value.GetKind() == ScriptData::Kind::kInt16;
    case Kind::Boolean:
        return value.GetKind() == ScriptData::Kind::kBoolean;
    // A declared length of 0 stands for a list of any size. With a length of 2, a list of three
    // strings is refused, and so is a list of two whose second item is an integer.
    case Kind::StringList: {
        K2Vector<ScriptData> items;
        if (value.GetList(items) != kSuccess || (type.length != 0 && items.size() != type.length))
            return false;
        return std::all_of(items.begin(), items.end(),
                           [](const ScriptData& item) { return item.GetKind() == ScriptData::Kind::kString; });
    }
    }
    return false;
}

/** A fault of the event's declaration that keeps scripts from calling it; empty when none. */
std::string DeclarationFault(const pmres::ScriptEvent& event)
{
    // Codes must be unique because the parameter map is keyed by them, and names because callers
    // are told of parameters by name.
    std::set<uint32> codes;
    std::set<std::string> names;
    for (const pmres::ScriptParameter& p : event.parameters) {
        if (p.type.kind == pmres::ScriptType::Kind::Nothing)
            return "its parameter '" + p.name + "' has no type";
        // The camel-case form is tested instead of the name itself, so that a name made of blanks
        // counts as none.
        if (CamelCaseMethodName(p.name).empty())
            return "a parameter has no name";
        if (!codes.insert(p.code.Get()).second)
            return "two parameters have the code " + HexId(p.code.Get());
        if (!names.insert(p.name).second)
            return "two parameters are named '" + p.name + "'";
    }
    return {};
}

} // namespace

// Joins the words of an event name: "place file" becomes "placeFile", and "Export PDF" becomes
// "exportPDF". Only the first letter of a word is changed, so capitals inside a word survive. A
// name that is empty or all blanks gives an empty string, which Build and DeclarationFault take as
// having no name.
std::string CamelCaseMethodName(std::string_view eventName)
{
    std::string out;
    bool wordStart = true;
    for (const char c : eventName) {
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        // The cast is needed because std::toupper is undefined for negative values, which a plain
        // char can hold for bytes above 0x7F.
        const auto u = static_cast<unsigned char>(c);
        out.push_back(wordStart && !out.empty() ? char(std::toupper(u)) : c);
        wordStart = false;
    }
    // Done last, so that the first letter is small whether or not blanks came before it.
    if (!out.empty())
        out[0] = char(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
}

std::string DescribeScriptType(const pmres::ScriptType& type)
{
    using Kind = pmres::ScriptType::Kind;
    switch (type.kind) {
    case Kind::Nothing:
        return "nothing";
    case Kind::String:
        return "a string";
    case Kind::Int16:
        return "a 16-bit integer";
    case Kind::Boolean:
        return "a boolean";
    case Kind::StringList:
        // A length of 0 means any number of strings, the same reading as in IsOfType.
        return type.length ? "a list of " + std::to_string(type.length) + " strings" : "a list of strings";
    }
    return "a value";
}

ScriptingModel::ScriptingModel(ObjectModel& objects, Diagnostics diagnostics)
    : objects_(objects), diagnostics_(std::move(diagnostics))
{
}

void ScriptingModel::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

// True when at least one context fits in all of its fields; fields are not combined across
// contexts, and a resource without contexts is refused.
bool ScriptingModel::Accepts(const pmres::ScriptElements& resource, uint32 language, uint32 product) const
{
    return std::any_of(resource.contexts.begin(), resource.contexts.end(), [&](const pmres::ScriptContext& c) {
        // The locale packs the language into the upper 16 bits and the product into the lower 16:
        // 0x00030002 is language 3, product 2. Either half may be the wildcard.
        const uint32 contextLanguage = c.locale >> 16;
        const uint32 contextProduct = c.locale & 0xFFFF;
        return c.version <= kHostScriptVersion &&
               (c.scriptLanguage == 0 || c.scriptLanguage == kJavaScriptLanguage) &&
               c.providerInterface == IID_ISCRIPTPROVIDER &&
               (contextLanguage == pmres::kAnyLanguage || contextLanguage == language) &&
               (contextProduct == pmres::kAnyProduct || contextProduct == product);
    });
}

// Works in two passes, events first and providers second, so a provider may name an event declared
// further down or in another plugin. The order of the plugins matters, because the first
// declaration of an event ID wins, and so does the first method of a given name on an object.
// Pointers handed out earlier by Find or MethodsOf are invalid after this call.
void ScriptingModel::Build(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins, uint32 language,
                           uint32 product)
{
    methods_.clear();
    // An event that passed the checks, with the plugin that declared it; provided is set once a
    // usable provider names it. The pointers lead into the plugins' resources and are used during
    // Build alone.
    struct Declared {
        const pmres::ScriptEvent* event;
        const LoadedPlugin* plugin;
        bool provided = false;
    };
    std::unordered_map<ScriptElementID, Declared> events;
    std::vector<std::pair<const pmres::ScriptProviderElement*, const LoadedPlugin*>> providers;
    // Events reported as left out, or not offered in this version: their providers need not say so again.
    std::set<ScriptElementID> leftOut;

    for (const auto& plugin : plugins)
        for (const pmres::ScriptElements* resource : plugin->resources.All<pmres::ScriptElements>()) {
            const std::string where = plugin->file + ": scripting elements " + std::to_string(resource->id.Get());
            if (!Accepts(*resource, language, product)) {
                Report(where + " are declared for no context of this host; their events are left out");
                continue;
            }
            for (const pmres::ScriptElement& element : resource->elements) {
                if (const auto* provider = std::get_if<pmres::ScriptProviderElement>(&element)) {
                    // A provider whose last version is before the host's is passed over without a
                    // report.
                    if (provider->lastVersion >= kHostScriptVersion)
                        providers.emplace_back(provider, plugin.get());
                    continue;
                }
                const auto& event = std::get<pmres::ScriptEvent>(element);
                if (event.lastVersion < kHostScriptVersion) {
                    // Not reported, as an event that ended before this version is no fault;
                    // remembering its ID keeps its providers from being blamed for naming it.
                    leftOut.insert(event.element);
                    continue;
                }
                const std::string name = "event " + HexId(event.element.Get()) + " '" + event.name + "'";
                // The event's own name is tested first; the condition after the semicolon then
                // lets a non-empty fault of either kind into the branch.
                if (const std::string fault = CamelCaseMethodName(event.name).empty() ? "it has no name"
                                                                                       : DeclarationFault(event);
                    !fault.empty()) {
                    Report(where + ": " + name + " is left out: " + fault);
                    leftOut.insert(event.element);
                    continue;
                }
                // emplace leaves an existing entry alone, so the first declaration stays. An event
                // left out above is not in this map, so a later valid one with the same ID can
                // still take its place.
                if (!events.emplace(event.element, Declared{&event, plugin.get()}).second)
                    Report(where + ": " + name + " is left out: its element ID is declared before");
            }
        }

    for (const auto& [provider, plugin] : providers) {
        const std::string where = plugin->file + ": the provider " + HexId(provider->provider.Get());
        const std::vector<pmres::InterfaceBinding> bindings = objects_.ResolveInterfaces(provider->provider);
        // Checked here because Call asks for this same interface when it creates the provider;
        // without it, methods would be listed that can never run.
        if (std::none_of(bindings.begin(), bindings.end(),
                         [](const pmres::InterfaceBinding& b) { return b.iid == IID_ISCRIPTPROVIDER; })) {
            Report(where + " has no script-provider interface; its events are left out");
            continue;
        }
        for (ScriptElementID eventID : provider->events) {
            const auto it = events.find(eventID);
            if (it == events.end()) {
                // Looked up after events, so an ID that was left out once but declared properly
                // elsewhere is still joined to its provider.
                if (leftOut.count(eventID))
                    continue;
                Report(where + " names the event " + HexId(eventID.Get()) + ", which is not declared");
                continue;
            }
            // Set before the name check below, so an event whose methods all lose to earlier ones
            // is not reported a second time as having no provider.
            it->second.provided = true;
            // One method per pair of event and object: an event provided for three objects gives
            // three methods that share one provider.
            for (ScriptElementID object : provider->objects) {
                ScriptMethod method{*it->second.event, provider->provider, object,
                                    CamelCaseMethodName(it->second.event->name), it->second.plugin->file};
                // Searches the methods added so far, in this pass. Two events whose names differ
                // but give the same method name, such as "place file" and "Place File", clash here
                // when on the same object.
                if (Find(object, method.methodName)) {
                    Report(where + ": '" + method.methodName + "' on the object " + HexId(object.Get()) +
                           " is provided before; left out");
                    continue;
                }
                methods_.push_back(std::move(method));
            }
        }
    }
    for (const auto& [id, declared] : events)
        if (!declared.provided)
            Report(declared.plugin->file + ": the event " + HexId(id.Get()) + " '" + declared.event->name +
                   "' has no provider; left out");
}

// The pointers lead into methods_ and hold until the next Build; an object without methods gives
// an empty vector.
std::vector<const ScriptMethod*> ScriptingModel::MethodsOf(ScriptElementID object) const
{
    std::vector<const ScriptMethod*> out;
    for (const ScriptMethod& m : methods_)
        if (m.object == object)
            out.push_back(&m);
    return out;
}

// A linear search for an exact, case-sensitive match on the camel-case name; null when there is
// none. At most one method can match, since Build refuses duplicates.
const ScriptMethod* ScriptingModel::Find(ScriptElementID object, std::string_view methodName) const
{
    for (const ScriptMethod& m : methods_)
        if (m.object == object && m.methodName == methodName)
            return &m;
    return nullptr;
}

// Creates the provider anew for the call and passes it the event's script ID, the parameters and
// the target. The parameters are not checked beforehand: the provider reads what it needs, and
// when it fails, its last request is compared with the declaration to explain why.
ScriptCallResult ScriptingModel::Call(const ScriptMethod& method, const std::map<ScriptID, ScriptData>& parameters,
                                      IScript* target)
{
    ScriptCallResult result;
    const std::string& name = method.event.name;
    InterfacePtr<IScriptProvider> provider(
        static_cast<IScriptProvider*>(objects_.CreateBoss(method.provider, IID_ISCRIPTPROVIDER)));
    if (!provider) {
        result.code = kFailure;
        result.failure = name + ": its provider " + HexId(method.provider.Get()) + " cannot be created";
        return result;
    }
    HostScriptEventData data(parameters);
    ScriptList objects;
    // Without a target the provider gets an empty list, not a list holding null.
    if (target)
        objects.push_back(target);
    result.code = provider->HandleEvent(method.event.scriptID, &data, objects);
    if (result.code == kSuccess) {
        // A value set by the provider for an event declared to return nothing is not passed on.
        if (method.event.returnType.kind != pmres::ScriptType::Kind::Nothing)
            result.returned = data.Returned();
        return result;
    }
    // The provider stops at the first parameter it cannot read: the last one it asked for.
    if (!data.Requested().empty()) {
        const ScriptID code = data.Requested().back();
        const auto declared = std::find_if(method.event.parameters.begin(), method.event.parameters.end(),
                                           [&](const pmres::ScriptParameter& p) { return p.code == code; });
        // A code the event does not declare has no name or type to report, so it falls through to
        // the general message, as does a parameter that was given with the right type.
        if (declared != method.event.parameters.end()) {
            const auto given = parameters.find(code);
            if (given == parameters.end()) {
                result.failure = name + ": the parameter '" + declared->name + "' is missing";
                return result;
            }
            if (!IsOfType(given->second, declared->type)) {
                result.failure =
                    name + ": the parameter '" + declared->name + "' must be " + DescribeScriptType(declared->type);
                return result;
            }
        }
    }
    result.failure = name + ": failed with error code " + std::to_string(result.code);
    return result;
}

} // namespace pagehost
