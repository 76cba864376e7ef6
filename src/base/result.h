#pragma once
// One error record for a failed system step and one result shape for everything that can fail.
//
// Result<T> holds either a T or an Error, like std::expected<T, Error> (which the compilers
// this builds with do not all offer). Result<void> holds nothing or an Error. Where a caller
// must tell kinds of failure apart, the error is an ErrorOf<Kind>: the Error with its kind,
// Result<T, ErrorOf<Kind>>.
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
//
// The op "exec" marks a program path that does not name an executable: path is the program,
// err its system error number or 0 when it is known only by its text (a directory, no
// execute permission).
struct Error {
  int err = 0;
  std::string op;
  std::string path;
  std::string text;
};

// An Error with the kind of failure it is, for a caller that answers each kind differently.
template <class Kind>
struct ErrorOf {
  Kind kind;
  Error error;
};

// Marks an error as the outcome of a Result: `return fail(error);`.
template <class E>
struct Failed {
  E error;
};
template <class E>
Failed<E> fail(E error) {
  return Failed<E>{std::move(error)};
}
template <class Kind>
Failed<ErrorOf<Kind>> fail(Kind kind, Error error) {
  return Failed<ErrorOf<Kind>>{ErrorOf<Kind>{kind, std::move(error)}};
}

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}                  // NOLINT: implicit
  Result(Failed<E> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}  // NOLINT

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

  const E& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(Failed<E> failed) : error_(std::move(failed.error)), ok_(false) {}  // NOLINT: implicit

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  const E& error() const& {
    assert(!ok_);
    return error_;
  }
  E&& error() && {
    assert(!ok_);
    return std::move(error_);
  }

 private:
  E error_{};
  bool ok_ = true;
};

}  // namespace lumoset
