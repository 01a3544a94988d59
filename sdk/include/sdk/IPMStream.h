#pragma once
// The host's stream for persistent data, handed to an implementation's
// read-write function.

#include <sdk/IDs.h>

/**
 * Each transfer reads or writes one item in place: a writing stream writes the
 * item, a reading stream overwrites it with the stored value. Items are stored
 * little-endian, one after the other, without framing. A read past the end of
 * the data leaves the item unchanged and fails the stream; once failed, every
 * later transfer leaves its item unchanged. The host owns the stream; it is
 * valid for the length of one read-write call, on the main thread.
 */
class IPMStream {
public:
    virtual bool16 IsReading() const = 0;
    virtual bool16 IsWriting() const = 0;

    /** A 16-bit boolean, stored as its 16-bit value. */
    virtual void XferBool(bool16& item) = 0;
    virtual void XferInt16(int16& item) = 0;
    virtual void XferUInt16(uint16& item) = 0;
    virtual void XferInt32(int32& item) = 0;
    virtual void XferUInt32(uint32& item) = 0;

    /** True once a read went past the end of the data. */
    virtual bool16 Failed() const = 0;

protected:
    ~IPMStream() = default;
};
