#pragma once
// Automation strings: UTF-16 units preceded by their length in bytes (32 bits)
// and followed by a NUL, so that embedded NULs are kept. A BSTR points at the
// first unit; null is the empty string.

#include <com/Types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

/** A copy of the NUL-terminated `text`; null when `text` is null. */
BSTR SysAllocString(const OLECHAR* text);
/** A string of `length` units copied from `text`, or left zeroed when `text` is null. */
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
/** The number of units, embedded NULs included; 0 for null. */
UINT SysStringLen(BSTR text);
/** Frees `text`; null is allowed. */
void SysFreeString(BSTR text);

namespace com {

/** The number of BSTRs allocated and not yet freed, in this process. */
std::size_t LiveStringCount();

/** The units of `text` (length from its prefix). */
inline std::u16string_view StringView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

/** Owns one BSTR and frees it on every path. */
class BString {
public:
    BString() = default;
    explicit BString(BSTR adopted) : text_(adopted) {}
    explicit BString(std::u16string_view units) : text_(SysAllocStringLen(units.data(), UINT(units.size()))) {}
    BString(const BString&) = delete;
    BString& operator=(const BString&) = delete;
    BString(BString&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    BString& operator=(BString&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.text_, nullptr));
        return *this;
    }
    ~BString() { reset(); }

    BSTR get() const { return text_; }
    /** For out-parameters: frees what is held and hands out the slot. */
    BSTR* out()
    {
        reset();
        return &text_;
    }
    std::u16string_view view() const { return StringView(text_); }
    /** Gives the string up: the caller frees it. */
    BSTR detach() { return std::exchange(text_, nullptr); }
    void reset(BSTR text = nullptr) { SysFreeString(std::exchange(text_, text)); }

private:
    BSTR text_ = nullptr;
};

} // namespace com
