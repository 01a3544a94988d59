#pragma once
// What a backend's call answers: its value, or why it failed. Shaped as
// std::expected is (value(), error(), a test for success), which this
// compiler's library does not have yet.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace player {

/** Why a call failed. The automation objects answer each as one HRESULT. */
enum class Failure {
    /** A value out of range, or a place that is not there: E_INVALIDARG. */
    InvalidArgument,
    /** The track's file is missing, so it cannot play: E_FAIL. */
    MissingFile,
    /** The player did not do it: out of reach, it refused, or the playlist is gone: E_FAIL. */
    Refused,
};

struct Error {
    Failure failure = Failure::Refused;
    /** What happened, in words, for a log; may be empty. Never holds a password. */
    std::string reason;
};

inline Error Fail(Failure failure, std::string reason = {}) { return {failure, std::move(reason)}; }

/** A value of type T, or the Error of a call that failed. */
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    /** The value; only when the call succeeded. */
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const T* operator->() const { return &value(); }
    /** Why it failed; only when it did. */
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

/** Success, or the Error of a call that failed. */
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    explicit operator bool() const { return !error_; }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace player
