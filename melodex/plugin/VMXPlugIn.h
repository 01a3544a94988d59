#pragma once
// The plug-in object, the process-wide session reference and the plug-in's
// identity towards the maker's shared services.

#include <sdk/IPlugIn.h>
#include <sdk/PMString.h>
#include <sdk/WBaseResourceAccess.h>

class ISession;

/** The host's session, as handed over by Load and Register; null before and after. Not counted. */
extern ISession* gHostSession;

/** "VM-01-I000010" */
extern const PMString kVMXProductCode;
/** "4.0.6" */
extern const PMString kVMXVersionString;

/** The library's own file, recorded when the library is attached to the process. */
extern WBaseResourceAccess::ResourceFileInfo gVMXResourceFileInfo;

class VMXPlugIn final : public IPlugIn {
public:
    bool Load(ISession* session) override;
    bool Unload() override;
    bool CanUnloadWhileRunning() override;
    bool IsRequiredAtStartup() override;
    void ApplicationStateChanged(int32 state) override;
    PluginID GetPluginID() const override;
    void SetPluginID(PluginID id) override;
    IDFile GetResourceFile() const override;
    void Register(uint32 id, ISession* session) override;
    ~VMXPlugIn() override = default;

private:
    PluginID id_ = kInvalidPlugin;
};

/** Records the library's own file in gVMXResourceFileInfo; a library without a path gets the no-file mark. */
void VMXRecordLibraryFile(const char* path);

extern "C" IPlugIn* GetPlugIn();
