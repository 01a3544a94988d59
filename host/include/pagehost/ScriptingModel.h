#pragma once
// The host's scripting model: the events the plug-ins' scripting-element
// resources declare, each on the script objects its provider element names,
// and the call of an event through its provider. Knows no script language;
// main thread only.

#include <pagehost/ObjectModel.h>
#include <pagehost/PluginLoader.h>
#include <sdk/IScript.h>
#include <sdk/ScriptData.h>
#include <sdk/resources/Declarations.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pagehost {

/** The version of the scripting model this host offers. */
inline constexpr uint32 kHostScriptVersion = 4;
/** JavaScript, this host's one scripting language, in a resource's context. */
inline constexpr uint32 kJavaScriptLanguage = 1;

/** An event as scripts call it. */
struct ScriptMethod {
    pmres::ScriptEvent event;
    /** The class whose script-provider interface carries it out. */
    ClassID provider;
    /** The script object it is called on. */
    ScriptElementID object;
    /** The event's words camel-cased: "velmar melodex set volume" gives "velmarMelodexSetVolume". */
    std::string methodName;
    std::string pluginFile;
};

/** What a call of an event came to. */
struct ScriptCallResult {
    /** The provider's error code; 0 on success. */
    ErrorCode code = kSuccess;
    /** What the provider handed back; empty when nothing. */
    ScriptData returned;
    /** Empty on success; otherwise one line naming the event and, where known, the parameter at fault. */
    std::string failure;
};

/** "velmar melodex set volume" → "velmarMelodexSetVolume"; empty for a name without words. */
std::string CamelCaseMethodName(std::string_view eventName);
/** How a value type reads in a message: "a string", "a 16-bit integer", ... */
std::string DescribeScriptType(const pmres::ScriptType& type);

class ScriptingModel {
public:
    using Diagnostics = std::function<void(const std::string&)>;

    ScriptingModel(ObjectModel& objects, Diagnostics diagnostics);

    /**
     * Takes the events of every plug-in's scripting-element resources whose
     * context fits this host (language `language`, product `product`), in
     * load and resource order. An event without a provider, an element ID or
     * a method name taken before, or a malformed declaration is reported and
     * left out.
     */
    void Build(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins, uint32 language, uint32 product);
    void Clear() { methods_.clear(); }

    /** The events offered on script objects of kind `object`, in the order they were taken. */
    std::vector<const ScriptMethod*> MethodsOf(ScriptElementID object) const;
    const ScriptMethod* Find(ScriptElementID object, std::string_view methodName) const;

    /**
     * Calls `method` on `target` with `parameters` by code: creates the
     * provider boss, hands it the event data, releases it. A nonzero error
     * code comes with a failure line; when the provider failed after asking
     * for a parameter that was missing or not of its declared type, the line
     * names that parameter.
     */
    ScriptCallResult Call(const ScriptMethod& method, const std::map<ScriptID, ScriptData>& parameters,
                          IScript* target);

private:
    bool Accepts(const pmres::ScriptElements& resource, uint32 language, uint32 product) const;
    void Report(const std::string& line) const;

    ObjectModel& objects_;
    Diagnostics diagnostics_;
    std::vector<ScriptMethod> methods_;
};

} // namespace pagehost
