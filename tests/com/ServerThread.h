#pragma once
// A local server for the test player on a thread of the test process: its
// objects live on that thread, the test calls them through proxies.

#include "TestPlayer.h"

#include "support/ComSandbox.h"

#include <com/Server.h>

#include <chrono>
#include <functional>
#include <thread>

namespace comtest {

class ServerThread {
public:
    explicit ServerThread(std::shared_ptr<PlayerData> data = SampleLibrary(), com::ServerOptions options = {})
        : factory_(MakeFactory(std::move(data))), server_(CLSID_TestPlayer, factory_.get(), std::move(options))
    {
        listened_ = server_.Listen();
        if (listened_ == S_OK)
            thread_ = std::thread([this] { server_.Run(); });
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    ~ServerThread()
    {
        server_.Stop();
        if (thread_.joinable())
            thread_.join();
    }

    HRESULT Listened() const { return listened_; }
    com::LocalServer& Server() { return server_; }

private:
    com::ComPtr<IClassFactory> factory_;
    com::LocalServer server_;
    HRESULT listened_ = E_FAIL;
    std::thread thread_;
};

} // namespace comtest
