#pragma once
// A host for one test with the probe plug-in linked in, on a data folder of
// its own (or the caller's, kept across hosts).

#include "host/probe/Probe.h"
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

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class ProbeHost {
public:
    explicit ProbeHost(uint32 locale = 1, const std::string& dataDir = {}, pmres::ResourceSet resources = probe::Resources())
    {
        pagehost::HostOptions options;
        options.dataDir = dataDir.empty() ? data.Root().string() : dataDir;
        options.locale = locale;
        host = std::make_unique<pagehost::Host>(options, diagnostics);
        host->AddLinkedPlugin({"probe", &GetPlugIn, std::move(resources)});
    }
    ~ProbeHost() { host->Shutdown(); }

    pagehost::Host* operator->() const { return host.get(); }

    std::vector<std::string> DiagnosticLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(diagnostics.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir data;
    std::ostringstream diagnostics;
    std::unique_ptr<pagehost::Host> host;
};
