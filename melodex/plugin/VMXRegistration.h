#pragma once
// The plug-in's implementation factories: one static entry per implementation,
// linked at static initialisation into a list the plug-in object registers.

#include <sdk/FactoryTypes.h>
#include <sdk/ImplementationFunctions.h>

struct VMXRegistrationEntry {
    /** Links the entry in as the new head of the list. */
    VMXRegistrationEntry(ImplementationID id, ImplementationCreateFn create, ImplementationDestroyFn destroy,
                         ImplementationSizeFn size, ImplementationReadWriteFn readWrite);

    /** The first entry; each later entry stands before the earlier ones. */
    static const VMXRegistrationEntry* Head();

    ImplementationID id;
    ImplementationCreateFn create;
    ImplementationDestroyFn destroy;
    ImplementationSizeFn size;
    ImplementationReadWriteFn readWrite;
    int32 trailing = 0;
    const VMXRegistrationEntry* next;
};

/** Defines the registration entry of implementation class `Impl` under `id`. */
#define VMX_REGISTER_IMPLEMENTATION(Impl, id)                                                                    \
    static const VMXRegistrationEntry gVMXRegistration##Impl(id, &ImplementationFunctions<Impl>::Create,      \
                                                             &ImplementationFunctions<Impl>::Destroy,        \
                                                             &ImplementationFunctions<Impl>::Size, nullptr)

/** The same for a persistent implementation, whose read-write function forwards to Impl::ReadWrite. */
#define VMX_REGISTER_PERSISTENT_IMPLEMENTATION(Impl, id)                                                         \
    static const VMXRegistrationEntry gVMXRegistration##Impl(id, &ImplementationFunctions<Impl>::Create,      \
                                                             &ImplementationFunctions<Impl>::Destroy,        \
                                                             &ImplementationFunctions<Impl>::Size,           \
                                                             &ImplementationFunctions<Impl>::ReadWrite)
