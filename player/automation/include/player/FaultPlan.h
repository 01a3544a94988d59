#pragma once
// The player's automation objects behind a layer of decorators driven by a
// fault plan: any call of any object can be made to answer a chosen HRESULT,
// or S_OK without its out-object, and every call is recorded with its
// arguments. One decorator per interface, made from its description, whatever
// the backend. Tests use it in-process; jukebox serves it when asked to inject
// faults.
//
// Objects are named by identity, however they were reached: "app", "source",
// "playlists", "playlist[k]" (k: 1-based position in the library source's
// collection), "tracks[k]" (the tracks of playlist k), "track[k][j]" (the j-th
// track of playlist k) and "factory" (the class factory); "?" for a position
// that is not known. Calls are named by method: "get_Name", "get_Item",
// "PlayFirstTrack", "CreateInstance", ...

#include <player/AutomationObjects.h>

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace player {

class FaultPlan {
public:
    /** Calls `call` of `object` ("*": of any object) answer `result`, with null out-values, without reaching the player. */
    void Fail(std::string object, std::string call, HRESULT result);
    /** Calls `call` of `object` answer S_OK with a null out-object (zero, null for other out-values), without reaching the player. */
    void NoObject(std::string object, std::string call) { Fail(std::move(object), std::move(call), S_OK); }
    /** Lets those calls through again. */
    void Heal(const std::string& object, const std::string& call);
    void HealAll()
    {
        faults_.clear();
        delays_.clear();
    }
    /** Calls `call` of `object` first wait `ms` (a player that hangs), then go on as planned. */
    void Delay(std::string object, std::string call, std::chrono::milliseconds ms);
    /** Whether calls are recorded (on by default; a long-running server turns it off). */
    void SetRecording(bool recording) { recording_ = recording; }

    /** Every call made, in order, as `object.call(arguments)`: `app.put_SoundVolume(150)`, `playlists.get_ItemByName("Jazz")`. */
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    /** For the decorators: records the call and answers its planned result, if any. */
    std::optional<HRESULT> Intercept(const std::string& object, const std::string& call, const std::string& arguments);

private:
    std::map<std::pair<std::string, std::string>, HRESULT> faults_;
    std::map<std::pair<std::string, std::string>, std::chrono::milliseconds> delays_;
    bool recording_ = true;
    std::vector<std::string> calls_;
};

/** The decorators alive in this process. */
std::size_t LiveWrapperCount();

/** Decorates `factory` (and every object reached through it) under `plan`. */
com::ComPtr<IClassFactory> WrapFactory(com::ComPtr<IClassFactory> factory, std::shared_ptr<FaultPlan> plan);
com::ComPtr<IPlayerApp> WrapApp(com::ComPtr<IPlayerApp> app, std::shared_ptr<FaultPlan> plan);

} // namespace player
