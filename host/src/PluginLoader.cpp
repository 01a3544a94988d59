/*
 * Takes plug-ins from a folder, a single library or code linked into the program, and brings them
 * into service through one path, Admit. A library's resources are read from its file first, so one
 * without a usable version record is refused before any of its code runs. Admitted plug-ins are
 * kept in load order in plugins_, which also serves to reject a second plug-in with the same ID.
 * Shutdown has two steps in fixed order: UnloadAll, then CloseLibraries.
 */
#include <pagehost/PluginLoader.h>
#include <pagehost/ResourceReader.h>

#include "HexId.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>

namespace pagehost {
namespace {

/** The plug-in's version record, or an empty optional with `fault` set. */
const pmres::PluginVersion* FindVersion(const pmres::ResourceSet& set, std::string& fault)
{
    const auto versions = set.All<pmres::PluginVersion>();
    if (versions.size() != 1) {
        fault = versions.empty() ? "no plug-in version record" : "more than one plug-in version record";
        return nullptr;
    }
    if (versions.front()->plugin == kInvalidPlugin) {
        fault = "the plug-in version record has no plug-in ID";
        return nullptr;
    }
    return versions.front();
}

} // namespace

PluginLoader::PluginLoader(ObjectModel& objects, Diagnostics diagnostics, Diagnostics trace)
    : objects_(objects), diagnostics_(std::move(diagnostics)), trace_(std::move(trace))
{
}

// Plug-ins must be unloaded before their libraries close, because Unload runs code inside those
// libraries.
PluginLoader::~PluginLoader()
{
    UnloadAll();
    CloseLibraries();
}

void PluginLoader::Refuse(const std::string& file, const std::string& fault)
{
    if (diagnostics_)
        diagnostics_(file + ": refused: " + fault);
}

void PluginLoader::LoadFolder(const std::string& folder, ISession* session)
{
    std::vector<std::string> files;
    std::error_code ec;
    // Plug-ins learn their file from the loader: give them full paths.
    const std::filesystem::path root = std::filesystem::absolute(folder, ec);
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        if (entry.path().extension() == ".so")
            files.push_back(entry.path().string());
    }
    if (ec && diagnostics_)
        diagnostics_(folder + ": cannot read the plug-in folder: " + ec.message());
    // Directory order is unspecified, so sorting makes the load order repeatable. If a.so and b.so
    // carry the same ID and both would load, a.so keeps it.
    std::sort(files.begin(), files.end());
    // The result is ignored on purpose: a refused file is reported and the next one is still
    // tried.
    for (const std::string& file : files)
        LoadLibrary(file, session);
}

bool PluginLoader::LoadLibrary(const std::string& file, ISession* session)
{
    pmres::ResourceSet resources;
    try {
        resources = ReadPluginResources(file);
    } catch (const ResourceReadError& e) {
        // The reader's message names the file already.
        if (diagnostics_)
            diagnostics_(std::string(e.what()) + " (refused)");
        return false;
    }
    std::string fault;
    if (!FindVersion(resources, fault)) {
        Refuse(file, fault);
        return false;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps one plug-in's symbols from resolving another's.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        Refuse(file, std::string("cannot load the library: ") + (error ? error : "unknown error"));
        return false;
    }
    auto getPlugIn = reinterpret_cast<GetPlugInFn>(dlsym(handle, kGetPlugInSymbol));
    if (!getPlugIn) {
        Refuse(file, "the library does not export GetPlugIn");
        dlclose(handle);
        return false;
    }
    return Admit(file, getPlugIn, handle, std::move(resources), session);
}

bool PluginLoader::LoadLinked(const std::string& name, GetPlugInFn getPlugIn, pmres::ResourceSet resources,
                              ISession* session)
{
    std::string fault;
    if (!FindVersion(resources, fault)) {
        Refuse(name, fault);
        return false;
    }
    // The null handle marks a plug-in with no library to close.
    return Admit(name, getPlugIn, nullptr, std::move(resources), session);
}

// Takes over the handle: every refusal closes it, and success stores it in the plug-in's record.
bool PluginLoader::Admit(const std::string& file, GetPlugInFn getPlugIn, void* handle, pmres::ResourceSet resources,
                         ISession* session)
{
    std::string fault;
    const pmres::PluginVersion* version = FindVersion(resources, fault);
    if (!version) {
        Refuse(file, fault);
        if (handle)
            dlclose(handle);
        return false;
    }
    // Copied out because version points into resources, which is moved into the record further
    // down.
    const PluginID id = version->plugin;
    const std::string versionText = version->versionText;
    const bool taken = std::any_of(plugins_.begin(), plugins_.end(), [id](const auto& p) { return p->id == id; });
    // GetPlugIn is not called for a taken ID, so the duplicate never creates or returns a plug-in
    // object.
    IPlugIn* plugin = taken ? nullptr : getPlugIn();
    if (!plugin) {
        Refuse(file, taken ? "plug-in ID " + HexId(id.Get()) + " is already loaded" : "GetPlugIn answered null");
        if (handle)
            dlclose(handle);
        return false;
    }

    // The ID is set before Load so that the plug-in can already use it there. Register and the
    // class declarations follow only once Load has accepted.
    plugin->SetPluginID(id);
    if (!plugin->Load(session)) {
        Refuse(file, "the plug-in declined to load");
        plugin->Unload();
        if (handle)
            dlclose(handle);
        return false;
    }
    plugin->Register(id.Get(), session);
    for (const pmres::ClassTable* table : resources.All<pmres::ClassTable>())
        objects_.AddClassDeclarations(id.Get(), table->classes);

    auto loaded = std::make_unique<LoadedPlugin>();
    loaded->file = file;
    loaded->id = id;
    loaded->resources = std::move(resources);
    loaded->plugin = plugin;
    loaded->handle = handle;
    if (trace_)
        trace_("loaded " + file + " (plug-in " + HexId(id.Get()) + ", version " + versionText + ")");
    plugins_.push_back(std::move(loaded));
    return true;
}

// Unloads in reverse load order, so a plug-in goes before those loaded ahead of it. Each is taken
// off plugins_ before its Unload runs.
void PluginLoader::UnloadAll()
{
    while (!plugins_.empty()) {
        std::unique_ptr<LoadedPlugin> p = std::move(plugins_.back());
        plugins_.pop_back();
        p->plugin->Unload();
        objects_.UnregisterOwner(p->id.Get());
        if (trace_)
            trace_("unloaded " + p->file);
        // The library stays mapped until CloseLibraries, so its code remains callable after its
        // plug-in is unloaded.
        if (p->handle)
            handlesToClose_.push_back(p->handle);
    }
}

void PluginLoader::CloseLibraries()
{
    for (void* handle : handlesToClose_)
        dlclose(handle);
    // Cleared so that a second call, such as the destructor's, closes nothing twice.
    handlesToClose_.clear();
}

} // namespace pagehost
