#pragma once
// The interface of a plug-in library's single plug-in object, and its export.

#include <sdk/IDFile.h>
#include <sdk/IDs.h>

class ISession;

class IPlugIn {
public:
    /** Application states passed to ApplicationStateChanged. */
    enum AppState : int32 { kAppStarted = 1, kAppShuttingDown = 2 };

    /** The host hands over its session; answers whether the plug-in can run. */
    virtual bool Load(ISession* session) = 0;
    /** The host is about to unload the library; answers whether it may. */
    virtual bool Unload() = 0;
    /** True when the host may unload the plug-in while the application runs. */
    virtual bool CanUnloadWhileRunning() = 0;
    /** True when the host must load the plug-in at start-up rather than on first use. */
    virtual bool IsRequiredAtStartup() = 0;
    /** Tells the plug-in that the application reached `state`. */
    virtual void ApplicationStateChanged(int32 state) = 0;
    virtual PluginID GetPluginID() const = 0;
    virtual void SetPluginID(PluginID id) = 0;
    /** The file that holds the plug-in's resources. */
    virtual IDFile GetResourceFile() const = 0;
    /** Registers the plug-in's implementation factories with the session's registry. */
    virtual void Register(uint32 id, ISession* session) = 0;
    virtual ~IPlugIn() = default;
};

/** The one function a plug-in library exports, by that name with C linkage. */
using GetPlugInFn = IPlugIn* (*)();
inline constexpr const char* kGetPlugInSymbol = "GetPlugIn";
