// The server facing bad clients: requests it cannot serve get error replies,
// messages it cannot read close that connection only, peers of another user
// are turned away, and the decoder takes any bytes.

#include "support/ComSandbox.h"
#include "RawClient.h"
#include "ServerThread.h"
#include "Wire.h"

#include <com/Remote.h>
#include <com/Runtime.h>

#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace comtest {
namespace {

using com::ComPtr;
using M = com::wire::Method;

// Sends a running server requests it must refuse, bytes it cannot parse and connections from
// another user, and checks that each harms at most the connection it came on. The fixture starts
// the server and connects a bystander first; ExpectBystanderServed then calls through that old
// connection to show it still works. The ServerSessionTest cases leave out the socket and hand
// bytes straight to a com::ServerSession, which makes it cheap to try every split and many
// corruptions. Replies splits such output back into HRESULTs, and LiveObjects shows whether a
// finished session let go of its objects.
class ServerRobustnessTest : public ::testing::Test {
protected:
    // The assertions return from the function when they fail, which a constructor would not allow.
    void SetUp() override
    {
        ASSERT_EQ(server_.Listened(), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp,
                                   bystander_.out_void()),
                  S_OK);
    }

    /** The client that did nothing wrong is served on. */
    void ExpectBystanderServed()
    {
        LONG volume = 0;
        EXPECT_EQ(bystander_->get_SoundVolume(&volume), S_OK);
        // Also shows that none of the refused requests, some of which try to set the volume,
        // changed it.
        EXPECT_EQ(volume, 50);
    }

    // The order of these members matters: the sandbox is set up before the server starts and goes
    // last, and the bystander is released first, while the server still runs.
    ComSandbox sandbox_;
    ServerThread server_;
    ComPtr<IPlayerApp> bystander_;
};

TEST_F(ServerRobustnessTest, RequestsItCannotServeGetErrorReplies)
{
    RawClient client(server_.Server().SocketPath());
    ASSERT_TRUE(client.Connected());
    const Answer created = client.Ask(CreateApp());
    ASSERT_EQ(created.hr, S_OK);
    const std::uint32_t app = created.object;
    ASSERT_NE(app, 0u);

    struct Case {
        const char* what;
        Bytes request;
        HRESULT expected;
    };
    // Handle 0 is the class object: it takes createInstance and nothing else here, while an
    // ordinary object refuses createInstance. All cases share one connection, so each error also
    // has to leave it fit for the next request.
    const Case cases[] = {
        {"unknown handle", Request(app + 100, M::APP_PLAY), E_HANDLE},
        {"the class object's handle for a method", Request(0, M::APP_PLAY), E_HANDLE},
        {"unknown method", Request(app, static_cast<M>(999)), E_NOTIMPL},
        {"another interface's method", Request(app, M::TRACK_GET_NAME), E_NOTIMPL},
        {"text where a LONG goes",
         Request(app, M::APP_PUT_SOUND_VOLUME, [](auto r) { r.getArg().setText(kj::arrayPtr(reinterpret_cast<const kj::byte*>("ab"), 2)); }),
         E_INVALIDARG},
        {"LONG where a VARIANT_BOOL goes", Request(app, M::APP_PUT_MUTE, [](auto r) { r.getArg().setLong(1); }),
         E_INVALIDARG},
        {"an argument for a method without one", Request(app, M::APP_PLAY, [](auto r) { r.getArg().setLong(1); }),
         E_INVALIDARG},
        {"no interface ID to query", Request(app, M::QUERY_INTERFACE), E_INVALIDARG},
        {"createInstance on an object", Request(app, M::CREATE_INSTANCE), E_NOTIMPL},
        {"createInstance without a class", Request(0, M::CREATE_INSTANCE), E_INVALIDARG},
        {"createInstance of another class", CreateApp(IID_IPlayerApp), CLASS_E_CLASSNOTAVAILABLE},
        {"createInstance of an interface that cannot cross", CreateApp(CLSID_TestPlayer, IID_IClassFactory),
         E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = client.Ask(c.request);
        ASSERT_FALSE(answer.closed || answer.timedOut);
        EXPECT_EQ(answer.hr, c.expected);
        // A failed request must not give out a handle; 0 means none.
        EXPECT_EQ(answer.object, 0u);
    }
    // A release of a handle it never had has no answer; the connection goes on.
    client.Send(Request(app + 100, M::RELEASE));
    // Were the release answered with an error, that reply would be read here in place of the
    // volume's.
    const Answer after = client.Ask(Request(app, M::APP_GET_SOUND_VOLUME));
    ASSERT_FALSE(after.closed || after.timedOut);
    EXPECT_EQ(after.hr, S_OK);
    ExpectBystanderServed();
}

TEST_F(ServerRobustnessTest, MessagesItCannotReadCloseOnlyTheirConnection)
{
    const Bytes valid = CreateApp();
    Bytes rootOutside = valid;
    // The root pointer's offset (bits 2..31 of its first half) far past the segment.
    rootOutside[8] = std::byte{0xFC};
    // The bytes are little-endian and follow 8 bytes of framing. 0xFC keeps the two lowest bits
    // 00, the mark of a struct pointer, so only the offset changes: with the higher bytes zero,
    // 0xFFFC >> 2 is 16383 words.
    rootOutside[9] = std::byte{0xFF};
    Bytes farPointer = valid;
    farPointer[8] = std::byte{0x02}; // a far pointer, into segment 0x7F which does not exist
    // Bytes 12 to 15 are the upper half of the root pointer, where a far pointer keeps its segment
    // number. This message has only segment 0.
    farPointer[12] = std::byte{0x7F};
    Bytes text(64, std::byte{'x'});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The framing starts with the number of segments less one, then gives each size in words of 8
    // bytes, padded to a whole word. So 1000 announces 1001 segments, and (2 << 20) / 8 words are
    // 2 MiB. The pair of 65536 and 65537 words comes to 1 MiB and 8 bytes, though each segment
    // alone is only about half of that.
    const Case cases[] = {
        {"text", text},
        {"more segments than allowed", Raw({1000, 1, 1})},
        {"a segment over the size limit", Raw({0, (2u << 20) / 8})},
        {"segments adding up over the limit", Raw({1, (1u << 20) / 16, (1u << 20) / 16 + 1, 0})},
        {"root pointer outside the message", rootOutside},
        {"far pointer to a missing segment", farPointer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh client for each case, since the connection is expected to be lost.
        RawClient client(server_.Server().SocketPath());
        ASSERT_TRUE(client.Connected());
        const Answer answer = client.Ask(c.bytes);
        EXPECT_TRUE(answer.closed) << std::hex << answer.hr;
        ExpectBystanderServed();
    }
    EXPECT_TRUE(Eventually([&] { return server_.Server().ClientCount() == 1; }));
}

TEST_F(ServerRobustnessTest, PeersOfAnotherUserAreClosedAtOnce)
{
    struct Case {
        const char* who;
        bool other;
        int expected; // the child's exit status: 0 answered, 1 closed
    };
    // The first case is the control: it shows that the child's way of connecting gets an answer,
    // so that a closed connection in the second comes from the change of user.
    const Case cases[] = {{"this user", false, 0}, {"nobody", true, 1}};
    const Bytes request = CreateApp();
    const std::string path = server_.Server().SocketPath();
    // Request, path and address are made ready before the fork. The child could hang if it
    // allocated memory while another thread of the parent held the allocator's lock.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        if (c.other && ::geteuid() != 0)
            GTEST_SKIP() << "connecting as another user needs root, to take that user's ID";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only system calls here: the parent has other threads.
            if (c.other) {
                // The peer check sees the effective user; the file system still sees root, to reach the socket.
                if (::setresuid(0, 65534, 0) != 0)
                    ::_exit(77);
                ::setfsuid(0);
                // setfsuid reports no errors and returns the previous ID instead. The second call
                // therefore tells whether the first one took effect.
                if (::setfsuid(0) != 0)
                    ::_exit(77);
            }
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Ends a silent wait after 5 seconds, so the child exits by itself before the parent's
            // patience runs out.
            const timeval bound{5, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(78);
            ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
            char reply[64];
            ::_exit(::recv(socket, reply, sizeof reply, 0) > 0 ? 0 : 1);
        }
        int status = -1;
        // Polls for up to 1000 times 10ms, about 10 seconds, so a stuck child cannot hang the
        // whole test run.
        for (int i = 0; i < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Returns 0 only while the child is still running. If the loop has already collected it,
        // this call fails with -1 and leaves the status untouched.
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the client did not finish";
        }
        ASSERT_TRUE(WIFEXITED(status));
        // 77 means the child could not take on the other user, which says nothing about the
        // server, so the test is skipped.
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "this machine does not let root take another user's ID";
        ASSERT_NE(WEXITSTATUS(status), 78) << "could not connect";
        EXPECT_EQ(WEXITSTATUS(status), c.expected);
    }
    ExpectBystanderServed();
}

/** Each reply in `output` as its HRESULT; nothing when the bytes are not whole replies. */
std::optional<std::vector<HRESULT>> Replies(const Bytes& output)
{
    std::vector<HRESULT> replies;
    std::size_t offset = 0;
    while (offset < output.size()) {
        const std::size_t size = com::wire::FramedSize(output.data() + offset, output.size() - offset);
        // A size of 0 has to end the loop here, as the offset would never move on. The last
        // condition catches a reply that is cut short.
        if (size == 0 || size == com::wire::kBadFrame || offset + size > output.size())
            return std::nullopt;
        // Copied into 64-bit words because the Cap'n Proto reader needs aligned data, which a byte
        // buffer does not promise.
        std::vector<std::uint64_t> words(size / 8);
        std::memcpy(words.data(), output.data() + offset, size);
        capnp::FlatArrayMessageReader message(kj::arrayPtr(reinterpret_cast<const capnp::word*>(words.data()), words.size()));
        replies.push_back(message.getRoot<com::wire::Reply>().getHr());
        offset += size;
    }
    return replies;
}

TEST(ServerSessionTest, BytesArriveInAnyPieces)
{
    const auto factory = MakeFactory(SampleLibrary());
    Bytes input = CreateApp();
    const Bytes call = Request(1, M::APP_GET_SOUND_VOLUME);
    input.insert(input.end(), call.begin(), call.end());
    const Bytes release = Request(1, M::RELEASE);
    input.insert(input.end(), release.begin(), release.end());

    Bytes whole;
    {
        com::ServerSession session(CLSID_TestPlayer, factory.get());
        ASSERT_TRUE(session.Feed(input, whole));
        // The release took back the only handle, while the session was still open.
        EXPECT_EQ(session.HandleCount(), 0u);
    }
    // Three requests but two replies: a release is not answered.
    EXPECT_EQ(Replies(whole), (std::vector<HRESULT>{S_OK, S_OK}));
    // 8 matches the word size of the messages, while 1, 3 and 13 also cut through words and
    // through the framing.
    const std::size_t pieces[] = {1, 3, 8, 13};
    for (const std::size_t piece : pieces) {
        SCOPED_TRACE(piece);
        com::ServerSession session(CLSID_TestPlayer, factory.get());
        Bytes output;
        // The last piece may be shorter, hence the minimum.
        for (std::size_t at = 0; at < input.size(); at += piece)
            ASSERT_TRUE(session.Feed(std::span(input).subspan(at, std::min(piece, input.size() - at)), output));
        EXPECT_EQ(output, whole);
    }
    EXPECT_EQ(LiveObjects(), 0u);
}

TEST(ServerSessionTest, EveryOneByteCorruptionIsAnsweredOrRefused)
{
    const auto factory = MakeFactory(SampleLibrary());
    Bytes input = CreateApp();
    const Bytes call = Request(1, M::APP_GET_LIBRARY_SOURCE);
    input.insert(input.end(), call.begin(), call.end());
    for (std::size_t at = 0; at < input.size(); ++at) {
        // The first two values may equal the byte already there, but flipping the top bit always
        // changes it.
        for (const std::byte value : {std::byte{0x00}, std::byte{0xFF}, input[at] ^ std::byte{0x80}}) {
            Bytes corrupt = input;
            corrupt[at] = value;
            Bytes output;
            {
                com::ServerSession session(CLSID_TestPlayer, factory.get());
                const bool intact = session.Feed(corrupt, output);
                // Two requests can give out at most one handle each.
                EXPECT_LE(session.HandleCount(), 2u);
                // When Feed returns false the input was refused and the output is not judged. When
                // it returns true, the output must consist of whole replies.
                if (intact) {
                    EXPECT_TRUE(Replies(output).has_value()) << "byte " << at;
                }
            }
            // Checked after the inner block, because the session has to be gone before its objects
            // can be.
            EXPECT_EQ(LiveObjects(), 0u) << "byte " << at;
        }
    }
}

TEST(ServerSessionTest, TextArgumentWithoutItsListReadsAsEmpty)
{
    // Found by fuzz_message_decoder: get_ItemByName on handle 3 with a text argument whose pointer is null.
    const Bytes nullList = Raw({0, 6, 0, 0x00020001, 3, 0x13, 4, 0x00010001, 0, 0, 3, 0x00020000, 0, 0});
    // The same call with a text that is present but has no bytes. Both forms must be read as the
    // same empty name.
    const Bytes empty =
        Request(3, M::PLAYLISTS_GET_ITEM_BY_NAME, [](auto r) { r.getArg().setText(capnp::Data::Reader()); });
    const auto factory = MakeFactory(SampleLibrary());
    for (const Bytes* byName : {&nullList, &empty}) {
        Bytes input = CreateApp();
        // These requests give out handles 1, 2 and 3 in turn (app, source, playlists), which is
        // why the lookup can name handle 3 in advance.
        for (const Bytes& next : {Request(1, M::APP_GET_LIBRARY_SOURCE), Request(2, M::SOURCE_GET_PLAYLISTS), *byName})
            input.insert(input.end(), next.begin(), next.end());
        com::ServerSession session(CLSID_TestPlayer, factory.get());
        Bytes output;
        ASSERT_TRUE(session.Feed(input, output));
        // The sample library's playlist named "" is found.
        EXPECT_EQ(Replies(output), (std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK}));
        // The fourth handle is the playlist that was found.
        EXPECT_EQ(session.HandleCount(), 4u);
    }
}

} // namespace
} // namespace comtest
