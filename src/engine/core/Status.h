// Results of operations that can fail on outside input (files, stored text): a Status (ok, or
// an error message) and a Result<T> (a value, or an error message). Both are [[nodiscard]]: an
// error is either handled or passed on, never dropped by accident. The engine's error
// convention (the layer's is in CONVENTIONS.md): no empty-string errors, no bool plus an error
// out-parameter.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace engine {

/// Success, or failure with a message meant for a log line (it names what failed, e.g. the path).
class [[nodiscard]] Status {
public:
    static Status Ok() { return Status(); }
    static Status Error(std::string message) { return Status(std::move(message)); }

    bool IsOk() const { return ok_; }
    explicit operator bool() const { return ok_; }
    /// Empty on success.
    const std::string& Message() const { return message_; }

private:
    Status() = default;
    explicit Status(std::string message) : ok_(false), message_(std::move(message)) {}

    bool ok_ = true;
    std::string message_;
};

/// A value, or an error message. Reading the value of a failed result is a broken invariant.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, so `return value;` works
    static Result Error(std::string message) { return Result(Status::Error(std::move(message))); }
    /// Carries a failed status over; an ok status here is a broken invariant.
    static Result Error(Status status) {
        assert(!status.IsOk());
        return Result(std::move(status));
    }

    bool IsOk() const { return value_.has_value(); }
    explicit operator bool() const { return IsOk(); }
    /// Empty on success.
    const std::string& Message() const { return status_.Message(); }
    /// The failure as a Status (Ok on success), to pass an error on.
    const Status& AsStatus() const { return status_; }

    T& Value() & {
        assert(value_);
        return *value_;
    }
    const T& Value() const& {
        assert(value_);
        return *value_;
    }
    T&& Value() && {
        assert(value_);
        return std::move(*value_);
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }

private:
    explicit Result(Status status) : status_(std::move(status)) {}

    std::optional<T> value_;
    Status status_ = Status::Ok();
};

}  // namespace engine
