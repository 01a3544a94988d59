#pragma once
// The data of one scripting event as its provider sees it: the parameters the
// script passed and the result the provider hands back. The host owns it for
// the length of one call to the provider; main thread only.

#include <sdk/ErrorCode.h>
#include <sdk/ScriptData.h>

class IScriptEventData {
public:
    /**
     * Places the parameter `parameter` (a four-character code of the event's
     * declaration) into `data`, which should be empty. kFailure, with `data`
     * left as it was, when the script did not pass it.
     */
    virtual ErrorCode ExtractRequestData(ScriptID parameter, ScriptData& data) = 0;
    /** Sets what the event hands back to the script; a later call replaces it. */
    virtual void SetReturnData(const ScriptData& data) = 0;

protected:
    ~IScriptEventData() = default;
};
