// A value or an Error. Results may not be ignored.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/error.h"

namespace zuvo {

// Keeps either a value or an Error: the general template in a variant with index 0 for the value
// and 1 for the error, the void specialisation in an optional Error that is empty on success.
// Callers check ok() first and then read value() or error(). The context methods take an rvalue
// and hand the result back, so they chain directly onto a call. ZUVO_TRY and ZUVO_CO_TRY build on
// this: they move the error out and let the implicit Error constructor wrap it in the enclosing
// function's own Result type.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  // Errors and Results of this same type are shut out, so that they reach the Error constructor
  // and the copy or move constructors instead of being tried as a T.
  template <class U = T>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Error>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Throws std::bad_variant_access when an error is held.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error& error() & { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

  // Adds context on the error path only.
  Result context(std::string message) && {
    // Inside this rvalue method *this is still an lvalue, so error() picks the & overload and the
    // message is added in place.
    if (!ok()) error().add_context(std::move(message));
    return std::move(*this);
  }
  template <class F>
  Result context_with(F&& make_message) && {
    // The callable runs on failure alone, so an expensive message costs nothing on success.
    if (!ok()) error().add_context(std::forward<F>(make_message)());
    return std::move(*this);
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const {}

  // Precondition: !ok(). Dereferencing an empty optional is undefined, whereas the general
  // template's std::get throws.
  const Error& error() const& { return *error_; }
  Error& error() & { return *error_; }
  Error&& error() && { return std::move(*error_); }

  Result context(std::string message) && {
    if (!ok()) error_->add_context(std::move(message));
    return std::move(*this);
  }
  template <class F>
  Result context_with(F&& make_message) && {
    if (!ok()) error_->add_context(std::forward<F>(make_message)());
    return std::move(*this);
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

// The empty braces select the default constructor, which leaves error_ unset and so means success.
inline Status ok_status() { return {}; }

}  // namespace zuvo

// Unwraps a Result or returns its error from the enclosing function (GNU statement expression).
#define ZUVO_TRY(...)                                                     \
  ({                                                                      \
    auto zuvo_try_result_ = (__VA_ARGS__);                                \
    if (!zuvo_try_result_.ok()) return std::move(zuvo_try_result_).error(); \
    std::move(zuvo_try_result_).value();                                  \
  })

// The same inside a coroutine. Await first, then unwrap: g++ 12 cannot compile
// a co_await inside the statement expression.
#define ZUVO_CO_TRY(...)                                                     \
  ({                                                                         \
    auto zuvo_try_result_ = (__VA_ARGS__);                                   \
    if (!zuvo_try_result_.ok()) co_return std::move(zuvo_try_result_).error(); \
    std::move(zuvo_try_result_).value();                                     \
  })
