#pragma once
// Typed identifiers. Every ID space is its own type, so comparing a class ID
// with an implementation ID does not compile.

#include <compare>
#include <cstdint>
#include <functional>

using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using bool16 = std::int16_t;

inline constexpr bool16 kTrue = 1;
inline constexpr bool16 kFalse = 0;

template <typename Tag>
class TypedID {
public:
    constexpr TypedID() = default;
    constexpr explicit TypedID(uint32 value) : value_(value) {}

    constexpr uint32 Get() const { return value_; }
    constexpr auto operator<=>(const TypedID&) const = default;

private:
    uint32 value_ = 0;
};

using PluginID = TypedID<struct PluginIDTag>;
using ClassID = TypedID<struct ClassIDTag>;
using PMIID = TypedID<struct InterfaceIDTag>;
using ImplementationID = TypedID<struct ImplementationIDTag>;
using ActionID = TypedID<struct ActionIDTag>;
using WidgetID = TypedID<struct WidgetIDTag>;
/** A change code broadcast through a subject. */
using MessageID = TypedID<struct MessageIDTag>;
using ScriptElementID = TypedID<struct ScriptElementIDTag>;
/** A four-character scripting code, first character in the most significant byte. */
using ScriptID = TypedID<struct ScriptIDTag>;
using RsrcID = TypedID<struct RsrcIDTag>;
using RsrcType = TypedID<struct RsrcTypeTag>;
/** An object's number in its database. */
using UID = TypedID<struct UIDTag>;

inline constexpr PluginID kInvalidPlugin{0};
inline constexpr ClassID kInvalidClass{0};
inline constexpr PMIID kInvalidInterfaceID{0};
inline constexpr ImplementationID kInvalidImpl{0};
inline constexpr ActionID kInvalidActionID{0};
inline constexpr WidgetID kInvalidWidgetID{0};
inline constexpr UID kInvalidUID{0};

/** Builds a four-character code such as 'VmPP' from its text. */
constexpr ScriptID MakeScriptID(const char (&code)[5])
{
    return ScriptID{(uint32(uint8_t(code[0])) << 24) | (uint32(uint8_t(code[1])) << 16) |
                    (uint32(uint8_t(code[2])) << 8) | uint32(uint8_t(code[3]))};
}

template <typename Tag>
struct std::hash<TypedID<Tag>> {
    std::size_t operator()(TypedID<Tag> id) const noexcept { return std::hash<uint32>{}(id.Get()); }
};
