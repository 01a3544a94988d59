#pragma once
// A host for one test, on a fresh data folder, with the plug-in linked into the
// test and, when asked, the maker's shared-services library loaded from its file.

#include "support/TempDir.h"

// The host and every part of it that tests drive.
#include <pagehost/Actions.h>
#include <pagehost/Database.h>
#include <pagehost/Dialogs.h>
#include <pagehost/FrontEnd.h>
#include <pagehost/Host.h>
#include <pagehost/Menus.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/Panels.h>
#include <pagehost/PluginLoader.h>
#include <pagehost/ScriptingModel.h>
#include <pagehost/Shortcuts.h>
#include <pagehost/StringTables.h>
#include <pagehost/TaskScheduler.h>
#include <sdk/ISession.h>
#include <pagehost/ResourceReader.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

extern "C" IPlugIn* GetPlugIn();

struct TestHostOptions {
    bool withSibling = true;
    bool withMelodex = true;
    /** A data folder of the caller's (kept); empty: a fresh one of the host's own. */
    std::string dataDir;
    /** Without the preferences record on the session workspace. */
    bool withPrefs = true;
    /** The host's language code. */
    uint32 locale = 1;
    /** Changes the plug-in's declarations before the host reads them (to leave a part out, say). */
    std::function<void(pmres::ResourceSet&)> editResources;

    /** Without the maker's shared-services library. */
    static TestHostOptions WithoutSibling()
    {
        TestHostOptions options;
        options.withSibling = false;
        return options;
    }
    /** On the data folder `dir`, which the caller keeps. */
    TestHostOptions& InDataFolder(std::string dir)
    {
        dataDir = std::move(dir);
        return *this;
    }
};

class TestHost {
public:
    explicit TestHost(TestHostOptions options = {})
    {
        std::filesystem::create_directories(plugins.Root());
        if (options.withSibling)
            std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins.Path("libvelmarcommon.so"));
        pagehost::HostOptions hostOptions;
        hostOptions.pluginDir = plugins.Root().string();
        hostOptions.dataDir = options.dataDir.empty() ? data.Root().string() : options.dataDir;
        hostOptions.locale = options.locale;
        host = std::make_unique<pagehost::Host>(hostOptions, diagnostics);
        if (options.withMelodex) {
            pmres::ResourceSet resources = pagehost::ReadPluginResources(MELODEX_LIBRARY_PATH);
            if (!options.withPrefs)
                WithoutWorkspaceAdditions(resources);
            if (options.editResources)
                options.editResources(resources);
            host->AddLinkedPlugin({"melodex", &GetPlugIn, std::move(resources)});
        }
    }

    bool Start() { return host->Start(); }
    void Shutdown() { host->Shutdown(); }

    std::string DataFile(const std::string& name) const { return host->Options().dataDir + "/" + name; }

    void WriteDataFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(DataFile(name), std::ios::binary | std::ios::trunc) << text;
    }

    /** The lines of a data file; none when it does not exist. */
    std::vector<std::string> DataFileLines(const std::string& name) const
    {
        std::vector<std::string> lines;
        std::ifstream in(DataFile(name));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    /** Drops the plug-in's additions to the session workspace (its preferences record). */
    static void WithoutWorkspaceAdditions(pmres::ResourceSet& resources)
    {
        for (pmres::Resource& resource : resources.resources)
            if (auto* table = std::get_if<pmres::ClassTable>(&resource))
                std::erase_if(table->classes, [](const pmres::ClassDeclaration& c) {
                    return c.kind == pmres::ClassDeclaration::Kind::Addition;
                });
    }

    TempDir data;
    TempDir plugins;
    std::ostringstream diagnostics;
    std::unique_ptr<pagehost::Host> host;
};
