// The plug-in's entry, its factory registration and its session reference.

#include "support/TestHost.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "plugin/VMXPlugIn.h"
#include "plugin/VMXRegistration.h"

#include <sdk/CPMUnknown.h>
#include <sdk/HostIDs.h>
#include <sdk/ISession.h>
#include <velmar/IVelmarCommon.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PlugInObject, IsOneObjectWhoseIdTheHostSets)
{
    IPlugIn* plugin = GetPlugIn();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin, GetPlugIn());
    EXPECT_EQ(plugin->GetPluginID(), kInvalidPlugin) << "no host has set it yet";
    plugin->SetPluginID(kVMXPluginID);
    EXPECT_EQ(plugin->GetPluginID(), kVMXPluginID);
    // The plug-in object outlives this test, so the id goes back to kInvalidPlugin; a later check
    // in the same process that no host has set it would otherwise fail.
    plugin->SetPluginID(kInvalidPlugin);
    EXPECT_FALSE(plugin->CanUnloadWhileRunning());
    EXPECT_TRUE(plugin->IsRequiredAtStartup());
}

TEST(PlugInObject, ResourceFileIsTheRecordedLibraryFile)
{
    // The record is global and filled at load, so a copy is kept before the test overwrites it.
    const WBaseResourceAccess::ResourceFileInfo saved = gVMXResourceFileInfo;
    VMXRecordLibraryFile("/opt/pagehost/plugins/libmelodex.so");
    EXPECT_EQ(GetPlugIn()->GetResourceFile().GetPath(), "/opt/pagehost/plugins/libmelodex.so");
    // A null path is recorded as noFile, and GetResourceFile then answers with an empty file.
    VMXRecordLibraryFile(nullptr);
    EXPECT_TRUE(gVMXResourceFileInfo.noFile);
    EXPECT_TRUE(GetPlugIn()->GetResourceFile().IsEmpty());
    // This must come before the two checks below, which look at the value recorded at load and not
    // at the made-up path.
    gVMXResourceFileInfo = saved;
    // Recorded at load: the file this code is linked into.
    EXPECT_FALSE(gVMXResourceFileInfo.noFile);
    EXPECT_TRUE(std::filesystem::exists(GetPlugIn()->GetResourceFile().GetPath()));
}

/** A registry that records what it is given. */
class RecordingRegistry : public IImplementationRegistry {
public:
    struct Call {
        uint32 owner;
        ImplementationID impl;
        int32 trailing;
    };

    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    // Counts without ever deleting, so a registry can live on the stack; balanced use brings refs
    // back to 0.
    void AddRef() const override { ++refs; }
    void Release() const override { --refs; }
    // The create, destroy and size functions must be non-null. The read-write function is not
    // checked, so an entry without one is accepted.
    void RegisterImplementation(uint32 owner, ImplementationID impl, ImplementationCreateFn create,
                                ImplementationDestroyFn destroy, ImplementationSizeFn size,
                                ImplementationReadWriteFn, int32 trailing) override
    {
        EXPECT_TRUE(create && destroy && size);
        calls.push_back({owner, impl, trailing});
    }

    std::vector<Call> calls;
    mutable int refs = 0;
};

/** A session that offers `registry`, or no registry at all. */
class FakeSession : public ISession {
public:
    // Keeps a plain pointer, so the registry must outlive the session.
    explicit FakeSession(RecordingRegistry* registry) : registry_(registry) {}

    IPMUnknown* QueryInterface(PMIID iid) const override
    {
        if (iid != IID_IIMPLEMENTATIONREGISTRY || !registry_)
            return nullptr;
        // The reference added here belongs to the caller; the check on refs in the test below
        // fails if Register does not release it.
        registry_->AddRef();
        return registry_;
    }
    void AddRef() const override {}
    void Release() const override {}
    IWorkspace* QueryWorkspace() const override { return nullptr; }
    IApplication* QueryApplication() const override { return nullptr; }
    IDFile GetDataFolder() const override { return {}; }

private:
    RecordingRegistry* registry_;
};

TEST(PlugInObject, RegistersEveryEntryFromTheHeadWithTheGivenId)
{
    RecordingRegistry registry;
    FakeSession session(&registry);
    // The owner is an arbitrary number, which shows that Register passes on the id it is given and
    // not the one stored in the object.
    GetPlugIn()->Register(0x1234, &session);
    std::vector<ImplementationID> expected;
    // The expected ids come from the registration list itself, so order matters and a new entry
    // needs no change here.
    for (const VMXRegistrationEntry* e = VMXRegistrationEntry::Head(); e; e = e->next)
        expected.push_back(e->id);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(registry.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(registry.calls[i].owner, 0x1234u);
        EXPECT_EQ(registry.calls[i].impl, expected[i]);
        EXPECT_EQ(registry.calls[i].trailing, 0);
    }
    EXPECT_EQ(registry.refs, 0) << "the registry is released";
    EXPECT_EQ(gHostSession, &session);

    FakeSession noRegistry(nullptr);
    GetPlugIn()->Register(0x1234, &noRegistry);
    EXPECT_EQ(registry.calls.size(), expected.size()) << "nothing registered without a registry";
    // By now gHostSession points at a session on this stack frame, so Unload has to clear it
    // before the test returns.
    GetPlugIn()->Unload();
    EXPECT_EQ(gHostSession, nullptr);
}

TEST(PlugInLifeCycle, SessionIsSetWhileLoadedAndLookupsFindNothingAfter)
{
    TestHost test;
    ASSERT_TRUE(test.Start());
    EXPECT_EQ(gHostSession, test.host->Session());
    EXPECT_EQ(GetPlugIn()->GetPluginID(), kVMXPluginID);
    {
        // The inner scope releases this reference before Shutdown; held longer, it could keep a
        // boss alive and upset the count at the end.
        InterfacePtr<IVelmarCommon> common(VMXQueryVelmarCommon());
        EXPECT_TRUE(common);
    }
    const pagehost::ImplementationFactory* factory =
        test.host->Objects().FindFactory(kVMXStartupShutdownImpl);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->owner, kVMXPluginID.Get());

    test.Shutdown();
    EXPECT_EQ(gHostSession, nullptr);
    EXPECT_EQ(VMXQueryVelmarCommon(), nullptr);
    EXPECT_EQ(test.host->Objects().LiveBossCount(), 0u) << test.diagnostics.str();
}

} // namespace
