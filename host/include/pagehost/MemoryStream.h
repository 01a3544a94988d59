#pragma once
// The host's stream over bytes in memory: what persistent implementations
// read from and write to. See IPMStream for the rules of a transfer.

#include <sdk/IPMStream.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pagehost {

class MemoryStream final : public IPMStream {
public:
    /** A stream that reads `bytes`; they must outlive the stream. */
    static MemoryStream ForReading(std::span<const std::uint8_t> bytes);
    /** A stream that writes into a buffer of its own. */
    static MemoryStream ForWriting();

    bool16 IsReading() const override { return reading_ ? kTrue : kFalse; }
    bool16 IsWriting() const override { return reading_ ? kFalse : kTrue; }
    void XferBool(bool16& item) override { Xfer(item); }
    void XferInt16(int16& item) override { Xfer(item); }
    void XferUInt16(uint16& item) override { Xfer(item); }
    void XferInt32(int32& item) override { Xfer(item); }
    void XferUInt32(uint32& item) override { Xfer(item); }
    bool16 Failed() const override { return failed_ ? kTrue : kFalse; }

    /** What was written so far. */
    const std::vector<std::uint8_t>& Written() const { return written_; }
    /** The bytes not read yet. */
    std::size_t Remaining() const { return input_.size() - position_; }

private:
    explicit MemoryStream(bool reading) : reading_(reading) {}
    template <class T>
    void Xfer(T& item);

    bool reading_;
    bool failed_ = false;
    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;
    std::vector<std::uint8_t> written_;
};

} // namespace pagehost
