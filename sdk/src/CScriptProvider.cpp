/*
 * Spreads script events and property accesses over lists of objects, one object at a time, down to
 * single-object methods that fail by default. A property access runs between a pre and a post
 * hook, which succeed by default. The first code other than kSuccess ends the whole run and is
 * returned; objects already handled are not rolled back.
 */
#include <sdk/CScriptProvider.h>

CScriptProvider::CScriptProvider(IPMUnknown* boss) : CPMUnknown<IScriptProvider>(boss) {}

CScriptProvider::~CScriptProvider() = default;

ErrorCode CScriptProvider::GetObjectW(ScriptElementID, IScriptEventData*, IScript*) { return kFailure; }

ErrorCode CScriptProvider::HandleEvent(ScriptID eventID, IScriptEventData* data, const ScriptList& objects)
{
    // An empty list returns kSuccess without a call, although the single-object default returns
    // kFailure.
    for (IScript* object : objects)
        if (const ErrorCode code = HandleEvent(eventID, data, object); code != kSuccess)
            return code;
    return kSuccess;
}

ErrorCode CScriptProvider::AccessProperty(ScriptID propertyID, IScriptEventData* data, const ScriptList& objects)
{
    for (IScript* object : objects) {
        ErrorCode code = PreAccessProperty(propertyID, data, object);
        // Each stage runs only if the one before succeeded, so a failing pre hook skips both the
        // access and the post hook.
        if (code == kSuccess)
            code = AccessProperty(propertyID, data, object);
        if (code == kSuccess)
            code = PostAccessProperty(propertyID, data, object);
        if (code != kSuccess)
            return code;
    }
    return kSuccess;
}

ErrorCode CScriptProvider::AccessProperties(const K2Vector<ScriptID>& propertyIDs, IScriptEventData* data,
                                            const ScriptList& objects)
{
    // The batch hooks wrap the whole set of properties for one object, and the access between them
    // adds the hooks of each property. With two objects and three properties, a successful run
    // through the default makes two batch passes and six single accesses.
    for (IScript* object : objects) {
        ErrorCode code = PreAccessProperties(propertyIDs, data, object);
        if (code == kSuccess)
            code = AccessProperties(propertyIDs, data, object);
        if (code == kSuccess)
            code = PostAccessProperties(propertyIDs, data, object);
        if (code != kSuccess)
            return code;
    }
    return kSuccess;
}

ErrorCode CScriptProvider::HandleEvent(ScriptID, IScriptEventData*, IScript*) { return kFailure; }

ErrorCode CScriptProvider::AccessProperty(ScriptID, IScriptEventData*, IScript*) { return kFailure; }

ErrorCode CScriptProvider::AccessProperties(const K2Vector<ScriptID>& propertyIDs, IScriptEventData* data,
                                            IScript* object)
{
    // Properties are taken in the order given, so when the second of three fails, the first has
    // been accessed and the third is not tried.
    for (ScriptID property : propertyIDs) {
        ErrorCode code = PreAccessProperty(property, data, object);
        if (code == kSuccess)
            code = AccessProperty(property, data, object);
        if (code == kSuccess)
            code = PostAccessProperty(property, data, object);
        if (code != kSuccess)
            return code;
    }
    return kSuccess;
}

ErrorCode CScriptProvider::PreAccessProperty(ScriptID, IScriptEventData*, IScript*) { return kSuccess; }
ErrorCode CScriptProvider::PostAccessProperty(ScriptID, IScriptEventData*, IScript*) { return kSuccess; }
ErrorCode CScriptProvider::PreAccessProperties(const K2Vector<ScriptID>&, IScriptEventData*, IScript*)
{
    return kSuccess;
}
ErrorCode CScriptProvider::PostAccessProperties(const K2Vector<ScriptID>&, IScriptEventData*, IScript*)
{
    return kSuccess;
}

ErrorCode CScriptProvider::AccessParent(IScriptEventData*, IScript*) { return kFailure; }
