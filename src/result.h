#pragma once
// One error record for a failed system step and one result shape for everything that can fail.
//
// Result<T> holds either a T or an Error, like std::expected<T, Error> (which the compilers
// this builds with do not all offer). Result<void> holds nothing or an Error.
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumoset {

// A failed step. err is the system error number (0 when the failure has none, such as a
// record that does not decode), op the step that failed ("stat", "open", "mkdir",
// "fork/exec", ...; empty when there is no such step), path what it was given, and text a
// readable account, usually "<op> <path>: <reason>".
struct Error {
  int err = 0;
  std::string op;
  std::string path;
  std::string text;
};

// Marks an Error as the outcome of a Result: `return fail(error);`.
struct Failed {
  Error error;
};
inline Failed fail(Error error) { return Failed{std::move(error)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(Failed failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failed failed) : error_(std::move(failed.error)), ok_(false) {}  // NOLINT: implicit

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  const Error& error() const& {
    assert(!ok_);
    return error_;
  }
  Error&& error() && {
    assert(!ok_);
    return std::move(error_);
  }

 private:
  Error error_;
  bool ok_ = true;
};

}  // namespace lumoset
