// What crosses the socket beneath the proxies' calls: releases going with the
// next request (and all arriving when the client goes idle), collection
// proxies reading items ahead (the same answers as one call per item, every
// handle given back, dropped when the player changes), and the spin before
// blocking, which backs off when it does not pay and never runs on one
// processor.

#include "support/ComSandbox.h"
#include "ServerThread.h"
#include "Spin.h"
#include "Wire.h"

#include <com/BSTR.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <capnp/serialize.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <tuple>

namespace comtest {
namespace {

using com::BString;
using com::ComPtr;

/** A library of one long playlist whose tracks differ in every tag: some without album, some of size 0. */
std::shared_ptr<PlayerData> LongLibrary(std::size_t tracks)
{
    auto data = SampleLibrary();
    PlaylistData playlist{u"Long", {}, VARIANT_FALSE, kRepeatOff};
    for (std::size_t i = 0; i < tracks; ++i) {
        const std::string n = std::to_string(i);
        const std::u16string number(n.begin(), n.end());
        playlist.tracks.push_back({u"Track " + number, i % 7 == 0 ? u"" : u"Album " + number,
                                   u"Artist \U0001F3B5 " + number, LONG(i % 5 == 0 ? 0 : 1000 + i)});
    }
    data->playlists.push_back(std::move(playlist));
    return data;
}

using Tags = std::tuple<HRESULT, std::u16string, std::u16string, std::u16string, LONG>;

/** Every item of `tracks` one call at a time, as the plug-in lists them. */
std::vector<Tags> List(IPlayerTracks* tracks)
{
    std::vector<Tags> listed;
    LONG count = 0;
    EXPECT_EQ(tracks->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count + 1; ++i) {
        ComPtr<IPlayerTrack> track;
        const HRESULT hr = tracks->get_Item(i, track.out());
        if (!track) {
            listed.emplace_back(hr, u"", u"", u"", 0);
            continue;
        }
        BString name, album, artist;
        LONG size = -1;
        EXPECT_EQ(track->get_Name(name.out()), S_OK);
        EXPECT_EQ(track->get_Album(album.out()), S_OK);
        EXPECT_EQ(track->get_Artist(artist.out()), S_OK);
        EXPECT_EQ(track->get_Size(&size), S_OK);
        listed.emplace_back(hr, std::u16string(name.view()), std::u16string(album.view()),
                            std::u16string(artist.view()), size);
    }
    return listed;
}

ComPtr<IPlayerTracks> TracksOf(IPlayerApp* app, const std::u16string& playlistName)
{
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> playlists;
    ComPtr<IPlayerPlaylist> playlist;
    ComPtr<IPlayerTracks> tracks;
    const BString name(playlistName);
    EXPECT_EQ(app->get_LibrarySource(source.out()), S_OK);
    EXPECT_EQ(source->get_Playlists(playlists.out()), S_OK);
    EXPECT_EQ(playlists->get_ItemByName(name.get(), playlist.out()), S_OK);
    EXPECT_EQ(playlist->get_Tracks(tracks.out()), S_OK);
    return tracks;
}

class TransportTest : public ::testing::Test {
protected:
    void Serve(std::shared_ptr<PlayerData> data = SampleLibrary())
    {
        data_ = data;
        server_.emplace(std::move(data));
        ASSERT_EQ(server_->Listened(), S_OK);
    }

    ComPtr<IPlayerApp> Remote()
    {
        ComPtr<IPlayerApp> app;
        EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()),
                  S_OK);
        return app;
    }

    std::size_t Handles() { return server_->Server().HandleCount(); }

    ComSandbox sandbox_;
    std::shared_ptr<PlayerData> data_;
    std::optional<ServerThread> server_;
};

TEST_F(TransportTest, ReleasesAllArriveWhenTheClientGoesIdle)
{
    Serve();
    ComPtr<IPlayerApp> app = Remote();
    ASSERT_TRUE(app);
    ComPtr<IPlayerSource> kept;
    ASSERT_EQ(app->get_LibrarySource(kept.out()), S_OK);
    ASSERT_TRUE(Eventually([&] { return Handles() == 2; })) << Handles();

    // More than wait at most for a request (some leave at once on their own), then nothing more is asked.
    for (const int objects : {3, 1500}) {
        SCOPED_TRACE(objects);
        std::vector<ComPtr<IPlayerSource>> sources(static_cast<std::size_t>(objects));
        for (auto& source : sources)
            ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);
        EXPECT_TRUE(Eventually([&] { return Handles() == 2 + std::size_t(objects); })) << Handles();
        sources.clear();
        EXPECT_TRUE(Eventually([&] { return Handles() == 2; })) << Handles();
        EXPECT_TRUE(Eventually([] { return LiveObjects() == 2; })) << LiveObjects();
    }
    // The connection still serves, and nothing was released twice.
    BString name;
    ASSERT_EQ(kept->get_Name(name.out()), S_OK);
    EXPECT_EQ(name.view(), u"Library");
}

/** A server spoken by hand on the test player's socket: answers each request from `answer`, keeps what came. */
class HandServer {
public:
    struct Heard {
        std::uint32_t handle;
        std::uint16_t method;
        std::vector<std::uint32_t> released;
    };

    explicit HandServer(const std::string& path) : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        bound_ = ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_.get(), 4) == 0;
        // Neither the connection nor a request is waited for for ever.
        const timeval bound{10, 0};
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }

    bool Bound() const { return bound_; }

    /**
     * Takes one connection and hears `requests` requests on it (releases on
     * their own not counted), answering each with a new handle (a volume of 5
     * for get_SoundVolume).
     */
    void Serve(std::size_t requests)
    {
        thread_ = std::thread([this, requests] {
            com::Fd client(::accept(listener_.get(), nullptr, nullptr));
            if (!client)
                return;
            const timeval bound{10, 0};
            ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            std::vector<std::uint64_t> words(1 << 14);
            auto* bytes = reinterpret_cast<unsigned char*>(words.data());
            std::size_t have = 0;
            std::uint32_t nextObject = 1;
            std::size_t answered = 0;
            while (answered < requests) {
                const std::size_t size = com::wire::FramedSize(bytes, have);
                if (size == 0 || size == com::wire::kBadFrame || have < size) {
                    const ssize_t got = ::recv(client.get(), bytes + have, words.size() * 8 - have, 0);
                    if (got <= 0)
                        return;
                    have += std::size_t(got);
                    continue;
                }
                capnp::FlatArrayMessageReader message(
                    kj::arrayPtr(reinterpret_cast<const capnp::word*>(words.data()), size / 8));
                const auto request = message.getRoot<com::wire::Request>();
                Heard heard{request.getHandle(), request.getMethod(), {}};
                for (const std::uint32_t handle : request.getReleased())
                    heard.released.push_back(handle);
                heard_.push_back(heard);
                const bool oneWay = request.getMethod() == com::wire::Method::RELEASE;
                std::memmove(bytes, bytes + size, have - size);
                have -= size;
                if (oneWay)
                    continue;
                capnp::MallocMessageBuilder reply;
                auto root = reply.initRoot<com::wire::Reply>();
                root.setHr(S_OK);
                if (request.getMethod() == com::wire::Method::APP_GET_SOUND_VOLUME)
                    root.initResult().setLong(5);
                else
                    root.initResult().setObject(nextObject++);
                const kj::Array<capnp::word> out = capnp::messageToFlatArray(reply);
                ::send(client.get(), out.asBytes().begin(), out.asBytes().size(), MSG_NOSIGNAL);
                ++answered;
            }
        });
    }

    /** What came, once the requests were heard. */
    const std::vector<Heard>& Wait()
    {
        if (thread_.joinable())
            thread_.join();
        return heard_;
    }
    ~HandServer() { Wait(); }

private:
    com::Fd listener_;
    bool bound_ = false;
    std::thread thread_;
    std::vector<Heard> heard_;
};

TEST_F(TransportTest, ReleasesGoWithTheNextRequest)
{
    std::string folder;
    ASSERT_EQ(com::PrepareRuntimeFolder(&folder), S_OK);
    HandServer server(sandbox_.SocketPath(CLSID_TestPlayer));
    ASSERT_TRUE(server.Bound());
    server.Serve(4);
    {
        ComPtr<IPlayerApp> app = Remote();
        ASSERT_TRUE(app);
        ComPtr<IPlayerSource> first;
        ComPtr<IPlayerSource> second;
        ASSERT_EQ(app->get_LibrarySource(first.out()), S_OK);
        ASSERT_EQ(app->get_LibrarySource(second.out()), S_OK);
        second.reset();
        first.reset();
        LONG volume = 0;
        ASSERT_EQ(app->get_SoundVolume(&volume), S_OK);
        EXPECT_EQ(volume, 5);
    }
    const auto& heard = server.Wait();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].method, com::wire::Method::CREATE_INSTANCE);
    EXPECT_EQ(heard[3].method, com::wire::Method::APP_GET_SOUND_VOLUME);
    EXPECT_EQ(heard[3].handle, 1u);
    // In the order they were let go, in the request itself.
    EXPECT_EQ(heard[3].released, (std::vector<std::uint32_t>{3, 2}));
}

TEST_F(TransportTest, ReadAheadAnswersWhatOneCallPerItemAnswers)
{
    Serve(LongLibrary(3000));
    ComPtr<IPlayerApp> local;
    ASSERT_EQ(MakeFactory(data_)->CreateInstance(nullptr, IID_IPlayerApp, local.out_void()), S_OK);
    ComPtr<IPlayerApp> remote = Remote();
    ASSERT_TRUE(remote);
    // Tracks with tags of every kind: embedded NULs, lone surrogates, null and empty albums.
    for (const std::u16string playlist : {u"Long", u"Morning \U0001D11E", u"Evening"}) {
        const std::vector<Tags> here = List(TracksOf(local.get(), playlist).get());
        const std::vector<Tags> there = List(TracksOf(remote.get(), playlist).get());
        EXPECT_EQ(there, here);
    }
    EXPECT_TRUE(Eventually([&] { return Handles() == 1; })) << Handles();
}

TEST_F(TransportTest, ItemsReadAheadAndNeverAskedForAreGivenBack)
{
    Serve(LongLibrary(100));
    ComPtr<IPlayerApp> app = Remote();
    ASSERT_TRUE(app);
    ComPtr<IPlayerTracks> tracks = TracksOf(app.get(), u"Long");
    ASSERT_TRUE(Eventually([&] { return Handles() == 2; })) << Handles();
    {
        ComPtr<IPlayerTrack> first;
        ComPtr<IPlayerTrack> second;
        ASSERT_EQ(tracks->get_Item(1, first.out()), S_OK);
        ASSERT_EQ(tracks->get_Item(2, second.out()), S_OK);
        // The second call went on to the next items: the server holds them for the collection.
        EXPECT_TRUE(Eventually([&] { return Handles() > 4; })) << Handles();
    }
    tracks.reset();
    EXPECT_TRUE(Eventually([&] { return Handles() == 1; })) << Handles();
    EXPECT_TRUE(Eventually([] { return LiveObjects() == 1; })) << LiveObjects();
}

TEST_F(TransportTest, ACallThatChangesThePlayerDropsWhatWasReadAhead)
{
    Serve();
    ComPtr<IPlayerApp> app = Remote();
    ASSERT_TRUE(app);
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> playlists;
    ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);
    ASSERT_EQ(source->get_Playlists(playlists.out()), S_OK);

    ComPtr<IPlayerPlaylist> first;
    ComPtr<IPlayerPlaylist> second;
    ASSERT_EQ(playlists->get_Item(1, first.out()), S_OK);
    ASSERT_EQ(playlists->get_Item(2, second.out()), S_OK);
    VARIANT_BOOL shuffle = VARIANT_FALSE;
    ASSERT_EQ(second->get_Shuffle(&shuffle), S_OK);
    EXPECT_EQ(shuffle, VARIANT_TRUE);

    // The third playlist was read ahead with the second; it is changed through another object.
    ComPtr<IPlayerPlaylist> third;
    ASSERT_EQ(playlists->get_ItemByName(nullptr, third.out()), S_OK);
    ASSERT_EQ(third->put_Shuffle(VARIANT_TRUE), S_OK);
    ASSERT_EQ(second->put_Shuffle(VARIANT_FALSE), S_OK);
    ASSERT_EQ(third->put_SongRepeat(kRepeatAll), S_OK);

    // An item's reads come again from the player, and so do the items after it.
    ASSERT_EQ(second->get_Shuffle(&shuffle), S_OK);
    EXPECT_EQ(shuffle, VARIANT_FALSE);
    ComPtr<IPlayerPlaylist> again;
    ASSERT_EQ(playlists->get_Item(3, again.out()), S_OK);
    ASSERT_EQ(again->get_Shuffle(&shuffle), S_OK);
    EXPECT_EQ(shuffle, VARIANT_TRUE);
    LONG repeat = kRepeatOff;
    ASSERT_EQ(again->get_SongRepeat(&repeat), S_OK);
    EXPECT_EQ(repeat, kRepeatAll);
    // Five proxies besides the application: nothing else held.
    EXPECT_TRUE(Eventually([&] { return Handles() == 7; })) << Handles();
}

TEST_F(TransportTest, ASlowPlayerIsNotReadAheadPastTheCallDeadline)
{
    // One item takes a sixth of the deadline: a window of them would take longer than it.
    auto data = LongLibrary(12);
    data->onTrackItem = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
    ScopedEnv deadline("COMRT_CALL_TIMEOUT_MS", "250");
    Serve(data);
    ComPtr<IPlayerApp> app = Remote();
    ASSERT_TRUE(app);
    ComPtr<IPlayerTracks> tracks = TracksOf(app.get(), u"Long");
    ASSERT_TRUE(tracks);
    for (LONG i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        ComPtr<IPlayerTrack> track;
        ASSERT_EQ(tracks->get_Item(i, track.out()), S_OK);
        BString name;
        ASSERT_EQ(track->get_Name(name.out()), S_OK);
        EXPECT_EQ(name.view(), u"Track " + std::u16string(1, char16_t(u'0' + i - 1)));
    }
}

TEST_F(TransportTest, SpinningStopsWhenTheServerIsSlow)
{
    auto data = SampleLibrary();
    data->onPreviousTrack = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    Serve(data);
    ComPtr<IPlayerApp> app = Remote();
    ASSERT_TRUE(app);
    ASSERT_EQ(app->Play(), S_OK);
    const com::WaitCounts before = com::ClientWaitCounts();
    constexpr int kCalls = 300;
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(app->PreviousTrack(), S_OK);
    const com::WaitCounts after = com::ClientWaitCounts();
    EXPECT_EQ(after.waits - before.waits, std::uint64_t(kCalls));
    // A spin in vain makes the next 2, 4, 8 ... waits block at once.
    EXPECT_LE(after.spun - before.spun, 12u);
}

TEST_F(TransportTest, SpinningCatchesQuickReplies)
{
    if (com::remote::ProcessorsToRunOn() < 2)
        GTEST_SKIP() << "one processor: calls never spin";
    Serve();
    ComPtr<IPlayerApp> app = Remote();
    ASSERT_TRUE(app);
    const com::WaitCounts before = com::ClientWaitCounts();
    for (int i = 0; i < 2000; ++i) {
        LONG volume = 0;
        ASSERT_EQ(app->get_SoundVolume(&volume), S_OK);
    }
    const com::WaitCounts after = com::ClientWaitCounts();
    EXPECT_GT(after.caught - before.caught, 0u);
    EXPECT_LE(after.caught - before.caught, after.spun - before.spun);
}

TEST(SpinPolicy, SpinsOnlyWhileItPays)
{
    if (com::remote::ProcessorsToRunOn() < 2)
        GTEST_SKIP() << "one processor: the policy never spins";
    struct Case {
        const char* peer;
        /** Of every `period` spins, how many are in vain. */
        int inVain;
        int period;
        double leastSpinning;
        double mostSpinning;
    };
    const Case cases[] = {
        {"answers within the spin", 0, 1, 0.99, 1.0},
        {"now and then late", 1, 200, 0.9, 1.0},
        {"often cannot run (shares the processor)", 1, 6, 0.0, 0.1},
        {"always slow", 1, 1, 0.0, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        com::remote::SpinPolicy policy;
        int spun = 0;
        int spins = 0;
        constexpr int kWaits = 20000;
        for (int i = 0; i < kWaits; ++i) {
            if (policy.Budget() <= com::remote::SpinPolicy::Duration(0)) {
                policy.Waited(std::chrono::microseconds(30), false);
                continue;
            }
            ++spun;
            const bool caught = spins++ % c.period >= c.inVain;
            policy.Waited(caught ? std::chrono::microseconds(3) : com::remote::SpinPolicy::kBound, caught);
        }
        const double share = double(spun) / kWaits;
        EXPECT_GE(share, c.leastSpinning);
        EXPECT_LE(share, c.mostSpinning);
    }
}

/** Set in the child of OnOneProcessorCallsNeverSpin, which runs the test of that name alone. */
constexpr const char* kOneProcessorChild = "COMRT_TEST_ONE_PROCESSOR_CHILD";

TEST(TransportOnOneProcessor, CallsNeverSpin)
{
    if (!std::getenv(kOneProcessorChild)) {
        // The client and the server's thread both pinned to one processor, in a process of their own.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            const int here = sched_getcpu();
            CPU_SET(std::size_t(here < 0 ? 0 : here), &one);
            if (::sched_setaffinity(0, sizeof one, &one) != 0)
                ::_exit(3);
            ::setenv(kOneProcessorChild, "1", 1);
            const char* filter = "--gtest_filter=TransportOnOneProcessor.CallsNeverSpin";
            char* const arguments[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter), nullptr};
            ::execv("/proc/self/exe", arguments);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }
    ASSERT_EQ(com::remote::ProcessorsToRunOn(), 1u);
    ComSandbox sandbox;
    ServerThread server(LongLibrary(2000));
    ASSERT_EQ(server.Listened(), S_OK);
    ComPtr<IPlayerApp> app;
    ASSERT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()), S_OK);
    const com::WaitCounts before = com::ClientWaitCounts();
    // Calls, a long listing read ahead, and releases: all answered, none spun.
    ComPtr<IPlayerTracks> tracks = TracksOf(app.get(), u"Long");
    const std::vector<Tags> listed = List(tracks.get());
    ASSERT_EQ(listed.size(), 2001u);
    EXPECT_EQ(std::get<0>(listed[1999]), S_OK);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(app->put_SoundVolume(i % 101), S_OK);
    const com::WaitCounts after = com::ClientWaitCounts();
    EXPECT_GT(after.waits, before.waits);
    EXPECT_EQ(after.spun, before.spun);
}

} // namespace
} // namespace comtest
