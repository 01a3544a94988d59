#pragma once
// Base for script providers, built with the owning boss. The list forms work
// object by object through the per-object forms and stop at the first
// failure. By default a provider has no child objects, events or properties:
// those operations answer kFailure; the Pre/Post hooks answer kSuccess.

#include <sdk/CPMUnknown.h>
#include <sdk/IScriptProvider.h>

class CScriptProvider : public CPMUnknown<IScriptProvider> {
public:
    explicit CScriptProvider(IPMUnknown* boss);

    ErrorCode GetObjectW(ScriptElementID objectType, IScriptEventData* data, IScript* parent) override;
    ErrorCode HandleEvent(ScriptID eventID, IScriptEventData* data, const ScriptList& objects) override;
    ErrorCode AccessProperty(ScriptID propertyID, IScriptEventData* data, const ScriptList& objects) override;
    ErrorCode AccessProperties(const K2Vector<ScriptID>& propertyIDs, IScriptEventData* data,
                               const ScriptList& objects) override;

    virtual ~CScriptProvider();

    /** Carries out the event on one object. */
    virtual ErrorCode HandleEvent(ScriptID eventID, IScriptEventData* data, IScript* object);

protected:
    virtual ErrorCode AccessProperty(ScriptID propertyID, IScriptEventData* data, IScript* object);
    /** Pre, access and Post for each property in turn. */
    virtual ErrorCode AccessProperties(const K2Vector<ScriptID>& propertyIDs, IScriptEventData* data, IScript* object);
    virtual ErrorCode PreAccessProperty(ScriptID propertyID, IScriptEventData* data, IScript* object);
    virtual ErrorCode PostAccessProperty(ScriptID propertyID, IScriptEventData* data, IScript* object);
    virtual ErrorCode PreAccessProperties(const K2Vector<ScriptID>& propertyIDs, IScriptEventData* data,
                                          IScript* object);
    virtual ErrorCode PostAccessProperties(const K2Vector<ScriptID>& propertyIDs, IScriptEventData* data,
                                           IScript* object);
    /** Sets the object's parent as the return data. */
    virtual ErrorCode AccessParent(IScriptEventData* data, IScript* object);
};
