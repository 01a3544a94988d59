// Writes the seed corpus of the message decoder fuzzer into the folder given:
// client sessions as the proxies send them (handles numbered from 1 in the
// order the server hands them out), and frames the server must refuse.

#include "SeedFolder.h"

#include "Wire.h"

#include <com/PlayerAutomation.h>

#include <capnp/message.h>
#include <capnp/serialize.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::byte>;
using M = com::wire::Method;
/** Sets a request's argument. */
using Arg = std::function<void(com::wire::Value::Builder)>;

// The default argument of a request. It still writes the union's none case explicitly, so a call
// without an argument carries an allocated argument struct.
void None(com::wire::Value::Builder arg) { arg.setNone(); }

Arg Long(std::int32_t value)
{
    return [value](com::wire::Value::Builder arg) { arg.setLong(value); };
}

// Takes the 16-bit value rather than a C++ bool because VARIANT_TRUE is -1, with all sixteen bits
// set.
Arg Bool(std::int16_t value)
{
    return [value](com::wire::Value::Builder arg) { arg.setVariantBool(value); };
}

// Captures the view, not the characters, so the text must live until the request is built; the
// callers pass literals. The length goes out in bytes without a terminator: "Café" plus a space
// and U+1D11E is 7 UTF-16 units, the last two a surrogate pair, hence 14 bytes.
Arg Text(std::u16string_view text)
{
    return [text](com::wire::Value::Builder arg) {
        arg.setText(kj::arrayPtr(reinterpret_cast<const kj::byte*>(text.data()), text.size() * sizeof(char16_t)));
    };
}

Arg Iid(const IID& iid)
{
    // The capture is a reference, so the identifier must outlive the returned setter. Constants
    // do, and so does the parameter of CreateApp, which runs the setter before it returns.
    return [&iid](com::wire::Value::Builder arg) { com::wire::SetGuid(arg.initIid(), iid); };
}

// Serializes the message in Cap'n Proto's stream framing, a segment table followed by the
// segments. The bytes are copied out because the flat array is freed on return.
Bytes Framed(capnp::MessageBuilder& message)
{
    const kj::Array<capnp::word> words = capnp::messageToFlatArray(message);
    const auto bytes = words.asBytes();
    const auto* begin = reinterpret_cast<const std::byte*>(bytes.begin());
    return Bytes(begin, begin + bytes.size());
}

/** One client's requests, one after the other. */
class Session {
public:
    Session& Call(std::uint32_t handle, M method, const Arg& arg = None)
    {
        capnp::MallocMessageBuilder message;
        Build(handle, method, arg, message.initRoot<com::wire::Request>());
        return Append(Framed(message));
    }

    /** A request spread over segments of one word each, reached through far pointers. */
    Session& Scattered(std::uint32_t handle, M method, const Arg& arg = None)
    {
        // The first segment has room for the root pointer only, and the fixed strategy keeps later
        // segments from growing, so the objects that follow land in segments of their own.
        capnp::MallocMessageBuilder message(1, capnp::AllocationStrategy::FIXED_SIZE);
        Build(handle, method, arg, message.initRoot<com::wire::Request>());
        return Append(Framed(message));
    }

    /** A request that reads `ahead` items after the asked one, dropping `released` first. */
    Session& Ahead(std::uint32_t handle, M method, const Arg& arg, std::uint16_t ahead,
                   std::initializer_list<std::uint32_t> released = {})
    {
        capnp::MallocMessageBuilder message;
        auto request = message.initRoot<com::wire::Request>();
        Build(handle, method, arg, request);
        request.setAhead(ahead);
        // A Cap'n Proto list gets its length when it is initialized and cannot grow, so the count
        // must be known before the handles are filled in. With nothing released the list is empty.
        auto list = request.initReleased(capnp::uint(released.size()));
        capnp::uint at = 0;
        for (const std::uint32_t one : released)
            list.set(at++, one);
        return Append(Framed(message));
    }

    // Creation addresses no object yet, so it goes to handle 0. The class is set here because
    // Build fills in only what all requests share: handle, method and argument.
    Session& CreateApp(const CLSID& clsid = CLSID_PlayerApp, const IID& iid = IID_IPlayerApp)
    {
        capnp::MallocMessageBuilder message;
        auto request = message.initRoot<com::wire::Request>();
        Build(0, M::CREATE_INSTANCE, Iid(iid), request);
        com::wire::SetGuid(request.initClsid(), clsid);
        return Append(Framed(message));
    }

    // Adds the bytes as they are, without checking that they form a whole frame; the refused seeds
    // depend on that.
    Session& Append(const Bytes& bytes)
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    // Adds raw 32-bit words in the machine's byte order, enough to forge a frame header. The first
    // word is the segment count minus one and the sizes follow in 8-byte words: {0, 262144}
    // announces one segment of 2 MiB, with no body behind it.
    Session& Words(std::initializer_list<std::uint32_t> words)
    {
        Bytes bytes(words.size() * sizeof(std::uint32_t));
        std::memcpy(bytes.data(), std::data(words), bytes.size());
        return Append(bytes);
    }

    // The reference points into the session, so on a temporary chain it is good only until the
    // full expression ends. Callers copy the bytes within that expression.
    const Bytes& Get() const { return bytes_; }

private:
    static void Build(std::uint32_t handle, M method, const Arg& arg, com::wire::Request::Builder request)
    {
        request.setHandle(handle);
        request.setMethod(method);
        arg(request.initArg());
    }

    // The frames back to back with no separator, since each header tells where its frame ends.
    Bytes bytes_;
};

/** App 1, source 2, playlists 3, playlist "Focus" 4, its tracks 5, its first track 6. */
Session Walk()
{
    Session s;
    // Only calls that hand out an object use up a handle; names and counts do not. Adding an
    // object-returning call in the middle would shift the later numbers, here and in the seeds
    // that continue this walk.
    s.CreateApp()
        .Call(1, M::APP_GET_LIBRARY_SOURCE)
        .Call(2, M::SOURCE_GET_NAME)
        .Call(2, M::SOURCE_GET_PLAYLISTS)
        .Call(3, M::PLAYLISTS_GET_COUNT)
        .Call(3, M::PLAYLISTS_GET_ITEM, Long(2))
        .Call(4, M::PLAYLIST_GET_NAME)
        .Call(4, M::PLAYLIST_GET_TRACKS)
        .Call(5, M::TRACKS_GET_COUNT)
        .Call(5, M::TRACKS_GET_ITEM, Long(1));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> folder = SeedFolder(argc, argv);
    if (!folder)
        return 2;
    // One well-formed creation request, the base for the damaged frames below and the good frame
    // put ahead of refused ones.
    Bytes valid;
    {
        Session s;
        valid = s.CreateApp().Get();
    }
    Bytes rootOutside = valid;
    // A one-segment frame has an 8-byte header, so byte 8 starts the little-endian root pointer.
    // The low half becomes 0xFFFC: the two lowest bits stay 0, still a struct pointer, and the
    // offset becomes 0xFFFC / 4 = 16383 words.
    rootOutside[8] = std::byte{0xFC}; // the root pointer's offset far past the segment
    rootOutside[9] = std::byte{0xFF};
    Bytes truncated = valid;
    // Drops the last 8-byte word while the header still announces it. The frame must stay last in
    // its seed, or following bytes would fill the gap.
    truncated.resize(truncated.size() - 8);

    // The position in this list becomes the file name, seed-0 to seed-9, so inserting an entry
    // renames those after it.
    const std::vector<Bytes> seeds = {
        Walk()
            .Call(6, M::TRACK_GET_NAME)
            .Call(6, M::TRACK_GET_ALBUM)
            .Call(6, M::TRACK_GET_ARTIST)
            .Call(6, M::TRACK_GET_SIZE)
            .Call(6, M::TRACK_PLAY)
            .Call(1, M::APP_GET_CURRENT_TRACK)
            .Call(1, M::APP_GET_CURRENT_PLAYLIST)
            .Call(6, M::RELEASE)
            .Call(1, M::APP_NEXT_TRACK)
            .Get(),
        Walk()
            .Call(4, M::PLAYLIST_GET_SHUFFLE)
            .Call(4, M::PLAYLIST_PUT_SHUFFLE, Bool(VARIANT_TRUE))
            .Call(4, M::PLAYLIST_GET_SONG_REPEAT)
            .Call(4, M::PLAYLIST_PUT_SONG_REPEAT, Long(1))
            .Call(4, M::PLAYLIST_PLAY_FIRST_TRACK)
            .Call(5, M::TRACKS_GET_ITEM_BY_NAME, Text(u"Caf\u00e9 \U0001D11E"))
            .Call(3, M::PLAYLISTS_GET_ITEM_BY_NAME, Text(u"Library"))
            .Call(3, M::PLAYLISTS_GET_ITEM_BY_NAME,
                  [](com::wire::Value::Builder arg) { arg.setNullText(); })
            .Get(),
        Session()
            .CreateApp()
            .Call(1, M::APP_PLAY)
            .Call(1, M::APP_PAUSE)
            .Call(1, M::APP_PREVIOUS_TRACK)
            .Call(1, M::APP_GET_PLAYER_STATE)
            .Call(1, M::APP_GET_SOUND_VOLUME)
            .Call(1, M::APP_PUT_SOUND_VOLUME, Long(150))
            .Call(1, M::APP_GET_MUTE)
            .Call(1, M::APP_PUT_MUTE, Bool(VARIANT_TRUE))
            .Call(1, M::RELEASE)
            .Get(),
        // Items read ahead, releases carried by requests, a read ahead past the end.
        Walk()
            .Ahead(5, M::TRACKS_GET_ITEM, Long(2), 8, {6})
            .Ahead(3, M::PLAYLISTS_GET_ITEM, Long(1), 256, {7, 8, 4})
            .Ahead(5, M::TRACKS_GET_ITEM, Long(3), 65535)
            .Ahead(1, M::APP_GET_SOUND_VOLUME, None, 4, {9, 9, 0})
            .Ahead(0, M::RELEASE, None, 0, {10, 11, 12})
            .Get(),
        Session()
            .CreateApp(CLSID_PlayerApp, IID_IUnknown)
            .Call(1, M::QUERY_INTERFACE, Iid(IID_IPlayerApp))
            .Call(2, M::QUERY_INTERFACE, Iid(IID_IPlayerTrack))
            .Call(2, M::QUERY_INTERFACE)
            .Scattered(2, M::PLAYLISTS_GET_ITEM_BY_NAME, Text(u"Focus"))
            .Get(),
        // Requests the server answers with an error.
        Session()
            .CreateApp(IID_IPlayerApp)
            .CreateApp(CLSID_PlayerApp, IID_IClassFactory)
            .Call(0, M::CREATE_INSTANCE, Iid(IID_IPlayerApp))
            .CreateApp()
            .Call(9, M::APP_PLAY)
            .Call(1, M::TRACK_GET_NAME)
            .Call(1, M::APP_PUT_MUTE, Long(1))
            .Call(1, M::APP_PUT_SOUND_VOLUME, Text(u"x"))
            .Call(1, static_cast<M>(999))
            .Get(),
        // Frames the server refuses, after one it answers.
        Session().Append(valid).Words({1000, 1, 1}).Get(),
        Session().Append(valid).Words({0, (2u << 20) / 8}).Get(),
        Session().Append(valid).Append(rootOutside).Get(),
        Session().Append(truncated).Get(),
    };
    // Stops at the first file that cannot be written and exits with 1, leaving the earlier ones in
    // place; a wrong command line exits with 2.
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeed(*folder, "seed-" + std::to_string(i), seeds[i]))
            return 1;
    return 0;
}
