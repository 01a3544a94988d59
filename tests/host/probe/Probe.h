#pragma once
// What the probe plug-in's code saw, for tests that link it in. Main thread only.

#include "ProbeID.h"

#include <sdk/IActionComponent.h>
#include <sdk/IPlugIn.h>
#include <sdk/resources/Declarations.h>

#include <vector>

namespace probe {

struct Call {
    ClassID component;
    ActionID action;
    bool withContext = false;
    GSysPoint point;
    bool withWidget = false;
    bool operator==(const Call&) const = default;
};

/** One event call as the probe's provider saw it. */
struct ScriptCall {
    ScriptID event;
    /** The parameter codes it asked for, in order. */
    std::vector<ScriptID> requested;
    /** The script object's kind; invalid when there was none. */
    ScriptElementID object;
};

struct Observed {
    std::vector<ScriptCall> scriptCalls;
    std::vector<Call> actions;
    /** One entry per UpdateActionStates call: the actions and states of its list as the host filled it. */
    std::vector<std::vector<std::pair<ActionID, int16>>> updates;
    int componentsBuilt = 0;
    int componentsDestroyed = 0;
    bool checked = false;
};

/** Cleared by the plug-in's Load. */
Observed& Seen();

/** The plug-in's declarations. */
pmres::ResourceSet Resources();

} // namespace probe

/** The probe plug-in object. */
extern "C" IPlugIn* GetPlugIn();
