/*
 * Exercises the object model that builds a boss, an object made of several implementations, from
 * class declarations and registered factories. The fixture registers three small implementations,
 * declares a base and a derived class and adds an interface to the base as a second owner. The
 * tests then create bosses, move between their interfaces by query and watch when they die. Three
 * things are observed throughout: the lines the model reports, the memory blocks it has taken and
 * a global count of destructor runs. Factories and classes must be in place before a boss is
 * created.
 */
#include <pagehost/ObjectModel.h>
#include <sdk/CPMUnknown.h>
#include <sdk/ImplementationFunctions.h>
#include <sdk/InterfacePtr.h>

#include <gtest/gtest.h>

#include <concepts>
#include <set>
#include <string>
#include <vector>

using namespace pagehost;

// The ID spaces do not mix.
static_assert(!std::equality_comparable_with<ClassID, ImplementationID>);
static_assert(!std::equality_comparable_with<PMIID, MessageID>);
// Shows that the IDs can be compared at all; without it, the two checks above would also pass for
// types with no equality.
static_assert(std::equality_comparable<ClassID>);

namespace {

// kDefaultIID is what lets InterfacePtr<IAlpha> query an object without being given an ID, so it
// must equal kAlpha below. The protected destructor keeps callers from deleting through the
// interface; they have to call Release.
class IAlpha : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x9001 };
    virtual int Value() const = 0;

protected:
    ~IAlpha() = default;
};

class IBeta : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x9002 };
    virtual int Value() const = 0;

protected:
    ~IBeta() = default;
};

// Global because the model creates and destroys the implementations itself, leaving a test no
// other place to count. SetUp sets it back to zero.
int gDestroyed = 0;

// N is what Value returns, so a test can tell which implementation answered: 1 for the base's, 2
// for the derived class's, 3 for the added one.
template <int N, class Interface>
class Impl final : public CPMUnknown<Interface> {
public:
    explicit Impl(IPMUnknown* boss) : CPMUnknown<Interface>(boss) {}
    ~Impl() { ++gDestroyed; }
    int Value() const override { return N; }
};

constexpr PMIID kAlpha{0x9001};
constexpr PMIID kBeta{0x9002};
constexpr ClassID kBase{0x100};
constexpr ClassID kDerived{0x101};
constexpr ImplementationID kAlphaBase{0x501};
constexpr ImplementationID kAlphaDerived{0x502};
constexpr ImplementationID kBetaAdded{0x503};

template <class T>
ImplementationFactory FactoryOf(uint32 owner = kHostOwner)
{
    return {owner, &ImplementationFunctions<T>::Create, &ImplementationFunctions<T>::Destroy,
            &ImplementationFunctions<T>::Size, nullptr};
}

pmres::ClassDeclaration NewClass(ClassID id, ClassID parent, std::vector<pmres::InterfaceBinding> bindings)
{
    return {pmres::ClassDeclaration::Kind::NewClass, id, parent, std::move(bindings)};
}

class ObjectModelTest : public ::testing::Test {
protected:
    // Gives kBase the alpha with value 1 and kDerived its own alpha with value 2. Owner 7 adds
    // beta to kBase alone, so a kDerived boss gets beta by inheritance.
    void SetUp() override
    {
        gDestroyed = 0;
        // Notes each block on allocation and forgets it when freed, so that live holds exactly the
        // blocks still in use.
        model.SetMemoryProvider({[this](std::size_t size) {
                                     void* p = ::operator new(size);
                                     live.insert(p);
                                     return p;
                                 },
                                 [this](void* p) {
                                     live.erase(p);
                                     ::operator delete(p);
                                 }});
        model.RegisterImplementation(kAlphaBase, FactoryOf<Impl<1, IAlpha>>());
        model.RegisterImplementation(kAlphaDerived, FactoryOf<Impl<2, IAlpha>>());
        model.RegisterImplementation(kBetaAdded, FactoryOf<Impl<3, IBeta>>(7));
        model.AddClassDeclarations(kHostOwner, {NewClass(kBase, kInvalidClass, {{kAlpha, kAlphaBase}}),
                                                NewClass(kDerived, kBase, {{kAlpha, kAlphaDerived}})});
        model.AddClassDeclarations(7, {{pmres::ClassDeclaration::Kind::Addition, kBase, {}, {{kBeta, kBetaAdded}}}});
    }

    std::vector<std::string> reports;
    ObjectModel model{[this](const std::string& line) { reports.push_back(line); }};
    std::set<void*> live;
};

TEST_F(ObjectModelTest, ParentChainAndAdditionsAnswerQueries)
{
    InterfacePtr<IAlpha> derived(static_cast<IAlpha*>(model.CreateBoss(kDerived, kAlpha)));
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->Value(), 2); // the derived class's own binding wins over its parent's
    InterfacePtr<IBeta> added(derived.get());
    ASSERT_TRUE(added) << "an addition to the parent reaches the derived class";
    EXPECT_EQ(added->Value(), 3);

    InterfacePtr<IAlpha> base(static_cast<IAlpha*>(model.CreateBoss(kBase, kAlpha)));
    EXPECT_EQ(base->Value(), 1);
    // The addition names kBase alone, yet the derived class is listed as well.
    EXPECT_EQ(model.ClassesWithInterface(kBeta), (std::vector<ClassID>{kBase, kDerived}));
    // An unknown class or interface is an ordinary null answer, not a fault, so nothing is
    // reported.
    EXPECT_EQ(model.CreateBoss(ClassID{0x999}, kAlpha), nullptr);
    EXPECT_EQ(model.CreateBoss(kBase, PMIID{0x9999}), nullptr);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ObjectModelTest, OneReferenceCountPerBoss)
{
    // Raw pointers, so that each reference is counted by hand. Creation makes 1, the beta query 2,
    // the first boss query 3 and the second, inside the check, 4. The first three releases leave
    // 1, and the last destroys the boss.
    IAlpha* alpha = static_cast<IAlpha*>(model.CreateBoss(kDerived, kAlpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(model.LiveBossCount(), 1u);

    IBeta* beta = static_cast<IBeta*>(alpha->QueryInterface(kBeta));
    IPMUnknown* boss = beta->QueryInterface(IID_IPMUNKNOWN);
    EXPECT_EQ(boss, alpha->QueryInterface(IID_IPMUNKNOWN)) << "every implementation answers the same boss";
    boss->Release();

    alpha->Release();
    beta->Release();
    EXPECT_EQ(model.LiveBossCount(), 1u) << "one reference still held";
    EXPECT_EQ(gDestroyed, 0);
    boss->Release();
    EXPECT_EQ(model.LiveBossCount(), 0u);
    // Alpha 2 and beta 3. The base's alpha 1 was overridden and so was not built into this boss.
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(ObjectModelTest, ImplementationsLiveInHostMemoryAndTheHostFreesIt)
{
    IPMUnknown* boss = model.CreateBoss(kDerived, IID_IPMUNKNOWN);
    // Both implementations exist as soon as the boss does, although no one has asked for alpha or
    // beta yet.
    ASSERT_EQ(live.size(), 2u);
    InterfacePtr<IAlpha> alpha(boss, kAlpha);
    EXPECT_TRUE(live.count(alpha.get())) << "the implementation sits at the start of the host's block";
    alpha.reset();
    boss->Release();
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_TRUE(live.empty());
}

TEST_F(ObjectModelTest, DestroyRunsTheDestructorWithoutFreeing)
{
    // A buffer on the stack, aligned for any ordinary type because the factory builds the object
    // in place. It could not be freed, so destroy must run the destructor and nothing more.
    alignas(std::max_align_t) unsigned char memory[sizeof(Impl<1, IAlpha>)];
    const ImplementationFactory* factory = model.FindFactory(kAlphaBase);
    EXPECT_EQ(factory->create(nullptr, nullptr), nullptr);
    IPMUnknown* object = factory->create(memory, nullptr);
    EXPECT_EQ(static_cast<void*>(object), static_cast<void*>(memory));
    factory->destroy(object);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(factory->size(), sizeof(Impl<1, IAlpha>));
}

TEST_F(ObjectModelTest, FaultsOfDeclarationsAreReportedAndSurvived)
{
    // A second registration under a taken ID is refused and reported. Of the declarations after
    // it, just the repeated kBase adds a report; the missing implementation and the parent loop
    // come to light when a boss is created.
    EXPECT_FALSE(model.RegisterImplementation(kAlphaBase, FactoryOf<Impl<9, IAlpha>>()));
    model.AddClassDeclarations(kHostOwner, {NewClass(kBase, kInvalidClass, {}),
                                            NewClass(ClassID{0x200}, kInvalidClass, {{kAlpha, ImplementationID{0x777}}}),
                                            NewClass(ClassID{0x300}, ClassID{0x301}, {{kAlpha, kAlphaBase}}),
                                            NewClass(ClassID{0x301}, ClassID{0x300}, {})});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("0x501"), std::string::npos);
    EXPECT_NE(reports[1].find("declared twice"), std::string::npos);

    // A missing factory leaves the interface out, reported once.
    EXPECT_EQ(model.CreateBoss(ClassID{0x200}, kAlpha), nullptr);
    EXPECT_EQ(model.CreateBoss(ClassID{0x200}, kAlpha), nullptr);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& r) { return r.find("0x777 for interface") != std::string::npos; }),
              1);
    // A parent loop ends the chain instead of hanging.
    InterfacePtr<IAlpha> looped(static_cast<IAlpha*>(model.CreateBoss(ClassID{0x300}, kAlpha)));
    // 0x300 and 0x301 name each other as parent. The boss still gets alpha from the binding of
    // 0x300 itself.
    EXPECT_TRUE(looped);
    EXPECT_NE(reports.back().find("loops"), std::string::npos);
    // The looped boss alone; the two failed creations left none behind.
    EXPECT_EQ(model.LiveBossCount(), 1u);
}

TEST_F(ObjectModelTest, UnregisteringAnOwnerForgetsOnlyItsFactories)
{
    model.UnregisterOwner(7);
    EXPECT_EQ(model.FindFactory(kBetaAdded), nullptr);
    EXPECT_NE(model.FindFactory(kAlphaBase), nullptr);
}

} // namespace
