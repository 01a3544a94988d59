#pragma once
// A stream buffer that hands what was written to a function at each flush
// (std::endl, std::flush): a script's $.writeln lines as they come, not once
// the script is over. Not thread-safe; the sink runs on the writer's thread.

#include <functional>
#include <streambuf>
#include <string>

namespace pagehost {

class ForwardingBuffer final : public std::streambuf {
public:
    using Sink = std::function<void(const std::string& text)>;
    explicit ForwardingBuffer(Sink sink) : sink_(std::move(sink)) {}
    ~ForwardingBuffer() override { sync(); }
    ForwardingBuffer(const ForwardingBuffer&) = delete;
    ForwardingBuffer& operator=(const ForwardingBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    /** Hands on what was written since the last flush; nothing when that is nothing. */
    int sync() override;

private:
    Sink sink_;
    std::string pending_;
};

} // namespace pagehost
