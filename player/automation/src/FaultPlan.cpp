/*
 * Wraps the player's automation objects in decorators that log, delay and fail calls as a shared
 * FaultPlan says. A decorated call first goes to FaultPlan::Intercept under the object's name and
 * the method's name; a planned result is returned at once, otherwise the call is forwarded to the
 * inner object. Objects that come back from a forwarded call are wrapped with the same plan, so
 * wrapping the app or the factory also covers what is reached through it.
 */
#include <player/FaultPlan.h>

#include <utf/Codec.h>

#include <com/BSTR.h>
#include <com/ComObject.h>

#include <cstdio>
#include <thread>
#include <type_traits>

namespace player {

namespace {

using PlanPtr = std::shared_ptr<FaultPlan>;

// Shared by the decorators of all interfaces and plans: each Wrapper hands it to its
// com::ComObject base, and LiveWrapperCount reads it.
com::LiveCount gLiveWrappers{0};

// How arguments appear in the call log.
std::string Arg(LONG value) { return std::to_string(value); }

std::string Arg(VARIANT_BOOL value)
{
    if (value == VARIANT_TRUE)
        return "VARIANT_TRUE";
    if (value == VARIANT_FALSE)
        return "VARIANT_FALSE";
    // Neither of the two proper values: a plain 1, for instance, is logged as `1` and so stays
    // distinct from VARIANT_TRUE, which is -1.
    return std::to_string(value);
}

std::string Escaped(char16_t unit)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", unsigned(unit));
    return text;
}

/** A quoted UTF-8 literal; control characters and unpaired surrogates escaped; null as `null`. */
std::string Arg(BSTR value)
{
    if (!value)
        return "null";
    // An empty string goes on from here and gives `""`, which keeps it apart from null in the log.
    const std::u16string_view units = com::StringView(value);
    std::string out = "\"";
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Both halves are converted together, and `i++` steps over the low one: a pair at 0
            // and 1 leaves the loop to go on at 2.
            out += utf::ToUtf8(units.substr(i++, 2));
        } else if ((unit >= 0xD800 && unit < 0xE000) || unit < 0x20) {
            out += Escaped(unit);
        } else {
            if (unit == u'"' || unit == u'\\')
                out += '\\';
            out += utf::ToUtf8(units.substr(i, 1));
        }
    }
    return out + "\"";
}

std::string Arg(REFIID iid)
{
    if (iid == IID_IUnknown)
        return "IUnknown";
    if (iid == IID_IPlayerApp)
        return "IPlayerApp";
    return FormatGUID(iid);
}

/** The name an object of interface I goes by in the plan, from where it sits. */
template <class I>
std::string NameOf(const ObjectLocation& at);

// Names count from 1: playlist 1, entry 0 gives `track[2][1]`, and a plan has to use that
// spelling. An unknown position becomes `?`, so objects without a location share one name.
std::string Position(std::optional<std::size_t> index) { return index ? std::to_string(*index + 1) : "?"; }

template <>
std::string NameOf<IPlayerTrack>(const ObjectLocation& at)
{
    return "track[" + Position(at.playlist) + "][" + Position(at.entry) + "]";
}
template <>
std::string NameOf<IPlayerTracks>(const ObjectLocation& at)
{
    return "tracks[" + Position(at.playlist) + "]";
}
template <>
std::string NameOf<IPlayerPlaylist>(const ObjectLocation& at)
{
    return "playlist[" + Position(at.playlist) + "]";
}
template <>
std::string NameOf<IPlayerPlaylists>(const ObjectLocation&)
{
    return "playlists";
}
template <>
std::string NameOf<IPlayerSource>(const ObjectLocation&)
{
    return "source";
}
template <>
std::string NameOf<IPlayerApp>(const ObjectLocation&)
{
    return "app";
}

/** Decorates `inner`, named by its identity. */
template <class I>
com::ComPtr<I> Decorate(com::ComPtr<I> inner, PlanPtr plan);

std::string Arg(com::None) { return {}; }

// True for an Out such as `IPlayerTrack*`. A BSTR is a pointer too, but not to an IUnknown, so it
// is forwarded as a plain value.
template <class Out>
constexpr bool kAnswersObject = std::is_pointer_v<Out> && std::is_base_of_v<IUnknown, std::remove_pointer_t<Out>>;

/** A decorator: the same interface over `inner`, consulting the plan first. */
template <class Interface>
class Wrapper : public com::ComObject<Interface> {
public:
    Wrapper(com::ComPtr<Interface> inner, std::string name, PlanPtr plan)
        : com::ComObject<Interface>(&gLiveWrappers), inner_(std::move(inner)), plan_(std::move(plan)),
          name_(std::move(name))
    {
    }

protected:
    /** Records the call and answers its planned result, if any. */
    std::optional<HRESULT> Planned(const char* call, const std::string& arguments)
    {
        return plan_->Intercept(name_, call, arguments);
    }

    /**
     * Records the call and answers its planned result, with the out-value
     * cleared; otherwise lets `forward(out)` answer, an out-object decorated
     * in its turn.
     */
    template <class In, class Out, class Forward>
    HRESULT Decorated(const char* call, const In& in, Out* out, Forward forward)
    {
        // The plan is asked before `out` is looked at, so a call with a null `out` is also
        // recorded and can get a planned result.
        if (const auto planned = Planned(call, Arg(in))) {
            if constexpr (!std::is_same_v<Out, com::None>) {
                if (out)
                    *out = Out{};
            }
            return *planned;
        }
        if constexpr (kAnswersObject<Out>) {
            // The inner object decides what a null `out` means; there is nothing to wrap.
            if (!out)
                return forward(out);
            com::ComPtr<std::remove_pointer_t<Out>> inner;
            const HRESULT hr = forward(inner.out());
            *out = nullptr;
            // A success without an object keeps its own code, with `*out` null, instead of
            // wrapping a null pointer.
            if (FAILED(hr) || !inner)
                return hr;
            return com::HandOut(Decorate(std::move(inner), plan_), out);
        } else {
            return forward(out);
        }
    }

    const com::ComPtr<Interface> inner_;
    const PlanPtr plan_;

private:
    const std::string name_;
};

// Typed, because a bare nullptr would not let Decorated deduce Out as com::None.
constexpr com::None* kNoOut = nullptr;

/** The decorator of each described interface: each method recorded, planned, then forwarded. */
template <class I>
class Decorator;

// `#name` makes the method's own name the key used in the plan and the log; `slot`, `wire` and
// `access` are not used by these four macros.
#define FAULT_CALL(slot, wire, name, access) \
    HRESULT name() override { return Decorated(#name, com::None{}, kNoOut, [&](com::None*) { return inner_->name(); }); }
#define FAULT_CALL_OUT(slot, wire, name, access, Out) \
    HRESULT name(Out* out) override { return Decorated(#name, com::None{}, out, [&](Out* o) { return inner_->name(o); }); }
#define FAULT_CALL_IN(slot, wire, name, access, In)                                                        \
    HRESULT name(In value) override                                                                        \
    {                                                                                                      \
        return Decorated(#name, value, kNoOut, [&](com::None*) { return inner_->name(value); });           \
    }
#define FAULT_CALL_IN_OUT(slot, wire, name, access, In, Out)                                               \
    HRESULT name(In value, Out* out) override                                                              \
    {                                                                                                      \
        return Decorated(#name, value, out, [&](Out* o) { return inner_->name(value, o); });               \
    }
#define FAULT_DECORATOR(Interface, METHODS)                                               \
    template <>                                                                           \
    class Decorator<Interface> final : public Wrapper<Interface> {                        \
    public:                                                                               \
        using Wrapper::Wrapper;                                                           \
        METHODS(FAULT_CALL, FAULT_CALL_OUT, FAULT_CALL_IN, FAULT_CALL_IN_OUT)             \
    };
// An interface added to this list also needs a NameOf specialisation before Decorate can wrap it,
// as the primary template has no definition.
PLAYER_INTERFACES(FAULT_DECORATOR)
#undef FAULT_DECORATOR
#undef FAULT_CALL_IN_OUT
#undef FAULT_CALL_IN
#undef FAULT_CALL_OUT
#undef FAULT_CALL

template <class I>
com::ComPtr<I> Decorate(com::ComPtr<I> inner, PlanPtr plan)
{
    // Taken before `inner` is moved away, and fixed for the wrapper's lifetime.
    std::string name = NameOf<I>(LocationOf(inner.get()).value_or(ObjectLocation{}));
    return com::MakeObject<Decorator<I>>(std::move(inner), std::move(name), std::move(plan));
}

class FactoryWrapper final : public Wrapper<IClassFactory> {
public:
    using Wrapper::Wrapper;

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (const auto planned = Planned("CreateInstance", Arg(iid))) {
            if (object)
                *object = nullptr;
            return *planned;
        }
        if (!object)
            return inner_->CreateInstance(outer, iid, object);
        *object = nullptr;
        // The inner factory is asked for IPlayerApp whatever `iid` is, since that is what WrapApp
        // takes. The wrapper then answers `iid` itself, so a caller asking for IUnknown gets the
        // wrapper's, not the inner object's.
        com::ComPtr<IPlayerApp> app;
        const HRESULT hr = inner_->CreateInstance(outer, IID_IPlayerApp, app.out_void());
        if (FAILED(hr))
            return hr;
        const auto wrapped = WrapApp(std::move(app), plan_);
        return wrapped ? wrapped->QueryInterface(iid, object) : E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (const auto planned = Planned("LockServer", std::to_string(lock)))
            return *planned;
        return inner_->LockServer(lock);
    }
};

} // namespace

// A later Fail for the same pair replaces the earlier one. The object `*` stands for any object,
// and a success code also keeps the call from reaching the inner object.
void FaultPlan::Fail(std::string object, std::string call, HRESULT result)
{
    faults_[{std::move(object), std::move(call)}] = result;
}

void FaultPlan::Delay(std::string object, std::string call, std::chrono::milliseconds ms)
{
    delays_[{std::move(object), std::move(call)}] = ms;
}

// Removes just this exact pair: a fault under `*` still applies, and delays stay.
void FaultPlan::Heal(const std::string& object, const std::string& call) { faults_.erase({object, call}); }

std::optional<HRESULT> FaultPlan::Intercept(const std::string& object, const std::string& call,
                                            const std::string& arguments)
{
    // Recorded before the delay and the fault, so failed calls are in the log too.
    if (recording_)
        calls_.push_back(object + "." + call + "(" + arguments + ")");
    // The exact name goes before `*`, and delays and faults are looked up separately. With 50 ms
    // for `app` and 200 ms for `*`, a call on `app` sleeps 50 ms, not 250, and may still take its
    // fault from `*`.
    const std::pair<std::string, std::string> keys[] = {{object, call}, {std::string("*"), call}};
    for (const auto& key : keys)
        if (const auto it = delays_.find(key); it != delays_.end()) {
            std::this_thread::sleep_for(it->second);
            break;
        }
    for (const auto& key : keys)
        if (const auto it = faults_.find(key); it != faults_.end())
            return it->second;
    return std::nullopt;
}

std::size_t LiveWrapperCount() { return gLiveWrappers.load(); }

com::ComPtr<IPlayerApp> WrapApp(com::ComPtr<IPlayerApp> app, std::shared_ptr<FaultPlan> plan)
{
    return Decorate(std::move(app), std::move(plan));
}

com::ComPtr<IClassFactory> WrapFactory(com::ComPtr<IClassFactory> factory, std::shared_ptr<FaultPlan> plan)
{
    // `factory` is the object name under which a plan reaches CreateInstance and LockServer.
    return com::MakeObject<FactoryWrapper>(std::move(factory), "factory", std::move(plan));
}

} // namespace player
