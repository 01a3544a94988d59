#pragma once
// The host's object model: the implementation registry, the class tables and
// the bosses built from them. Main thread only.

#include <sdk/FactoryTypes.h>
#include <sdk/resources/Declarations.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pagehost {

/** Owner value of the host's own implementations. */
inline constexpr uint32 kHostOwner = 0;

/**
 * Constructs an implementation in `memory` for `boss`; null memory gives null.
 * A plug-in's is its plain create function; the host's own carry what their
 * implementations work on.
 */
using ImplementationMaker = std::function<IPMUnknown*(void* memory, IPMUnknown* boss)>;

/** The four functions behind one implementation ID. */
struct ImplementationFactory {
    uint32 owner = kHostOwner;
    ImplementationMaker create;
    ImplementationDestroyFn destroy = nullptr;
    ImplementationSizeFn size = nullptr;
    ImplementationReadWriteFn readWrite = nullptr;
};

/** One implementation of a boss, as the saved data sees it. */
struct BossImplementation {
    ImplementationID impl;
    /** The implementation object as its factory created it. */
    IPMUnknown* object = nullptr;
    /** Its read-write function; null when the implementation is not persistent. */
    ImplementationReadWriteFn readWrite = nullptr;
};

/** Where implementation memory comes from; tests replace it to watch it. */
struct MemoryProvider {
    std::function<void*(std::size_t)> allocate;
    std::function<void(void*)> release;
};

class ObjectModel {
public:
    /** Reports a problem of a declaration or factory in one line. */
    using Diagnostics = std::function<void(const std::string&)>;

    explicit ObjectModel(Diagnostics diagnostics = {});
    ~ObjectModel();
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    /** Registers a factory; a second registration of the same ID is refused and reported. */
    bool RegisterImplementation(ImplementationID id, const ImplementationFactory& factory);
    const ImplementationFactory* FindFactory(ImplementationID id) const;
    /** Forgets every factory of `owner` (the plug-in is being unloaded). */
    void UnregisterOwner(uint32 owner);

    /**
     * Adds a plug-in's class declarations. A new class whose ID is already
     * declared is refused and reported; the others are kept.
     */
    void AddClassDeclarations(uint32 owner, const std::vector<pmres::ClassDeclaration>& declarations);
    bool IsClassDeclared(ClassID cls) const;
    /** The class's interfaces: its parent chain's, overridden by its own, then the additions. */
    std::vector<pmres::InterfaceBinding> ResolveInterfaces(ClassID cls) const;
    /** Classes whose resolved interfaces include `iid`, in ascending class ID order. */
    std::vector<ClassID> ClassesWithInterface(PMIID iid) const;

    /**
     * Builds a boss of `cls` and answers its interface `iid` with one reference,
     * or null (unknown class, no such interface). Implementations whose factory
     * is missing are reported once and left out of the boss.
     */
    IPMUnknown* CreateBoss(ClassID cls, PMIID iid);

    /**
     * The implementations of the boss that `object` (any of its interfaces)
     * belongs to, in the order they were built; none when it is no boss of
     * this model.
     */
    std::vector<BossImplementation> ImplementationsOf(const IPMUnknown* object) const;

    void SetMemoryProvider(MemoryProvider provider);
    std::size_t LiveBossCount() const { return liveBosses_; }

private:
    friend class Boss;
    void* Allocate(std::size_t size);
    void Release(void* memory);
    void BossDestroyed(const IPMUnknown* boss)
    {
        bosses_.erase(boss);
        --liveBosses_;
    }
    void Report(const std::string& line) const;

    struct ClassEntry {
        uint32 owner = kHostOwner;
        ClassID parent;
        std::vector<pmres::InterfaceBinding> interfaces;
    };

    Diagnostics diagnostics_;
    std::map<ImplementationID, ImplementationFactory> factories_;
    std::map<ClassID, ClassEntry> classes_;
    std::multimap<ClassID, std::pair<uint32, std::vector<pmres::InterfaceBinding>>> additions_;
    mutable std::map<std::pair<ClassID, ImplementationID>, bool> reportedMissing_;
    MemoryProvider memory_;
    std::set<const IPMUnknown*> bosses_;
    std::size_t liveBosses_ = 0;
};

} // namespace pagehost
