/*
 * Creates objects from class declarations: a class lists interfaces and the implementation behind
 * each, and factories registered by ID build those implementations. CreateBoss resolves the class
 * through its ancestors and additions, then has a Boss build one slot per interface found. The
 * slots share the boss's one reference count, and the boss destroys them and itself when that
 * count falls to zero. Factories have to be registered before a boss of a class that uses them is
 * created, since a missing one just leaves its interface out.
 */
#include <pagehost/ObjectModel.h>

#include "HexId.h"

#include <algorithm>
#include <new>
#include <set>

namespace pagehost {

/**
 * One object of a class: its implementations, each in memory the object model
 * provides, and one reference count for all of them.
 */
class Boss final : public IPMUnknown {
public:
    Boss(ObjectModel& model, ClassID cls) : model_(model), class_(cls) {}
    Boss(const Boss&) = delete;
    Boss& operator=(const Boss&) = delete;

    /** Builds the implementations of `bindings` in order. */
    void Build(const std::vector<pmres::InterfaceBinding>& bindings)
    {
        for (const pmres::InterfaceBinding& binding : bindings) {
            const ImplementationFactory* factory = model_.FindFactory(binding.impl);
            if (!factory || !factory->create || !factory->size) {
                auto key = std::make_pair(class_, binding.impl);
                // Reported once per class and implementation; otherwise each new object of the
                // class would repeat the line.
                if (!model_.reportedMissing_[key]) {
                    model_.reportedMissing_[key] = true;
                    model_.Report("class " + HexId(class_.Get()) + ": implementation " + HexId(binding.impl.Get()) +
                                  " for interface " + HexId(binding.iid.Get()) + " is not registered");
                }
                continue;
            }
            void* memory = model_.Allocate(factory->size());
            IPMUnknown* object = factory->create(memory, this);
            if (!object) {
                model_.Release(memory);
                model_.Report("class " + HexId(class_.Get()) + ": implementation " + HexId(binding.impl.Get()) +
                              " could not be created");
                continue;
            }
            // The destroy function is copied, so tearing down the boss does not depend on the
            // factory still being registered.
            slots_.push_back({binding.iid, binding.impl, factory->destroy, memory, object});
        }
    }

    // Returns the object with a reference that the caller must release, or null. IID_IPMUNKNOWN
    // gives the boss itself, which makes that pointer the object's identity: ImplementationsOf
    // looks it up in bosses_.
    IPMUnknown* QueryInterface(PMIID iid) const override
    {
        if (iid == IID_IPMUNKNOWN) {
            AddRef();
            return const_cast<Boss*>(this);
        }
        for (const Slot& slot : slots_)
            if (slot.iid == iid) {
                AddRef();
                return slot.object;
            }
        return nullptr;
    }

    void AddRef() const override { ++refs_; }

    // The pointers returned carry no reference, so they are good only while the caller keeps the
    // boss alive. Read-write functions are looked up anew and are null once the factory is
    // unregistered.
    std::vector<BossImplementation> Implementations() const
    {
        std::vector<BossImplementation> out;
        for (const Slot& slot : slots_) {
            const ImplementationFactory* factory = model_.FindFactory(slot.impl);
            out.push_back({slot.impl, slot.object, factory ? factory->readWrite : nullptr});
        }
        return out;
    }

    void Release() const override
    {
        // During destruction the count may rise and fall to zero again; destroying_ keeps that
        // from starting a second Destroy.
        if (--refs_ == 0 && !destroying_)
            const_cast<Boss*>(this)->Destroy();
    }

private:
    struct Slot {
        PMIID iid;
        ImplementationID impl;
        ImplementationDestroyFn destroy;
        void* memory;
        IPMUnknown* object;
    };

    ~Boss() = default;

    // Takes the slots down in reverse order of building, so an implementation goes before those
    // built ahead of it. The object is destroyed before its memory is given back, and nothing may
    // touch members after the final delete.
    void Destroy()
    {
        // Implementations may add and drop references of their own while they go.
        destroying_ = true;
        for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
            if (it->destroy)
                it->destroy(it->object);
            model_.Release(it->memory);
        }
        slots_.clear();
        model_.BossDestroyed(this);
        delete this;
    }

    ObjectModel& model_;
    ClassID class_;
    mutable int refs_ = 0;
    bool destroying_ = false;
    std::vector<Slot> slots_;
};

ObjectModel::ObjectModel(Diagnostics diagnostics) : diagnostics_(std::move(diagnostics))
{
    // Both default functions pass the same alignment, as aligned operator new and delete have to
    // match.
    memory_.allocate = [](std::size_t size) { return ::operator new(size, std::align_val_t(alignof(std::max_align_t))); };
    memory_.release = [](void* p) { ::operator delete(p, std::align_val_t(alignof(std::max_align_t))); };
}

ObjectModel::~ObjectModel() = default;

void ObjectModel::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

// The first registration of an ID stays in force. All three functions are required here, because
// building and destroying a boss call them.
bool ObjectModel::RegisterImplementation(ImplementationID id, const ImplementationFactory& factory)
{
    if (!factory.create || !factory.destroy || !factory.size) {
        Report("implementation " + HexId(id.Get()) + ": registration without create, destroy or size function");
        return false;
    }
    auto [it, inserted] = factories_.emplace(id, factory);
    if (!inserted) {
        Report("implementation " + HexId(id.Get()) + " is registered twice; the second registration is ignored");
        return false;
    }
    return true;
}

const ImplementationFactory* ObjectModel::FindFactory(ImplementationID id) const
{
    auto it = factories_.find(id);
    return it == factories_.end() ? nullptr : &it->second;
}

// Removes the owner's factories only. Its class declarations stay, and live bosses still hold its
// destroy functions, so that code must remain loaded until they are gone.
void ObjectModel::UnregisterOwner(uint32 owner)
{
    std::erase_if(factories_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

void ObjectModel::AddClassDeclarations(uint32 owner, const std::vector<pmres::ClassDeclaration>& declarations)
{
    for (const pmres::ClassDeclaration& decl : declarations) {
        if (decl.kind == pmres::ClassDeclaration::Kind::Addition) {
            // Additions are kept by class ID without a check that the class exists, so they may
            // arrive before its declaration.
            additions_.emplace(decl.id, std::make_pair(owner, decl.interfaces));
            continue;
        }
        if (classes_.count(decl.id)) {
            Report("class " + HexId(decl.id.Get()) + " is declared twice; the second declaration is ignored");
            continue;
        }
        classes_.emplace(decl.id, ClassEntry{owner, decl.parent, decl.interfaces});
    }
}

bool ObjectModel::IsClassDeclared(ClassID cls) const { return classes_.count(cls) != 0; }

// Merges bindings from the root ancestor down, with a class's additions after its own interfaces,
// and the last binding of an interface wins. If a parent binds A to 1 and B to 2 and the child
// binds B to 3, the result is A to 1, B to 3. A replaced binding keeps its place, which is also
// its place in the building order.
std::vector<pmres::InterfaceBinding> ObjectModel::ResolveInterfaces(ClassID cls) const
{
    // The chain from the root ancestor down to the class itself.
    std::vector<ClassID> chain;
    std::set<ClassID> seen;
    for (ClassID c = cls; c != kInvalidClass;) {
        auto it = classes_.find(c);
        if (it == classes_.end()) {
            // An undeclared parent or a loop ends the chain with a report, and the classes
            // gathered so far still count. An undeclared `cls` gives an empty list without a
            // report.
            if (c != cls)
                Report("class " + HexId(c.Get()) + ", parent of " + HexId(cls.Get()) + ", is not declared");
            break;
        }
        if (!seen.insert(c).second) {
            Report("class " + HexId(cls.Get()) + ": its parent chain loops at " + HexId(c.Get()));
            break;
        }
        chain.push_back(c);
        c = it->second.parent;
    }
    std::reverse(chain.begin(), chain.end());

    std::vector<pmres::InterfaceBinding> result;
    auto bind = [&result](const pmres::InterfaceBinding& binding) {
        auto it = std::find_if(result.begin(), result.end(), [&](const auto& b) { return b.iid == binding.iid; });
        if (it != result.end())
            *it = binding;
        else
            result.push_back(binding);
    };
    for (ClassID c : chain) {
        for (const auto& binding : classes_.at(c).interfaces)
            bind(binding);
        auto [first, last] = additions_.equal_range(c);
        for (auto it = first; it != last; ++it)
            for (const auto& binding : it->second.second)
                bind(binding);
    }
    return result;
}

// Counts inherited and added interfaces too, since it resolves each declared class in full.
std::vector<ClassID> ObjectModel::ClassesWithInterface(PMIID iid) const
{
    std::vector<ClassID> out;
    for (const auto& [cls, entry] : classes_) {
        const auto bindings = ResolveInterfaces(cls);
        if (std::any_of(bindings.begin(), bindings.end(), [iid](const auto& b) { return b.iid == iid; }))
            out.push_back(cls);
    }
    return out;
}

IPMUnknown* ObjectModel::CreateBoss(ClassID cls, PMIID iid)
{
    if (!IsClassDeclared(cls))
        return nullptr;
    // The boss deletes itself when its last reference goes.
    auto* boss = new Boss(*this, cls);
    ++liveBosses_;
    bosses_.insert(boss);
    boss->Build(ResolveInterfaces(cls));
    // This temporary reference covers the query. If the interface is found the count goes 1, 2, 1
    // and the caller owns the last reference; if not, it goes 1, 0 and the new boss destroys
    // itself while null is returned.
    boss->AddRef();
    IPMUnknown* result = boss->QueryInterface(iid);
    boss->Release();
    return result;
}

std::vector<BossImplementation> ObjectModel::ImplementationsOf(const IPMUnknown* object) const
{
    if (!object)
        return {};
    IPMUnknown* boss = object->QueryInterface(IID_IPMUNKNOWN);
    std::vector<BossImplementation> out;
    // The cast is valid only for this model's own bosses, so the pointer is looked up first; an
    // object from elsewhere gives an empty list.
    if (bosses_.count(boss))
        out = static_cast<const Boss*>(boss)->Implementations();
    if (boss)
        boss->Release();
    return out;
}

// To be set while no boss is alive: memory goes back through the provider in force at release, not
// the one that allocated it.
void ObjectModel::SetMemoryProvider(MemoryProvider provider) { memory_ = std::move(provider); }

void* ObjectModel::Allocate(std::size_t size) { return memory_.allocate(size == 0 ? 1 : size); }

void ObjectModel::Release(void* memory) { memory_.release(memory); }

} // namespace pagehost
