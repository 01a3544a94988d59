#pragma once
// How an automation interface is described: once, as rows that the
// interface's declaration, its proxy, the stub's dispatch, the wire's method
// numbers and the player's fault decorator are all expanded from. The player's
// interfaces are described in PlayerAutomation.h.
//
// An interface's methods are a macro of four arguments, the row macros of the
// four shapes a method can have; each row is one method:
//
//   CALL(slot, WIRE_NAME, Method, access)                  HRESULT Method()
//   CALL_OUT(slot, WIRE_NAME, Method, access, Out)         HRESULT Method(Out* out)
//   CALL_IN(slot, WIRE_NAME, Method, access, In)           HRESULT Method(In value)
//   CALL_IN_OUT(slot, WIRE_NAME, Method, access, In, Out)  HRESULT Method(In value, Out* out)
//
// - slot: the method's number on the wire, unique among all described
//   interfaces; 0 to 2 are the runtime's own (QueryInterface, CreateInstance,
//   Release). WIRE_NAME names it in com::wire::Method.
// - access: Reads (answers without changing the player, so that a client may
//   answer it again from what it read, or ask it ahead together with others)
//   or Changes.
// - In, Out: the kinds that cross: LONG, VARIANT_BOOL, BSTR; Out also the
//   pointer of a described interface (a new reference for the caller). Each
//   kind has one marshalling trait, used by both ends of the wire.
//
// Rows are written inside a macro, so comments on them are /* */ comments.
// COM_INTERFACE(Interface, METHODS) then declares the interface, its ID (the
// constant IID_Interface, defined before) and its description.

#include <com/IUnknown.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace com {

enum class Access : std::uint8_t {
    /** Answers without changing anything. */
    Reads,
    /** Changes the player (or may). */
    Changes,
};

/** The kind of an absent argument or result. */
struct None {};

/** A method's name, as a template argument. */
template <std::size_t N>
struct MethodName {
    constexpr MethodName(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    constexpr std::string_view View() const { return {chars, N - 1}; }
    char chars[N];
};

/** One row of a description, as a type: the method's slot, kinds, access, member and name. */
template <std::uint16_t Slot, class InKind, class OutKind, Access Mode, auto Member, MethodName Name>
struct Method {
    static constexpr std::uint16_t slot = Slot;
    using In = InKind;
    using Out = OutKind;
    static constexpr Access access = Mode;
    static constexpr auto member = Member;
    static constexpr std::string_view name = Name.View();
};

template <class... Methods>
struct MethodList {};

/** What COM_INTERFACE says of each interface: using Methods = MethodList<Method<...>...>. */
template <class Interface>
struct Description;

/** Calls `target`'s method `M` with the argument and the out-slot its shape has. */
template <class M, class Target, class In, class Out>
HRESULT CallMethod(Target* target, In in, Out* out)
{
    if constexpr (std::is_same_v<typename M::In, None> && std::is_same_v<typename M::Out, None>)
        return (target->*M::member)();
    else if constexpr (std::is_same_v<typename M::In, None>)
        return (target->*M::member)(out);
    else if constexpr (std::is_same_v<typename M::Out, None>)
        return (target->*M::member)(in);
    else
        return (target->*M::member)(in, out);
}

namespace detail {
template <class First, class... Methods>
struct ListAfter {
    using Type = MethodList<Methods...>;
};
} // namespace detail

} // namespace com

// The expansions of the rows that COM_INTERFACE uses.
#define COM_DECLARE_CALL(slot, wire, name, access) virtual HRESULT name() = 0;
#define COM_DECLARE_CALL_OUT(slot, wire, name, access, Out) virtual HRESULT name(Out* out) = 0;
#define COM_DECLARE_CALL_IN(slot, wire, name, access, In) virtual HRESULT name(In value) = 0;
#define COM_DECLARE_CALL_IN_OUT(slot, wire, name, access, In, Out) virtual HRESULT name(In value, Out* out) = 0;

#define COM_DESCRIBE_CALL(slot, wire, name, access) \
    , ::com::Method<slot, ::com::None, ::com::None, ::com::Access::access, &Self::name, #name>
#define COM_DESCRIBE_CALL_OUT(slot, wire, name, access, Out) \
    , ::com::Method<slot, ::com::None, Out, ::com::Access::access, &Self::name, #name>
#define COM_DESCRIBE_CALL_IN(slot, wire, name, access, In) \
    , ::com::Method<slot, In, ::com::None, ::com::Access::access, &Self::name, #name>
#define COM_DESCRIBE_CALL_IN_OUT(slot, wire, name, access, In, Out) \
    , ::com::Method<slot, In, Out, ::com::Access::access, &Self::name, #name>

/** Declares `Interface` (an IUnknown with the methods of METHODS), its ID IID_Interface and its description. */
#define COM_INTERFACE(Interface, METHODS)                                                                  \
    struct Interface : IUnknown {                                                                          \
        METHODS(COM_DECLARE_CALL, COM_DECLARE_CALL_OUT, COM_DECLARE_CALL_IN, COM_DECLARE_CALL_IN_OUT)      \
    protected:                                                                                             \
        ~Interface() = default;                                                                            \
    };                                                                                                     \
    template <>                                                                                            \
    struct com::InterfaceID<Interface> {                                                                   \
        static constexpr const IID& value = IID_##Interface;                                               \
    };                                                                                                     \
    template <>                                                                                            \
    struct com::Description<Interface> {                                                                   \
        using Self = Interface;                                                                            \
        using Methods = ::com::detail::ListAfter<void METHODS(COM_DESCRIBE_CALL, COM_DESCRIBE_CALL_OUT,    \
                                                              COM_DESCRIBE_CALL_IN,                        \
                                                              COM_DESCRIBE_CALL_IN_OUT)>::Type;            \
    };
