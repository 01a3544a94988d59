// What a server takes on at most: the connections of one process and of all
// together, the room that large requests share, the deadline of a request that
// stalls half sent and of replies nobody takes, and the descriptors of the
// process. What goes beyond is refused at once or dropped, the server does not
// spin, and a client that keeps within them is served meanwhile.

#include "support/ComSandbox.h"
#include "support/ConnectionFlood.h"
#include "Connection.h"
#include "Proxies.h"
#include "RawClient.h"
#include "ServerThread.h"

#include <com/ActivationFailure.h>
#include <com/BSTR.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <thread>

namespace comtest {
namespace {

using com::ComPtr;
using M = com::wire::Method;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs a real server in this process with one limit at a time set low, pushes clients past it and
// checks how the excess is turned away. Ordinary clients come in through CoCreateInstance, while
// RawClient sends bytes of the test's choosing, such as half a request. Most tests also keep a
// well-behaved connection open and call it during or after the trouble, to show that the limit
// hits only the offender. The last test needs no socket: it feeds a com::ServerSession directly
// and compares its output with that of a session without a limit.
constexpr std::size_t kMiB = std::size_t(1) << 20;

HRESULT CreateRemote(ComPtr<IPlayerApp>& app)
{
    return CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void());
}

// The callback changes only the limits it names; the others keep their defaults.
com::ServerOptions WithLimits(const std::function<void(com::ServerLimits&)>& set)
{
    com::ServerOptions options;
    set(options.limits);
    return options;
}

/** The CPU time this process has taken, all threads. */
Clock::duration ProcessCpuTime()
{
    // User and system time are added up, since a loop of failing system calls would show mostly as
    // system time.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST(ServerLimits, ConnectionsBeyondAProcesssShareAreRefusedAtOnceAndToldWhy)
{
    ComSandbox sandbox;
    ServerThread server(SampleLibrary(), WithLimits([](com::ServerLimits& l) { l.maxConnectionsPerProcess = 3; }));
    ASSERT_EQ(server.Listened(), S_OK);
    // Each of these holds a connection of its own, so the three together use up the share of this
    // process.
    std::vector<ComPtr<IPlayerApp>> held(3);
    for (ComPtr<IPlayerApp>& app : held)
        ASSERT_EQ(CreateRemote(app), S_OK);

    // Told at once, whether the refusal came before the first request went out or after.
    for (const auto pause : {0ms, 200ms}) {
        SCOPED_TRACE(pause.count());
        const Clock::time_point started = Clock::now();
        std::shared_ptr<com::remote::Connection> connection;
        // Opening succeeds even over the limit; the refusal only shows in the answer to the first
        // request.
        ASSERT_EQ(com::remote::Connection::Open(server.Server().SocketPath(), 3s, &connection), S_OK);
        std::this_thread::sleep_for(pause);
        void* object = nullptr;
        EXPECT_EQ(com::remote::CreateRemoteInstance(connection, CLSID_TestPlayer, IID_IPlayerApp, &object),
                  RPC_E_SERVER_TOO_BUSY);
        EXPECT_EQ(object, nullptr);
        // The pause is taken off so that the bound covers the calls alone. It lies well below the
        // 3s given to Open, so a refusal found only by running into that time would fail here.
        EXPECT_LT(Clock::now() - started - pause, 1s);
    }
    ComPtr<IPlayerApp> fourth;
    const Clock::time_point started = Clock::now();
    EXPECT_EQ(CreateRemote(fourth), RPC_E_SERVER_TOO_BUSY) << "activation passes the refusal on";
    EXPECT_LT(Clock::now() - started, com::ActivationTimeout() / 2) << "without waiting for a server to start";
    EXPECT_NE(com::LastActivationFailure().reason.find("refused the connection"), std::string::npos)
        << com::LastActivationFailure().reason;

    LONG volume = 0;
    for (ComPtr<IPlayerApp>& app : held)
        EXPECT_EQ(app->get_SoundVolume(&volume), S_OK);
    held.pop_back();
    // The server notices the closed connection in its own time. Asking for the fourth before the
    // count has gone from 3 to 2 could still be refused.
    EXPECT_TRUE(Eventually([&] { return server.Server().ClientCount() == 2; }));
    EXPECT_EQ(CreateRemote(fourth), S_OK) << "a connection let go makes room";
}

TEST(ServerLimits, AtTheConnectionLimitTheConnectionQuietTheLongestMakesRoom)
{
    ComSandbox sandbox;
    ServerThread server(SampleLibrary(), WithLimits([](com::ServerLimits& l) {
                            // The two raw clients and the active one fill all three places, so the
                            // newcomer needs somebody to be dropped.
                            l.maxConnections = 3;
                            l.quietBeforeEviction = 300ms;
                        }));
    ASSERT_EQ(server.Listened(), S_OK);
    RawClient first(server.Server().SocketPath());
    // Waits until the server has counted the first client, so that it is surely the one quiet for
    // longer than the second.
    ASSERT_TRUE(Eventually([&] { return server.Server().ClientCount() == 1; }));
    RawClient second(server.Server().SocketPath());
    ComPtr<IPlayerApp> active;
    ASSERT_EQ(CreateRemote(active), S_OK);

    ComPtr<IPlayerApp> newcomer;
    EXPECT_EQ(CreateRemote(newcomer), RPC_E_SERVER_TOO_BUSY) << "no connection has been quiet long enough yet";
    // After 400ms both raw clients are past the 300ms of quiet. The call that follows makes the
    // active connection busy again, which leaves the first client as the one to go.
    std::this_thread::sleep_for(400ms);
    LONG volume = 0;
    ASSERT_EQ(active->get_SoundVolume(&volume), S_OK);
    EXPECT_EQ(CreateRemote(newcomer), S_OK);
    EXPECT_TRUE(first.ClosedByServer()) << "the quietest connection made room";
    // The second client was quiet for long enough too, but one free place was all that was needed,
    // so it is still served.
    EXPECT_EQ(second.Ask(CreateApp()).hr, S_OK);
    EXPECT_EQ(active->get_SoundVolume(&volume), S_OK);
    EXPECT_EQ(newcomer->get_SoundVolume(&volume), S_OK);
}

TEST(ServerLimits, OutOfDescriptorsTheServerRefusesAtOnceAndDoesNotSpin)
{
    ComSandbox sandbox;
    // Nobody is quiet long enough to make room: every connection past the last descriptor is refused.
    ServerThread server(SampleLibrary(), WithLimits([](com::ServerLimits& l) { l.quietBeforeEviction = 10min; }));
    ASSERT_EQ(server.Listened(), S_OK);
    ComPtr<IPlayerApp> bystander;
    ASSERT_EQ(CreateRemote(bystander), S_OK);
    // What the test does once the descriptors are gone runs once before (the sanitizers' checks need a descriptor the first time).
    EXPECT_EQ(RawClient(server.Server().SocketPath()).Ask(CreateApp()).hr, S_OK);
    std::vector<std::unique_ptr<RawClient>> clients;
    // Built now but not connected: Connect() is called further down, when no descriptor is left,
    // and must still succeed there.
    for (int i = 0; i < 12; ++i)
        clients.push_back(std::make_unique<RawClient>(server.Server().SocketPath(), 3s, false));

    // The process's descriptors end at the highest one open now, and every free one below is taken.
    int highest = 0;
    // The listing has a descriptor open itself, which may be the highest one. Its number is free
    // again after the loop and is then taken by a filler.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // The limit is one more than the highest number allowed: with 40 as the highest open
    // descriptor it becomes 41. Only the soft limit is lowered, so it can be raised again without
    // privileges.
    lowered.rlim_cur = rlim_t(highest) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<com::Fd> fillers;
    // Each call duplicates descriptor 0 onto the lowest free number, until none is left and it
    // fails. The fillers own the copies, so clearing the vector closes them all.
    for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;)
        fillers.emplace_back(fd);

    const Clock::duration cpuBefore = ProcessCpuTime();
    const Clock::time_point wallBefore = Clock::now();
    int refused = 0;
    for (const auto& client : clients) {
        ASSERT_TRUE(client->Connect());
        // Either answer will do, as a few clients may still be served. What may not happen is a
        // connection that gets no answer until the client gives up.
        const Answer answer = client->Ask(CreateApp());
        EXPECT_FALSE(answer.timedOut) << "a connection left waiting";
        if (answer.hr == RPC_E_SERVER_TOO_BUSY)
            ++refused;
        else
            EXPECT_EQ(answer.hr, S_OK);
    }
    // Gives a server that retries in a loop time to show it: one thread spinning would bring the
    // CPU time close to the wall time, far over the half allowed below.
    std::this_thread::sleep_for(500ms);
    const Clock::duration cpu = ProcessCpuTime() - cpuBefore;
    const Clock::duration wall = Clock::now() - wallBefore;
    // Descriptors and limit are given back before the checks, because the last of them opens a new
    // connection.
    fillers.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

    EXPECT_GT(refused, 0) << "the descriptors did not run out";
    EXPECT_LT(cpu, wall / 2) << "the server spun while out of descriptors";
    LONG volume = 0;
    EXPECT_EQ(bystander->get_SoundVolume(&volume), S_OK);
    ComPtr<IPlayerApp> after;
    EXPECT_EQ(CreateRemote(after), S_OK) << "served again once descriptors are free";
}

TEST(ServerLimits, ARequestThatStallsHalfSentIsDroppedAtItsDeadline)
{
    ComSandbox sandbox;
    constexpr auto kDeadline = 400ms;
    ServerThread server(SampleLibrary(), WithLimits([&](com::ServerLimits& l) { l.messageDeadline = kDeadline; }));
    ASSERT_EQ(server.Listened(), S_OK);
    ComPtr<IPlayerApp> bystander;
    ASSERT_EQ(CreateRemote(bystander), S_OK);
    const Bytes request = CreateApp();
    // Twenty bytes cover the 8 bytes of framing and 12 of the message, so the server knows the
    // size and waits for the rest.
    const Bytes half(request.begin(), request.begin() + 20);
    const Bytes rest(request.begin() + 20, request.end());
    struct Case {
        const char* what;
        Bytes first;
        /** Sent after a pause within the deadline; none: the request stalls. */
        std::optional<Bytes> rest;
    };
    // The stalls come at different stages of reading: inside the message, inside the framing (3
    // bytes do not even complete its first 4-byte number) and deep inside a large message. The
    // first case is the control, which shows that a pause alone does no harm.
    const Case cases[] = {
        {"a request whose rest comes within the deadline", half, rest},
        {"half a request, then nothing", half, std::nullopt},
        {"part of the framing, then nothing", Bytes(request.begin(), request.begin() + 3), std::nullopt},
        {"600 KB of a 1 MiB request, then nothing", HalfRequest(kMiB, 600 << 10), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(server.Server().SocketPath());
        const Clock::time_point started = Clock::now();
        client.Send(c.first);
        LONG volume = 0;
        EXPECT_EQ(bystander->get_SoundVolume(&volume), S_OK) << "served while another request is on its way";
        if (c.rest) {
            // A pause of 100ms out of the 400ms allowed.
            std::this_thread::sleep_for(kDeadline / 4);
            const Answer answer = client.Ask(*c.rest);
            EXPECT_FALSE(answer.closed || answer.timedOut);
            EXPECT_EQ(answer.hr, S_OK);
        } else {
            EXPECT_TRUE(client.ClosedByServer());
            // At least 300ms must have passed. Without this check a server that closed on any
            // incomplete request would pass as well.
            EXPECT_GE(Clock::now() - started, kDeadline * 3 / 4) << "dropped before its deadline";
        }
    }
    EXPECT_TRUE(Eventually([&] { return server.Server().ClientCount() == 1; }));
}

TEST(ServerLimits, LargeRequestsShareABoundedRoomAndGiveItBack)
{
    ComSandbox sandbox;
    // Room for two requests of 1 MiB beyond each connection's own.
    ServerThread server(SampleLibrary(), WithLimits([](com::ServerLimits& l) {
                            l.maxBufferedBytes = 2 * kMiB;
                            l.messageDeadline = 500ms;
                        }));
    ASSERT_EQ(server.Listened(), S_OK);
    ComPtr<IPlayerApp> bystander;
    ASSERT_EQ(CreateRemote(bystander), S_OK);
    // Each request announces 1 MiB and stops after 700 KB, so it keeps its part of the room until
    // the deadline drops its connection.
    const Bytes large = HalfRequest(kMiB, 700 << 10);
    RawClient first(server.Server().SocketPath());
    RawClient second(server.Server().SocketPath());
    RawClient third(server.Server().SocketPath());
    first.Send(large);
    second.Send(large);
    third.Send(large);
    // Read before the other two are looked at: the refusal has to come while they still hold the
    // room, not after their deadline has freed it.
    const Answer refused = third.Read();
    EXPECT_EQ(refused.hr, RPC_E_SERVER_TOO_BUSY) << "no room left for the third";
    LONG volume = 0;
    EXPECT_EQ(bystander->get_SoundVolume(&volume), S_OK) << "a small request needs no shared room";
    EXPECT_TRUE(first.ClosedByServer());
    EXPECT_TRUE(second.ClosedByServer());

    // Their room is back: a whole large request is served.
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> playlists;
    ASSERT_EQ(bystander->get_LibrarySource(source.out()), S_OK);
    ASSERT_EQ(source->get_Playlists(playlists.out()), S_OK);
    // 400,000 UTF-16 units make 800,000 bytes, a large request that still fits in 1 MiB.
    // DISP_E_BADINDEX is the good outcome here: the name was read in full and looked up, where a
    // lack of room would have given RPC_E_SERVER_TOO_BUSY.
    const com::BString name(std::u16string(400'000, u'n'));
    ComPtr<IPlayerPlaylist> none;
    EXPECT_EQ(playlists->get_ItemByName(name.get(), none.out()), DISP_E_BADINDEX);
    EXPECT_EQ(bystander->get_SoundVolume(&volume), S_OK);
}

TEST(ServerLimits, AClientThatTakesNoRepliesIsDroppedAtTheDeadline)
{
    ComSandbox sandbox;
    ServerThread server(SampleLibrary(), WithLimits([](com::ServerLimits& l) { l.messageDeadline = 400ms; }));
    ASSERT_EQ(server.Listened(), S_OK);
    ComPtr<IPlayerApp> bystander;
    ASSERT_EQ(CreateRemote(bystander), S_OK);
    RawClient greedy(server.Server().SocketPath());
    const Answer created = greedy.Ask(CreateApp());
    ASSERT_EQ(created.hr, S_OK);
    // Requests sent on and on, their replies never read: far more than the socket buffers hold.
    const Bytes one = Request(created.object, M::APP_GET_SOUND_VOLUME);
    Bytes many;
    // One block of 4096 requests lets each send fill whatever space the socket has.
    for (int i = 0; i < 4096; ++i)
        many.insert(many.end(), one.begin(), one.end());
    const Clock::time_point started = Clock::now();
    // The flood lasts 300ms, less than the 400ms deadline. When nothing can be sent the socket is
    // full, and the short sleep keeps the test from spinning.
    while (Clock::now() - started < 300ms)
        if (greedy.SendWithoutWaiting(many) == 0)
            std::this_thread::sleep_for(1ms);
    LONG volume = 0;
    EXPECT_EQ(bystander->get_SoundVolume(&volume), S_OK);
    // Only the bystander is left once the count is back at 1. The greedy client never closes its
    // end, so the drop has to come from the server.
    EXPECT_TRUE(Eventually([&] { return server.Server().ClientCount() == 1; }, 5s)) << "the greedy client stayed";
    EXPECT_EQ(bystander->get_SoundVolume(&volume), S_OK);
}

TEST(ServerSessionLimits, RequestsHeldBackByTheOutputLimitRunOnResumeWithTheSameReplies)
{
    const auto factory = MakeFactory(SampleLibrary());
    // One creation and 50 calls make 51 requests. The calls can name handle 1 in advance, because
    // the first object a session creates gets that number.
    Bytes input = CreateApp();
    for (int i = 0; i < 50; ++i) {
        const Bytes call = Request(1, M::APP_GET_SOUND_VOLUME);
        input.insert(input.end(), call.begin(), call.end());
    }
    // The replies of a session without an output limit, the measure for the limited one.
    Bytes whole;
    {
        com::ServerSession session(CLSID_TestPlayer, factory.get());
        ASSERT_TRUE(session.Feed(input, whole));
    }
    com::ServerSession session(CLSID_TestPlayer, factory.get());
    // Far less than 51 replies need, so Feed stops part way and keeps the remaining requests. It
    // still returns true, as being held back is not an error.
    session.SetOutputLimit(200);
    Bytes output;
    Bytes taken;
    ASSERT_TRUE(session.Feed(input, output));
    EXPECT_TRUE(session.RequestsWaiting());
    EXPECT_LT(output.size(), whole.size());
    while (session.RequestsWaiting()) {
        // The output is moved away and cleared before each Resume, the way a sender would do once
        // the bytes are written out.
        taken.insert(taken.end(), output.begin(), output.end());
        output.clear();
        ASSERT_TRUE(session.Resume(output));
    }
    // The loop ends right after the Resume that finished the requests, so that last piece is still
    // to be collected.
    taken.insert(taken.end(), output.begin(), output.end());
    EXPECT_EQ(taken, whole);
    // A request that was held back counts once, however many rounds it waited.
    EXPECT_EQ(session.MessagesTaken(), 51u);
}

} // namespace
} // namespace comtest
