#pragma once
// A script provider: carries out the scripting events (and property accesses)
// that its script-element resource declares for it. The host calls it on the
// main thread; the event data and script objects are borrowed for the call.

#include <sdk/ErrorCode.h>
#include <sdk/IPMUnknown.h>
#include <sdk/IScript.h>
#include <sdk/IScriptEventData.h>

class IScriptProvider : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x7704 };

    /** Finds the child object of kind `objectType` that `data` names under `parent`; sets it as the return data. */
    virtual ErrorCode GetObjectW(ScriptElementID objectType, IScriptEventData* data, IScript* parent) = 0;
    /** Carries out the event `eventID` (its script ID) on each of `objects`. 0 on success. */
    virtual ErrorCode HandleEvent(ScriptID eventID, IScriptEventData* data, const ScriptList& objects) = 0;
    /** Gets or sets the property `propertyID` of each of `objects`. */
    virtual ErrorCode AccessProperty(ScriptID propertyID, IScriptEventData* data, const ScriptList& objects) = 0;
    /** Gets or sets several properties of each of `objects`. */
    virtual ErrorCode AccessProperties(const K2Vector<ScriptID>& propertyIDs, IScriptEventData* data,
                                       const ScriptList& objects) = 0;

protected:
    ~IScriptProvider() = default;
};
