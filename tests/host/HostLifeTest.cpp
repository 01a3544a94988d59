// The host in its process: one runs at a time, and its own objects are wired
// into its object model once.

#include "HostObjects.h"
#include "support/TempDir.h"

#include <pagehost/Database.h>
#include <pagehost/Dialogs.h>
#include <pagehost/FrontEnd.h>
#include <pagehost/Host.h>
#include <pagehost/ObjectModel.h>
#include <pagehost/Panels.h>
#include <pagehost/TaskScheduler.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace pagehost;

namespace {

// The options hold the folder's path, not the folder, so the TempDir must outlive the host. The
// tests declare it first, which makes it the last to be destroyed.
HostOptions InFolder(const TempDir& folder)
{
    HostOptions options;
    options.dataDir = folder.Root().string();
    return options;
}

TEST(HostLife, ASecondHostStartsOnlyOnceTheFirstHasShutDown)
{
    TempDir firstFolder;
    TempDir secondFolder;
    std::ostringstream diagnostics;
    // Both hosts can be constructed side by side; it is Start that claims the process.
    Host first(InFolder(firstFolder), diagnostics);
    Host second(InFolder(secondFolder), diagnostics);
    ASSERT_TRUE(first.Start()) << diagnostics.str();

    EXPECT_FALSE(second.Start());
    EXPECT_NE(diagnostics.str().find("pagehost: another host is already running in this process\n"),
              std::string::npos)
        << diagnostics.str();
    EXPECT_EQ(second.Session(), nullptr);
    EXPECT_NE(first.Session(), nullptr) << "the running host goes on";

    first.Shutdown();
    // The same object that was refused can start now: the failed attempt did not spoil it.
    ASSERT_TRUE(second.Start()) << diagnostics.str();
    EXPECT_NE(second.Session(), nullptr);
    EXPECT_NE(second.Workspace(), nullptr);
}

TEST(HostLife, WiringTheHostsOwnObjectsAgainThrowsAndLeavesTheFirstWiring)
{
    TempDir folder;
    std::ostringstream diagnostics;
    Host host(InFolder(folder), diagnostics);

    // The bosses, folder and front end are separate from the host's own, so any that slipped in
    // would show below. The host isn't started yet, so the wiring that makes this call throw was
    // done when it was constructed.
    HostBosses otherBosses;
    const std::string otherFolder = folder.Path("other");
    HeadlessFrontEnd otherHeadless(diagnostics);
    ActiveFrontEnd otherFrontEnd(otherHeadless);
    const std::function<void(const std::string&)> quiet = [](const std::string&) {};
    EXPECT_THROW(RegisterHostObjects(host.Objects(), {host.Objects(), host.Scheduler(), otherBosses, otherFolder,
                                                      host.Data(), host.Dialogs(), host.Panels(), otherFrontEnd, quiet}),
                 std::logic_error);

    ASSERT_TRUE(host.Start()) << diagnostics.str();
    InterfacePtr<IWorkspace> workspace(host.Session()->QueryWorkspace());
    // Had otherBosses replaced the first wiring, the session's workspace would differ from the
    // host's.
    EXPECT_EQ(workspace.get(), host.Workspace()) << "the session answers from the host's own bosses";
    EXPECT_EQ(host.Session()->GetDataFolder(), IDFile(folder.Root().string()));
}

} // namespace
