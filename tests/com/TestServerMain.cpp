// com_test_server: serves the test player as a local server, the way an
// activated player does. Its source's name tells its process ID; a call of
// PreviousTrack kills it mid-call (SIGKILL), for the tests of a dying server.

#include "TestPlayer.h"

#include <com/Server.h>

#include <signal.h>
#include <unistd.h>

#include <string>

namespace {

com::LocalServer* gServer = nullptr;

void StopServing(int) { gServer->Stop(); }

} // namespace

int main(int argc, char** argv)
{
    auto data = comtest::SampleLibrary();
    const std::string pid = std::to_string(::getpid());
    data->sourceName = u"test server " + std::u16string(pid.begin(), pid.end());
    data->onPreviousTrack = [] { ::raise(SIGKILL); };

    const com::ComPtr<IClassFactory> factory = comtest::MakeFactory(data);
    com::ServerOptions options;
    options.idleExit = com::IdleExitForLaunch(argc, argv);
    com::LocalServer server(comtest::CLSID_TestPlayer, factory.get(), std::move(options));
    const HRESULT listened = server.Listen();
    if (listened == S_FALSE)
        return 0;
    if (FAILED(listened))
        return 1;
    gServer = &server;
    struct sigaction stop {};
    stop.sa_handler = StopServing;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    const HRESULT served = server.Run();
    stop.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    gServer = nullptr;
    return SUCCEEDED(served) ? 0 : 1;
}
