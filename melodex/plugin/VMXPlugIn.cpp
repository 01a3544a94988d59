/*
 * Holds the single plug-in object, the session pointer that the other files use to reach the
 * workspace, and the record of the library's own file. The file is recorded while the library
 * loads, before the host calls in. The host then gets the object from GetPlugIn, and Register
 * hands it the implementations linked in by static entries.
 */
#include "VMXPlugIn.h"
#include "VMXRegistration.h"

#include "utils/VMXUtils.h"

#include <sdk/FactoryTypes.h>
#include <sdk/HostIDs.h>
#include <sdk/ISession.h>
#include <sdk/InterfacePtr.h>

#include <dlfcn.h>
#include <filesystem>

ISession* gHostSession = nullptr;

// Built in this order and destroyed in reverse at process detach: plug-in
// object, resource-file record, version string, product code.
const PMString kVMXProductCode("VM-01-I000010", PMString::kNoTranslate);
const PMString kVMXVersionString("4.0.6", PMString::kNoTranslate);
WBaseResourceAccess::ResourceFileInfo gVMXResourceFileInfo;

namespace {

VMXPlugIn gPlugIn;

/** The library's entry: records the library's own file when it is attached to the process. */
struct VMXLibraryEntry {
    VMXLibraryEntry()
    {
        Dl_info info{};
        // GetPlugIn lies in this library, so looking up its address yields this library's path;
        // dladdr returns 0 on failure.
        const bool found = dladdr(reinterpret_cast<const void*>(&GetPlugIn), &info) != 0 && info.dli_fname;
        VMXRecordLibraryFile(found ? info.dli_fname : nullptr);
    }
};
// Must stay below gVMXResourceFileInfo: statics in one file are built from top to bottom, and the
// record has to exist before it is filled.
const VMXLibraryEntry gLibraryEntry;

} // namespace

void VMXRecordLibraryFile(const char* path)
{
    if (!path || !*path) {
        gVMXResourceFileInfo = {};
        gVMXResourceFileInfo.noFile = true;
        return;
    }
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    IDFile file;
    // If the path cannot be made absolute, it is kept as it was given.
    file.SetTString(ec ? std::string(path) : full.string());
    gVMXResourceFileInfo = {};
    gVMXResourceFileInfo.file = file;
    gVMXResourceFileInfo.noFile = false;
}

bool VMXPlugIn::Load(ISession* session)
{
    gHostSession = session;
    return true;
}

bool VMXPlugIn::Unload()
{
    // From here on the workspace lookups return null.
    gHostSession = nullptr;
    VMXUtils::DiscardPlayerState();
    return true;
}

bool VMXPlugIn::CanUnloadWhileRunning() { return false; }

bool VMXPlugIn::IsRequiredAtStartup() { return true; }

void VMXPlugIn::ApplicationStateChanged(int32 /*state*/) {}

PluginID VMXPlugIn::GetPluginID() const { return id_; }

void VMXPlugIn::SetPluginID(PluginID id) { id_ = id; }

IDFile VMXPlugIn::GetResourceFile() const
{
    const WBaseResourceAccess access(gVMXResourceFileInfo);
    return access.GetResourceFile();
}

void VMXPlugIn::Register(uint32 id, ISession* session)
{
    // Set here as well as in Load, so the session is available whichever of the two the host calls
    // first.
    gHostSession = session;
    InterfacePtr<IImplementationRegistry> registry(session, IID_IIMPLEMENTATIONREGISTRY);
    if (!registry)
        return;
    for (const VMXRegistrationEntry* entry = VMXRegistrationEntry::Head(); entry; entry = entry->next)
        registry->RegisterImplementation(id, entry->id, entry->create, entry->destroy, entry->size,
                                         entry->readWrite, entry->trailing);
}

// C linkage and default visibility let the host find the function by its plain name. The object is
// static, so the caller must not delete it.
extern "C" __attribute__((visibility("default"))) IPlugIn* GetPlugIn() { return &gPlugIn; }
