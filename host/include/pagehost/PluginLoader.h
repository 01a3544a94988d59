#pragma once
// Finding, loading and unloading plug-in libraries.
//
// Order for each library of the plug-in folder, by file name:
//  1. read its resources from the file (no code of it runs); refuse it when
//     they are missing or malformed, or its plug-in ID is already taken;
//  2. load the library and look up GetPlugIn;
//  3. SetPluginID with the ID of its version record;
//  4. Load(session);
//  5. Register(plug-in ID, session), through which it registers its factories;
//  6. add its class declarations to the object model.
// At exit, in reverse order: Unload(), forget its factories, close the library.

#include <pagehost/ObjectModel.h>
#include <sdk/IPlugIn.h>
#include <sdk/resources/Declarations.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ISession;

namespace pagehost {

struct LoadedPlugin {
    std::string file;
    PluginID id;
    pmres::ResourceSet resources;
    IPlugIn* plugin = nullptr;
    /** The dlopen handle; null for a plug-in linked into the process. */
    void* handle = nullptr;
};

class PluginLoader {
public:
    using Diagnostics = std::function<void(const std::string&)>;

    /** `diagnostics` gets the faults, `trace` what was loaded and unloaded. */
    PluginLoader(ObjectModel& objects, Diagnostics diagnostics, Diagnostics trace = {});
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    /** Loads every "*.so" of `folder`; refused files are reported and skipped. */
    void LoadFolder(const std::string& folder, ISession* session);
    /** Loads one library; false (reported) when it is refused. */
    bool LoadLibrary(const std::string& file, ISession* session);
    /** Loads a plug-in whose code is linked into this process, with its resources. */
    bool LoadLinked(const std::string& name, GetPlugInFn getPlugIn, pmres::ResourceSet resources, ISession* session);

    /** Unloads every plug-in, last loaded first. */
    void UnloadAll();
    /** Closes the libraries; only once no object of theirs is left. */
    void CloseLibraries();

    const std::vector<std::unique_ptr<LoadedPlugin>>& Plugins() const { return plugins_; }

private:
    bool Admit(const std::string& file, GetPlugInFn getPlugIn, void* handle, pmres::ResourceSet resources,
               ISession* session);
    void Refuse(const std::string& file, const std::string& fault);

    ObjectModel& objects_;
    Diagnostics diagnostics_;
    Diagnostics trace_;
    std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
    std::vector<void*> handlesToClose_;
};

} // namespace pagehost
