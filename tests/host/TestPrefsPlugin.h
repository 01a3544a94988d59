#pragma once
// A plug-in for the host's saved-data and command tests, declared straight
// into the object model: a preferences record and a counter, both persistent
// on the session workspace, and a command that sets the record's volume.

#include <pagehost/ObjectModel.h>
#include <sdk/CmdUtils.h>
#include <sdk/Command.h>
#include <sdk/CPMUnknown.h>
#include <sdk/HostIDs.h>
#include <sdk/IDataBase.h>
#include <sdk/IPMStream.h>
#include <sdk/ImplementationFunctions.h>
#include <sdk/InterfacePtr.h>
#include <sdk/PersistUtils.h>

#include <memory>

namespace testprefs {

inline constexpr uint32 kOwner = 0x7E500;
inline constexpr PMIID IID_ITESTPREFS{0x7E500};
inline constexpr PMIID IID_ITESTCOUNTER{0x7E501};
inline constexpr ClassID kSetVolumeCmdBoss{0x7E500};
inline constexpr ImplementationID kPrefsImpl{0x7E501};
inline constexpr ImplementationID kCounterImpl{0x7E502};
inline constexpr ImplementationID kScratchPrefsImpl{0x7E503};
inline constexpr ImplementationID kSetVolumeCmdImpl{0x7E504};

inline constexpr int32 kDefaultVolume = 50;

class ITestPrefs : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x7E500 };
    virtual int32 GetVolume() const = 0;
    /** Marks the record dirty when the volume changes. */
    virtual void SetVolume(int32 volume) = 0;

protected:
    ~ITestPrefs() = default;
};

class ITestCounter : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x7E501 };
    virtual uint16 GetCount() const = 0;
    virtual void SetCount(uint16 count) = 0;

protected:
    ~ITestCounter() = default;
};

/** Stream: a 16-bit version, the volume (32-bit) and a reserved 32-bit value. */
class TestPrefs final : public CPMUnknown<ITestPrefs> {
public:
    explicit TestPrefs(IPMUnknown* boss) : CPMUnknown<ITestPrefs>(boss) {}

    int32 GetVolume() const override { return volume_; }
    void SetVolume(int32 volume) override
    {
        if (volume == volume_)
            return;
        volume_ = volume;
        Dirty(this, kPrefsImpl, kTrue);
    }
    void ReadWrite(IPMStream* stream, ImplementationID)
    {
        int16 version = 1;
        stream->XferInt16(version);
        stream->XferInt32(volume_);
        stream->XferUInt32(reserved_);
    }

private:
    int32 volume_ = kDefaultVolume;
    uint32 reserved_ = 0;
};

class TestCounter final : public CPMUnknown<ITestCounter> {
public:
    explicit TestCounter(IPMUnknown* boss) : CPMUnknown<ITestCounter>(boss) {}

    uint16 GetCount() const override { return count_; }
    void SetCount(uint16 count) override
    {
        count_ = count;
        Dirty(this, kCounterImpl, kTrue);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) { stream->XferUInt16(count_); }

private:
    uint16 count_ = 0;
};

/** Copies its own record's volume into the record of the first item. */
class SetVolumeCmd : public Command {
public:
    explicit SetVolumeCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(ICommand::kAutoUndo); }

    static inline int notifications = 0;

protected:
    void Do() override
    {
        InterfacePtr<ITestPrefs> scratch(this);
        const UIDList* items = GetItemList();
        if (!scratch || !items || items->IsEmpty()) {
            SetErrorCode(kFailure);
            return;
        }
        const UIDRef ref = items->GetRef(0);
        if (!ref.ExistsInDB()) {
            SetErrorCode(kFailure);
            return;
        }
        InterfacePtr<ITestPrefs> stored(
            static_cast<ITestPrefs*>(ref.GetDataBase()->Instantiate(ref.GetUID(), IID_ITESTPREFS)));
        if (!stored) {
            SetErrorCode(kFailure);
            return;
        }
        stored->SetVolume(scratch->GetVolume());
    }
    void DoNotify() override { ++notifications; }
    void Undo() override {}
    void Redo() override {}
    PMString* CreateName() override
    {
        return std::make_unique<PMString>("Set Test Volume", PMString::kDontTranslateDuringCall).release();
    }
};

template <class Impl>
pagehost::ImplementationFactory FactoryOf(ImplementationReadWriteFn readWrite = nullptr)
{
    return {kOwner, &ImplementationFunctions<Impl>::Create, &ImplementationFunctions<Impl>::Destroy,
            &ImplementationFunctions<Impl>::Size, readWrite};
}

/** Declares the plug-in's classes and factories; without the counter, as if that part were missing. */
inline void Declare(pagehost::ObjectModel& objects, bool withCounter = true)
{
    objects.RegisterImplementation(kPrefsImpl, FactoryOf<TestPrefs>(&ImplementationFunctions<TestPrefs>::ReadWrite));
    objects.RegisterImplementation(kScratchPrefsImpl, FactoryOf<TestPrefs>());
    objects.RegisterImplementation(kSetVolumeCmdImpl, FactoryOf<SetVolumeCmd>());
    std::vector<pmres::InterfaceBinding> workspace{{IID_ITESTPREFS, kPrefsImpl}};
    if (withCounter) {
        objects.RegisterImplementation(kCounterImpl,
                                       FactoryOf<TestCounter>(&ImplementationFunctions<TestCounter>::ReadWrite));
        workspace.push_back({IID_ITESTCOUNTER, kCounterImpl});
    }
    objects.AddClassDeclarations(
        kOwner, {{pmres::ClassDeclaration::Kind::Addition, kSessionWorkspaceBoss, {}, workspace},
                 {pmres::ClassDeclaration::Kind::NewClass,
                  kSetVolumeCmdBoss,
                  {},
                  {{IID_ICOMMAND, kSetVolumeCmdImpl}, {IID_ITESTPREFS, kScratchPrefsImpl}}}});
}

/** A set-volume command aimed at the record `prefs`, as a plug-in builds it; null when the
    command or its data interface is missing. */
inline InterfacePtr<ICommand> MakeSetVolumeCmd(const IPMUnknown* prefs, int32 volume)
{
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSetVolumeCmdBoss));
    const InterfacePtr<ITestPrefs> data(command.get());
    if (!command || !data)
        return {};
    const UIDRef ref = GetUIDRef(prefs);
    UIDList items(ref.GetDataBase());
    items.Insert(ref.GetUID(), 0);
    command->SetItemList(items);
    data->SetVolume(volume);
    return command;
}

} // namespace testprefs
