#pragma once
// The create / destroy / size (and, for persistent implementations,
// read-write) functions of an implementation class, for the factory entries
// handed to the host's implementation registry.

#include <sdk/FactoryTypes.h>

#include <new>

template <class Impl>
struct ImplementationFunctions {
    /** Constructs Impl for `boss` in host-provided memory; null memory gives null. */
    static IPMUnknown* Create(void* memory, IPMUnknown* boss)
    {
        if (!memory)
            return nullptr;
        return new (memory) Impl(boss);
    }
    /** Runs the destructor only: the memory stays the host's. */
    static void Destroy(IPMUnknown* object) { static_cast<Impl*>(object)->~Impl(); }
    static std::size_t Size() { return sizeof(Impl); }
    /** Calls Impl::ReadWrite(IPMStream*, ImplementationID): only for persistent implementations. */
    static void ReadWrite(IPMUnknown* object, IPMStream* stream, ImplementationID id)
    {
        static_cast<Impl*>(object)->ReadWrite(stream, id);
    }
};
