#pragma once
// Carries out the plug-in's fifteen scripting events: reads the event's
// parameters, makes one bridge operation, hands back what it found and, after
// the events that move the player, asks the panel to redisplay. Keeps nothing
// between events; the host calls it on the main thread.

#include <sdk/CScriptProvider.h>

class VMXScriptProvider : public CScriptProvider {
public:
    explicit VMXScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}
    ~VMXScriptProvider() override = default;

    /**
     * Counts the operation, then dispatches on `eventID`. Answers 1 for an
     * event it does not know or a parameter that is missing or of the wrong
     * kind (nothing else happens then); otherwise 0, also when the bridge
     * failed and showed its alert.
     */
    ErrorCode HandleEvent(ScriptID eventID, IScriptEventData* data, IScript* object) override;

    using CScriptProvider::HandleEvent;
};
