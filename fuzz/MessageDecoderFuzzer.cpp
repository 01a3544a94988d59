// Fuzzes jukebox's side of the wire: arbitrary bytes fed to one client's
// server session over a fresh player, as the socket would deliver them. The
// session answers or refuses; the replies it writes are whole, readable
// messages; bytes arriving in small pieces give the very same replies; and
// closing the session leaves no player object alive.

#include "Wire.h"

#include <com/Server.h>
#include <player/PlayerObjects.h>

#include <capnp/serialize.h>
#include <kj/exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

/** Three tracks (one of them missing) and two playlists, one listing a track twice. */
player::Library SmallLibrary()
{
    player::Library library;
    library.tracks = {{u"Slow Current", u"Tidewater", u"Wren Halloway", 6123520, 214000},
                      {u"Caf\u00e9 \U0001D11E", u"", u"", 0, 198000},
                      {u"Paper Lanterns", u"Quiet Rooms", u"The Marlow Fields", 5505024, 0}};
    library.playlists = {{u"Focus", {0, 1, 0}, false, player::RepeatMode::All}, {u"Empty", {}, true}};
    return library;
}

struct Outcome {
    bool intact = true;
    std::vector<std::byte> output;

    bool operator==(const Outcome&) const = default;
};

/** Feeds `input` to a new session over a new player, `piece` bytes at a time. */
Outcome Serve(std::span<const std::byte> input, std::size_t piece)
{
    Outcome outcome;
    {
        const auto model = std::make_shared<player::PlayerModel>(SmallLibrary());
        const com::ComPtr<IClassFactory> factory = player::CreatePlayerAppFactory(model);
        com::ServerSession session(CLSID_PlayerApp, factory.get());
        for (std::size_t at = 0; outcome.intact && at < input.size(); at += piece)
            outcome.intact = session.Feed(input.subspan(at, std::min(piece, input.size() - at)), outcome.output);
    }
    if (player::LiveObjectCount() != 0)
        std::abort(); // a handle's reference outlived the session
    return outcome;
}

/** Every reply in `output` is a whole message that reads under the wire's limits. */
void CheckReplies(const std::vector<std::byte>& output)
{
    std::size_t offset = 0;
    std::vector<std::uint64_t> words;
    while (offset < output.size()) {
        const std::size_t size = com::wire::FramedSize(output.data() + offset, output.size() - offset);
        if (size == 0 || size == com::wire::kBadFrame || size > output.size() - offset)
            std::abort();
        words.resize(size / sizeof(std::uint64_t));
        std::memcpy(words.data(), output.data() + offset, size);
        try {
            capnp::FlatArrayMessageReader message(
                kj::arrayPtr(reinterpret_cast<const capnp::word*>(words.data()), words.size()), com::wire::ReaderLimits());
            const com::wire::Reply::Reader reply = message.getRoot<com::wire::Reply>();
            const com::wire::Value::Reader result = reply.getResult();
            if (FAILED(reply.getHr()) && !result.isNone())
                std::abort(); // a failure carries no value
            if (result.isText() && result.getText().size() % sizeof(OLECHAR) != 0)
                std::abort();
        } catch (const kj::Exception&) {
            std::abort();
        }
        offset += size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
    const Outcome whole = Serve(input, input.size() + 1);
    CheckReplies(whole.output);
    // Small pieces, their size varying from input to input.
    if (size > 1 && Serve(input, 1 + size % 13) != whole)
        std::abort();
    return 0;
}
