/*
 * Puts decorators around the player's COM objects so that a shared FaultPlan is consulted before a
 * call reaches the real object. A decorator method first asks Planned, which goes through
 * Intercept to log the call, sleep for a configured delay and answer a configured HRESULT; with no
 * such result the call is forwarded. Objects that come out of a forwarded call are wrapped with
 * the same plan, so decoration spreads from the factory or app down to the tracks. Plan entries
 * are keyed by object name and method name, and indexed names such as "playlist[2]" come from the
 * object's location in the model, not from the route by which it was reached.
 */
#include <player/FaultPlan.h>

#include <player/ComObject.h>
#include <utf/Codec.h>

#include <com/BSTR.h>
#include <com/Runtime.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <stdexcept>

namespace player {

namespace {

using PlanPtr = std::shared_ptr<FaultPlan>;

// Handed to the ComObject base of each decorator and read by LiveWrapperCount, so it covers the
// decorators of all plans together, not those of one plan.
std::atomic<std::size_t> gLiveWrappers{0};

// How arguments appear in the call log.
std::string Arg(LONG value) { return std::to_string(value); }

// A VARIANT_BOOL is a 16-bit integer in which true is -1. A caller that passes a C++ `true` sends
// 1, which is logged as "1" and so stands out from a proper VARIANT_TRUE.
std::string Arg(VARIANT_BOOL value)
{
    if (value == VARIANT_TRUE)
        return "VARIANT_TRUE";
    if (value == VARIANT_FALSE)
        return "VARIANT_FALSE";
    return std::to_string(value);
}

std::string Escaped(char16_t unit)
{
    // Six characters and the terminator take 7 bytes; a 16-bit unit cannot need more than four
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", unsigned(unit));
    return text;
}

/** A quoted UTF-8 literal; control characters and unpaired surrogates escaped; null as `null`. */
std::string Arg(BSTR value)
{
    // COM code commonly treats a null BSTR as an empty string. The log keeps them apart: null
    // here, "" for a string of length zero.
    if (!value)
        return "null";
    const std::u16string_view units = com::StringView(value);
    std::string out = "\"";
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // 0xD800-0xDBFF is the first half of a surrogate pair and 0xDC00-0xDFFF the second.
        // Neither half has a UTF-8 form of its own, so a pair has to be converted in one piece.
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // substr takes both units starting at i, the i++ steps over the first half and the
            // loop's ++i over the second. D83C DFB5 thus becomes the four bytes F0 9F 8E B5.
            out += utf::ToUtf8(units.substr(i++, 2));
        } else if ((unit >= 0xD800 && unit < 0xE000) || unit < 0x20) {
            // Reached by a first half with no second half after it, a second half on its own, and
            // units below 0x20. A name containing a line feed therefore cannot split a log entry
            // over two lines.
            out += Escaped(unit);
        } else {
            if (unit == u'"' || unit == u'\\')
                out += '\\';
            out += utf::ToUtf8(units.substr(i, 1));
        }
    }
    return out + "\"";
}

// An id other than these two is logged as its GUID text, so an unexpected request can still be
// identified.
std::string Arg(REFIID iid)
{
    if (iid == IID_IUnknown)
        return "IUnknown";
    if (iid == IID_IPlayerApp)
        return "IPlayerApp";
    return FormatGUID(iid);
}

/** Decorates an object reached through a decorator, named by its identity. */
com::ComPtr<IPlayerTrack> Wrap(com::ComPtr<IPlayerTrack> inner, PlanPtr plan);
// These overloads are declared ahead of Wrapper because its ForwardObject calls them. Their
// definitions must come after the decorator classes they create, and those derive from Wrapper.
com::ComPtr<IPlayerTracks> Wrap(com::ComPtr<IPlayerTracks> inner, PlanPtr plan);
com::ComPtr<IPlayerPlaylist> Wrap(com::ComPtr<IPlayerPlaylist> inner, PlanPtr plan);
com::ComPtr<IPlayerPlaylists> Wrap(com::ComPtr<IPlayerPlaylists> inner, PlanPtr plan);
com::ComPtr<IPlayerSource> Wrap(com::ComPtr<IPlayerSource> inner, PlanPtr plan);
com::ComPtr<IPlayerApp> Wrap(com::ComPtr<IPlayerApp> inner, PlanPtr plan);

/** A decorator: the same interface over `inner`, consulting the plan first. */
template <class Interface>
class Wrapper : public ComObject<Interface> {
public:
    // The name is fixed at creation, but the plan is asked at each call, so a fault set or healed
    // later also reaches decorators that already exist.
    Wrapper(com::ComPtr<Interface> inner, std::string name, PlanPtr plan)
        : ComObject<Interface>(gLiveWrappers), inner_(std::move(inner)), plan_(std::move(plan)), name_(std::move(name))
    {
    }

protected:
    /** Records the call; with a planned result, clears the out-values and answers it. */
    template <class... Outs>
    std::optional<HRESULT> Planned(const char* call, const std::string& arguments, Outs*... outs)
    {
        // This may block for the configured delay, and it logs the call even when a planned result
        // keeps it from the wrapped object.
        const auto planned = plan_->Intercept(name_, call, arguments);
        // The fold visits each out-pointer: a non-null one has its target set to null, 0 or
        // VARIANT_FALSE by type, a null one is skipped. A caller that ignores the HRESULT then
        // reads an empty value, not a stale one. A planned S_OK counts as a result too and gives
        // success with empty outputs.
        if (planned)
            ((outs ? void(*outs = {}) : void()), ...);
        return planned;
    }

    /** Forwards a call answering an object and hands out that object decorated. */
    template <class Object, class Call>
    HRESULT ForwardObject(Object** out, Call call)
    {
        // A null pointer is passed on, so the wrapped object decides the answer and the decorator
        // adds no error code of its own.
        if (!out)
            return call(nullptr);
        // The undecorated object is received here, not in the caller's pointer, so the caller
        // never holds a reference that bypasses the plan.
        com::ComPtr<Object> inner;
        const HRESULT hr = call(inner.out());
        *out = nullptr;
        // A success without an object is passed on as it is, with *out null. Wrapping it would
        // give the caller a decorator with nothing behind it.
        if (FAILED(hr) || !inner)
            return hr;
        // Each fetch creates a new decorator. Two fetches of one track therefore give different
        // pointers, yet both take their name from the track's location and meet the same plan
        // entries.
        return HandOut(Wrap(std::move(inner), plan_), out);
    }

    // Keeps the real object referenced for as long as the decorator lives.
    const com::ComPtr<Interface> inner_;
    // The same plan is passed on to the decorators of objects fetched through this one; shared
    // ownership keeps it alive until the last of them is gone.
    const PlanPtr plan_;

private:
    // Forms the first half of the plan key and the prefix of the log entry.
    const std::string name_;
};

// Getters give their out-pointer to Planned so it can be cleared on a planned result. Play has
// none, so the fold there is empty.
class TrackWrapper final : public Wrapper<IPlayerTrack> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Name(BSTR* name) override
    {
        // The literal is the second half of the plan key, so an entry for this getter must say
        // "get_Name", prefix included.
        if (const auto planned = Planned("get_Name", "", name))
            return *planned;
        return inner_->get_Name(name);
    }
    HRESULT get_Album(BSTR* album) override
    {
        if (const auto planned = Planned("get_Album", "", album))
            return *planned;
        return inner_->get_Album(album);
    }
    HRESULT get_Artist(BSTR* artist) override
    {
        if (const auto planned = Planned("get_Artist", "", artist))
            return *planned;
        return inner_->get_Artist(artist);
    }
    HRESULT get_Size(LONG* bytes) override
    {
        if (const auto planned = Planned("get_Size", "", bytes))
            return *planned;
        return inner_->get_Size(bytes);
    }
    HRESULT Play() override
    {
        // The app has a Play as well: an entry for "*" and "Play" hits both, one for "app" and
        // "Play" leaves tracks alone.
        if (const auto planned = Planned("Play", ""))
            return *planned;
        return inner_->Play();
    }
};

// Objects fetched from this collection go through ForwardObject, so calls on the tracks are
// subject to the plan as well.
class TracksWrapper final : public Wrapper<IPlayerTracks> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Count(LONG* count) override
    {
        if (const auto planned = Planned("get_Count", "", count))
            return *planned;
        return inner_->get_Count(count);
    }
    HRESULT get_Item(LONG index, IPlayerTrack** track) override
    {
        // The index is logged as the caller gave it and is not checked here; its range is left to
        // the wrapped collection.
        if (const auto planned = Planned("get_Item", Arg(index), track))
            return *planned;
        return ForwardObject(track, [&](IPlayerTrack** out) { return inner_->get_Item(index, out); });
    }
    HRESULT get_ItemByName(BSTR name, IPlayerTrack** track) override
    {
        // The argument goes to the log only. Faults are not keyed by it, so one set for
        // get_ItemByName hits whatever name is asked for.
        if (const auto planned = Planned("get_ItemByName", Arg(name), track))
            return *planned;
        return ForwardObject(track, [&](IPlayerTrack** out) { return inner_->get_ItemByName(name, out); });
    }
};

class PlaylistWrapper final : public Wrapper<IPlayerPlaylist> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Name(BSTR* name) override
    {
        if (const auto planned = Planned("get_Name", "", name))
            return *planned;
        return inner_->get_Name(name);
    }
    HRESULT PlayFirstTrack() override
    {
        if (const auto planned = Planned("PlayFirstTrack", ""))
            return *planned;
        return inner_->PlayFirstTrack();
    }
    HRESULT get_Shuffle(VARIANT_BOOL* shuffle) override
    {
        if (const auto planned = Planned("get_Shuffle", "", shuffle))
            return *planned;
        return inner_->get_Shuffle(shuffle);
    }
    HRESULT put_Shuffle(VARIANT_BOOL shuffle) override
    {
        // A setter has no out-value to clear. Its argument is logged, for example as
        // playlist[2].put_Shuffle(VARIANT_TRUE).
        if (const auto planned = Planned("put_Shuffle", Arg(shuffle)))
            return *planned;
        return inner_->put_Shuffle(shuffle);
    }
    HRESULT get_SongRepeat(LONG* mode) override
    {
        if (const auto planned = Planned("get_SongRepeat", "", mode))
            return *planned;
        return inner_->get_SongRepeat(mode);
    }
    HRESULT put_SongRepeat(LONG mode) override
    {
        // The mode is logged and forwarded without a range check, so out-of-range values also
        // reach the wrapped playlist.
        if (const auto planned = Planned("put_SongRepeat", Arg(mode)))
            return *planned;
        return inner_->put_SongRepeat(mode);
    }
    HRESULT get_Tracks(IPlayerTracks** tracks) override
    {
        if (const auto planned = Planned("get_Tracks", "", tracks))
            return *planned;
        // Returning the wrapped playlist's collection directly would let calls on it and on its
        // tracks go past the plan.
        return ForwardObject(tracks, [&](IPlayerTracks** out) { return inner_->get_Tracks(out); });
    }
};

// Carries the fixed name "playlists", while the playlists it hands out are named by their own
// position.
class PlaylistsWrapper final : public Wrapper<IPlayerPlaylists> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Count(LONG* count) override
    {
        if (const auto planned = Planned("get_Count", "", count))
            return *planned;
        return inner_->get_Count(count);
    }
    HRESULT get_Item(LONG index, IPlayerPlaylist** playlist) override
    {
        if (const auto planned = Planned("get_Item", Arg(index), playlist))
            return *planned;
        // The decorator's name follows the location of the playlist that comes back, not the index
        // asked for.
        return ForwardObject(playlist, [&](IPlayerPlaylist** out) { return inner_->get_Item(index, out); });
    }
    HRESULT get_ItemByName(BSTR name, IPlayerPlaylist** playlist) override
    {
        if (const auto planned = Planned("get_ItemByName", Arg(name), playlist))
            return *planned;
        return ForwardObject(playlist, [&](IPlayerPlaylist** out) { return inner_->get_ItemByName(name, out); });
    }
};

// The link between the app and the playlists: get_Playlists has to decorate its result, or
// everything below it would escape the plan.
class SourceWrapper final : public Wrapper<IPlayerSource> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Name(BSTR* name) override
    {
        if (const auto planned = Planned("get_Name", "", name))
            return *planned;
        return inner_->get_Name(name);
    }
    HRESULT get_Playlists(IPlayerPlaylists** playlists) override
    {
        if (const auto planned = Planned("get_Playlists", "", playlists))
            return *planned;
        return ForwardObject(playlists, [&](IPlayerPlaylists** out) { return inner_->get_Playlists(out); });
    }
};

// The root of the decorated tree. Getters that answer objects use ForwardObject; the others pass
// plain values straight through.
class AppWrapper final : public Wrapper<IPlayerApp> {
public:
    using Wrapper::Wrapper;

    HRESULT Play() override
    {
        if (const auto planned = Planned("Play", ""))
            return *planned;
        return inner_->Play();
    }
    HRESULT Pause() override
    {
        if (const auto planned = Planned("Pause", ""))
            return *planned;
        return inner_->Pause();
    }
    HRESULT NextTrack() override
    {
        if (const auto planned = Planned("NextTrack", ""))
            return *planned;
        return inner_->NextTrack();
    }
    HRESULT PreviousTrack() override
    {
        if (const auto planned = Planned("PreviousTrack", ""))
            return *planned;
        return inner_->PreviousTrack();
    }
    HRESULT get_PlayerState(LONG* state) override
    {
        if (const auto planned = Planned("get_PlayerState", "", state))
            return *planned;
        return inner_->get_PlayerState(state);
    }
    HRESULT get_SoundVolume(LONG* volume) override
    {
        if (const auto planned = Planned("get_SoundVolume", "", volume))
            return *planned;
        return inner_->get_SoundVolume(volume);
    }
    HRESULT put_SoundVolume(LONG volume) override
    {
        // The volume is logged before the wrapped app can adjust it, so the log shows what the
        // caller asked for.
        if (const auto planned = Planned("put_SoundVolume", Arg(volume)))
            return *planned;
        return inner_->put_SoundVolume(volume);
    }
    HRESULT get_Mute(VARIANT_BOOL* mute) override
    {
        if (const auto planned = Planned("get_Mute", "", mute))
            return *planned;
        return inner_->get_Mute(mute);
    }
    HRESULT put_Mute(VARIANT_BOOL mute) override
    {
        if (const auto planned = Planned("put_Mute", Arg(mute)))
            return *planned;
        return inner_->put_Mute(mute);
    }
    HRESULT get_CurrentTrack(IPlayerTrack** track) override
    {
        if (const auto planned = Planned("get_CurrentTrack", "", track))
            return *planned;
        // A track fetched here is named by its location just as one fetched from a collection is,
        // so an entry for "track[1][3]" applies on either route.
        return ForwardObject(track, [&](IPlayerTrack** out) { return inner_->get_CurrentTrack(out); });
    }
    HRESULT get_CurrentPlaylist(IPlayerPlaylist** playlist) override
    {
        if (const auto planned = Planned("get_CurrentPlaylist", "", playlist))
            return *planned;
        return ForwardObject(playlist, [&](IPlayerPlaylist** out) { return inner_->get_CurrentPlaylist(out); });
    }
    HRESULT get_LibrarySource(IPlayerSource** source) override
    {
        if (const auto planned = Planned("get_LibrarySource", "", source))
            return *planned;
        return ForwardObject(source, [&](IPlayerSource** out) { return inner_->get_LibrarySource(out); });
    }
};

// Decorates from the moment of creation: an app made through this factory reaches the caller
// already wrapped.
class FactoryWrapper final : public Wrapper<IClassFactory> {
public:
    using Wrapper::Wrapper;

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        // Only the interface id is logged; `outer` is forwarded but leaves no trace in the log.
        if (const auto planned = Planned("CreateInstance", Arg(iid), object))
            return *planned;
        if (!object)
            return inner_->CreateInstance(outer, iid, object);
        *object = nullptr;
        // The app is requested as IPlayerApp whatever `iid` says, since that is the interface
        // AppWrapper can decorate. The caller's `iid` is put to the decorator afterwards.
        com::ComPtr<IPlayerApp> app;
        const HRESULT hr = inner_->CreateInstance(outer, IID_IPlayerApp, app.out_void());
        if (FAILED(hr))
            return hr;
        const auto wrapped = WrapApp(std::move(app), plan_);
        // QueryInterface runs on the decorator, so the pointer handed out leads to it and not to
        // the real app. If the id is refused, the local reference is the last one and the new
        // decorator goes away with it.
        return wrapped ? wrapped->QueryInterface(iid, object) : E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL lock) override
    {
        // A BOOL is an ordinary int whose true is 1, unlike VARIANT_TRUE, so it is logged as a
        // number.
        if (const auto planned = Planned("LockServer", std::to_string(lock)))
            return *planned;
        return inner_->LockServer(lock);
    }
};

// Model indexes count from 0 and names from 1: index 0 gives "1". Objects without a known index
// share "?" and with it their plan entries.
std::string Position(std::optional<std::size_t> index) { return index ? std::to_string(*index + 1) : "?"; }

/** The identity of an object of the player: its location in the model. */
ObjectLocation Where(IUnknown* object) { return LocationOf(object).value_or(ObjectLocation{}); }

// detach gives up the typed reference without releasing it, so it carries over to the interface
// pointer.
template <class Decorator, class Interface>
com::ComPtr<Interface> Decorate(com::ComPtr<Interface> inner, std::string name, PlanPtr plan)
{
    auto decorator = MakeObject<Decorator>(std::move(inner), std::move(name), std::move(plan));
    return com::ComPtr<Interface>(decorator.detach());
}

com::ComPtr<IPlayerTrack> Wrap(com::ComPtr<IPlayerTrack> inner, PlanPtr plan)
{
    // Looked up before `inner` is moved away below, after which it would be empty.
    const ObjectLocation at = Where(inner.get());
    // Playlist index 1 and entry index 4 give "track[2][5]".
    std::string name = "track[" + Position(at.playlist) + "][" + Position(at.entry) + "]";
    return Decorate<TrackWrapper>(std::move(inner), std::move(name), std::move(plan));
}

com::ComPtr<IPlayerTracks> Wrap(com::ComPtr<IPlayerTracks> inner, PlanPtr plan)
{
    // Built in a statement of its own: inside the call below, argument order is unspecified and
    // `inner` could be emptied before Where reads it.
    std::string name = "tracks[" + Position(Where(inner.get()).playlist) + "]";
    return Decorate<TracksWrapper>(std::move(inner), std::move(name), std::move(plan));
}

com::ComPtr<IPlayerPlaylist> Wrap(com::ComPtr<IPlayerPlaylist> inner, PlanPtr plan)
{
    std::string name = "playlist[" + Position(Where(inner.get()).playlist) + "]";
    return Decorate<PlaylistWrapper>(std::move(inner), std::move(name), std::move(plan));
}

com::ComPtr<IPlayerPlaylists> Wrap(com::ComPtr<IPlayerPlaylists> inner, PlanPtr plan)
{
    // A fixed name without an index, so separately fetched collections share the entries for
    // "playlists".
    return Decorate<PlaylistsWrapper>(std::move(inner), "playlists", std::move(plan));
}

com::ComPtr<IPlayerSource> Wrap(com::ComPtr<IPlayerSource> inner, PlanPtr plan)
{
    return Decorate<SourceWrapper>(std::move(inner), "source", std::move(plan));
}

com::ComPtr<IPlayerApp> Wrap(com::ComPtr<IPlayerApp> inner, PlanPtr plan)
{
    return Decorate<AppWrapper>(std::move(inner), "app", std::move(plan));
}

} // namespace

// The result stays in force for repeated calls until Heal removes it, and a second Fail for the
// same pair replaces the first. "*" as the object stands for any object; the call name has no such
// wildcard.
void FaultPlan::Fail(std::string object, std::string call, HRESULT result)
{
    faults_[{std::move(object), std::move(call)}] = result;
}

// Independent of Fail: a call with both sleeps first and then fails. A delay of 0 ms for one
// object exempts it from a longer "*" delay, because the exact entry is found first.
void FaultPlan::Delay(std::string object, std::string call, std::chrono::milliseconds ms)
{
    delays_[{std::move(object), std::move(call)}] = ms;
}

// Removes just this exact entry. Healing "app" leaves a "*" fault for the same call in force, and
// delays are not touched.
void FaultPlan::Heal(const std::string& object, const std::string& call) { faults_.erase({object, call}); }

std::optional<HRESULT> FaultPlan::Intercept(const std::string& object, const std::string& call,
                                            const std::string& arguments)
{
    // Logged before the delay and the fault, so entries stand in order of arrival and failed calls
    // are included.
    if (recording_)
        calls_.push_back(object + "." + call + "(" + arguments + ")");
    // The exact object comes before the wildcard. With result A set for "*" and B for "app", both
    // for Play, the app answers B and a track answers A.
    const std::pair<std::string, std::string> keys[] = {{object, call}, {std::string("*"), call}};
    for (const auto& key : keys)
        if (const auto it = delays_.find(key); it != delays_.end()) {
            // Blocks the calling thread. The break after it keeps an exact and a "*" delay from
            // adding up.
            std::this_thread::sleep_for(it->second);
            break;
        }
    // A separate search from the one for delays, so an exact delay can combine with a "*" fault.
    for (const auto& key : keys)
        if (const auto it = faults_.find(key); it != faults_.end())
            return it->second;
    // Tells Planned to forward the call, which a planned S_OK would not do.
    return std::nullopt;
}

std::size_t LiveWrapperCount() { return gLiveWrappers.load(); }

// The way in for other source files, which cannot see the Wrap overloads in the unnamed namespace.
com::ComPtr<IPlayerApp> WrapApp(com::ComPtr<IPlayerApp> app, std::shared_ptr<FaultPlan> plan)
{
    return Wrap(std::move(app), std::move(plan));
}

com::ComPtr<IClassFactory> WrapFactory(com::ComPtr<IClassFactory> factory, std::shared_ptr<FaultPlan> plan)
{
    // Goes to Decorate directly; no Wrap overload takes a factory because no decorator hands one
    // out.
    return Decorate<FactoryWrapper>(std::move(factory), "factory", std::move(plan));
}

} // namespace player
