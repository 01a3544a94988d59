#pragma once
// What both ends know about reading ahead, from the interfaces' descriptions:
// which methods are item-by-index calls (a reading method that takes a LONG
// and answers an object of a described interface), which of an interface's
// methods are its reads (reading methods that take nothing and answer a
// LONG, VARIANT_BOOL or BSTR), and how one object's reads cross, in the order
// of its description.

#include "Marshal.h"

#include <com/Automation.h>

#include <chrono>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace com::wire {

/** The most items after the asked one that a server answers for one request. */
inline constexpr std::size_t kMaxAhead = 1024;
/** The text a read-ahead reply carries at most, so that it stays well within the message limit. */
inline constexpr std::size_t kAheadTextBytes = std::size_t(256) << 10;
/**
 * How long a server goes on reading ahead, from the start of the asked call:
 * against a slow player the reply comes about as late as the asked item's
 * alone, never near the call's deadline.
 */
inline constexpr std::chrono::milliseconds kAheadTime{2};

/** The described rows of `I`; none for an interface without a description (IUnknown). */
template <class I>
struct MethodsOf {
    using Type = MethodList<>;
};
template <class I>
    requires requires { typename Description<I>::Methods; }
struct MethodsOf<I> {
    using Type = typename Description<I>::Methods;
};

namespace detail {
template <class T>
inline constexpr bool kScalar = std::is_same_v<T, LONG> || std::is_same_v<T, VARIANT_BOOL> || std::is_same_v<T, BSTR>;

template <class T>
struct DescribedPointer : std::false_type {};
template <class I>
    requires requires { typename Description<I>::Methods; }
struct DescribedPointer<I*> : std::true_type {
    using Interface = I;
};

template <class Row, class List>
struct Prepend;
template <class Row, class... Rows>
struct Prepend<Row, MethodList<Rows...>> {
    using Type = MethodList<Row, Rows...>;
};

template <class List>
struct ReadsAmong;
template <>
struct ReadsAmong<MethodList<>> {
    using Type = MethodList<>;
};
template <class Row, class... Rows>
struct ReadsAmong<MethodList<Row, Rows...>> {
    using Rest = typename ReadsAmong<MethodList<Rows...>>::Type;
    static constexpr bool kRead =
        Row::access == Access::Reads && std::is_same_v<typename Row::In, None> && kScalar<typename Row::Out>;
    using Type = std::conditional_t<kRead, typename Prepend<Row, Rest>::Type, Rest>;
};

template <std::uint16_t Slot, class List>
struct RowAmong;
template <std::uint16_t Slot, class Row, class... Rows>
struct RowAmong<Slot, MethodList<Row, Rows...>> {
    using Type = std::conditional_t<Row::slot == Slot, Row, typename RowAmong<Slot, MethodList<Rows...>>::Type>;
};
template <std::uint16_t Slot>
struct RowAmong<Slot, MethodList<>> {
    using Type = void;
};

template <class List>
struct ReadValuesOf;
template <class... Rows>
struct ReadValuesOf<MethodList<Rows...>> {
    template <class Row>
    struct One {
        /** S_OK when read; anything else: not read, to be asked for. */
        HRESULT hr = E_FAIL;
        typename Marshal<typename Row::Out>::Held value{};
    };
    using Type = std::tuple<One<Rows>...>;
};

template <class Row, class List>
struct PlaceAmong;
template <class Row, class... Rows>
struct PlaceAmong<Row, MethodList<Rows...>> {
    static constexpr std::size_t Find()
    {
        std::size_t place = 0;
        (void)((std::is_same_v<Row, Rows> ? false : (++place, true)) && ...);
        return place;
    }
    static constexpr std::size_t value = Find();
};
} // namespace detail

/** The described row of `I` with wire slot `Slot`. */
template <class I, std::uint16_t Slot>
using RowOf = typename detail::RowAmong<Slot, typename MethodsOf<I>::Type>::Type;

/** Whether `Row` is an item-by-index call. */
template <class Row>
inline constexpr bool kItemByIndex = Row::access == Access::Reads && std::is_same_v<typename Row::In, LONG> &&
                                     detail::DescribedPointer<typename Row::Out>::value;

/** The interface of the items an item-by-index call answers. */
template <class Row>
using ItemOf = typename detail::DescribedPointer<typename Row::Out>::Interface;

/** The reads of `I`, as a MethodList. */
template <class I>
using ReadsOf = typename detail::ReadsAmong<typename MethodsOf<I>::Type>::Type;

template <class List>
struct ListSize;
template <class... Rows>
struct ListSize<MethodList<Rows...>> {
    static constexpr std::size_t value = sizeof...(Rows);
};

/** How many reads `I` has. */
template <class I>
inline constexpr std::size_t kReadCount = ListSize<ReadsOf<I>>::value;

/** Whether `Row` is one of `I`'s reads. */
template <class I, class Row>
inline constexpr bool kIsRead = detail::PlaceAmong<Row, ReadsOf<I>>::value < kReadCount<I>;

/** One value (with its HRESULT) per read of `I`, in described order. */
template <class I>
using ReadValues = typename detail::ReadValuesOf<ReadsOf<I>>::Type;

/** The place of read `Row` among `I`'s reads. */
template <class I, class Row>
inline constexpr std::size_t kReadPlace = detail::PlaceAmong<Row, ReadsOf<I>>::value;

namespace detail {
template <class... Rows, class Visit>
void EachRow(MethodList<Rows...>, Visit&& visit)
{
    std::size_t place = 0;
    (visit(static_cast<Rows*>(nullptr), place++), ...);
}

inline std::size_t TextBytes(const BString& text) { return std::size_t(SysStringLen(text.get())) * sizeof(OLECHAR); }
inline std::size_t TextBytes(LONG) { return 0; }
inline std::size_t TextBytes(VARIANT_BOOL) { return 0; }
} // namespace detail

/** Calls `visit(Row*, place)` for each read of `I`. */
template <class I, class Visit>
void EachRead(Visit&& visit)
{
    detail::EachRow(ReadsOf<I>{}, std::forward<Visit>(visit));
}

/**
 * Runs every read of `object` into `values`, on the server. A read over
 * `textLeft` (which it then lessens) or over what a message takes counts as
 * not read.
 */
template <class I>
void RunReads(I* object, ReadValues<I>& values, std::size_t& textLeft)
{
    EachRead<I>([&](auto* row, std::size_t) {
        using Row = std::remove_pointer_t<decltype(row)>;
        using Out = Marshal<typename Row::Out>;
        auto& one = std::get<kReadPlace<I, Row>>(values);
        one.hr = CallMethod<Row>(object, None{}, Out::Slot(one.value));
        const std::size_t bytes = detail::TextBytes(one.value);
        if (one.hr == S_OK && (!Out::Fits(Out::View(one.value)) || bytes > textLeft))
            one.hr = E_OUTOFMEMORY;
        if (one.hr == S_OK)
            textLeft -= bytes;
        else
            one.value = {};
    });
}

/** Writes `values` (read by RunReads) into `list`, of kReadCount<I> elements. */
template <class I, class Context>
void PutReads(const ReadValues<I>& values, capnp::List<Read>::Builder list, Context& context)
{
    EachRead<I>([&](auto* row, std::size_t place) {
        using Row = std::remove_pointer_t<decltype(row)>;
        using Out = Marshal<typename Row::Out>;
        const auto& one = std::get<kReadPlace<I, Row>>(values);
        Read::Builder read = list[capnp::uint(place)];
        read.setHr(one.hr);
        if (one.hr != S_OK || FAILED(Out::Put(read.initValue(), Out::View(one.value), context))) {
            read.setHr(E_FAIL);
            read.initValue().setNone();
        }
    });
}

/**
 * Reads `list` into `values`, on the client: S_OK, or kMalformed when the list
 * is not what `I`'s reads give.
 */
template <class I, class Context>
HRESULT TakeReads(capnp::List<Read>::Reader list, ReadValues<I>& values, Context& context)
{
    if (list.size() != kReadCount<I>)
        return kMalformed;
    HRESULT result = S_OK;
    EachRead<I>([&](auto* row, std::size_t place) {
        using Row = std::remove_pointer_t<decltype(row)>;
        auto& one = std::get<kReadPlace<I, Row>>(values);
        const Read::Reader read = list[capnp::uint(place)];
        one.hr = E_FAIL;
        if (read.getHr() != S_OK || result != S_OK)
            return;
        const HRESULT taken = Marshal<typename Row::Out>::Take(read.getValue(), one.value, context);
        if (taken == kMalformed)
            result = kMalformed;
        else if (taken == S_OK)
            one.hr = S_OK;
    });
    return result;
}

} // namespace com::wire
