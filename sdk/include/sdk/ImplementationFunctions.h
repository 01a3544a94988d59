#pragma once
// The create / destroy / size (and, for persistent implementations,
// read-write) functions of an implementation class, for the factory entries
// handed to the host's implementation registry.

#include <sdk/FactoryTypes.h>

#include <new>
#include <type_traits>

template <class Impl>
struct ImplementationFunctions {
    // Destroy runs the destructor of Impl itself, never through a base: an
    // implementation class is final (or its destructor virtual), on every compiler.
    static_assert(std::is_final_v<Impl> || std::has_virtual_destructor_v<Impl>,
                  "an implementation class must be final");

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
