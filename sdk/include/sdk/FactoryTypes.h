#pragma once
// The four functions through which the host builds an implementation in memory
// it provides, and the registration call that hands them over.

#include <sdk/IPMUnknown.h>

#include <cstddef>

class IPMStream;

/** Constructs the implementation in `memory` for `boss`; null memory gives null. */
using ImplementationCreateFn = IPMUnknown* (*)(void* memory, IPMUnknown* boss);
/** Runs the implementation's destructor; the memory stays the host's. */
using ImplementationDestroyFn = void (*)(IPMUnknown* object);
/** The number of bytes `memory` must offer. */
using ImplementationSizeFn = std::size_t (*)();
/** Reads or writes the implementation's persistent data through `stream`. */
using ImplementationReadWriteFn = void (*)(IPMUnknown* object, IPMStream* stream, ImplementationID id);

/** The host's registry of implementation factories, on the session object. */
class IImplementationRegistry : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x104 };

    /**
     * Registers the factory of `impl` for the plug-in `owner`. `readWrite` is
     * null for implementations that are not persistent. `reserved` is 0.
     */
    virtual void RegisterImplementation(uint32 owner, ImplementationID impl, ImplementationCreateFn create,
                                        ImplementationDestroyFn destroy, ImplementationSizeFn size,
                                        ImplementationReadWriteFn readWrite, int32 reserved) = 0;

protected:
    ~IImplementationRegistry() = default;
};
