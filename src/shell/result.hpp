// Errors as values: every fallible operation of the layer and the program returns a Result.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orlo::shell {

// The broad kind of a failure; the text carries the detail. Kinds mirror the I/O error
// kinds the program distinguishes ("invalid data", "not found", ...).
enum class ErrorKind {
  Other,
  InvalidInput,
  InvalidData,
  NotFound,
  PermissionDenied,
  AlreadyExists,
  Io
};

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Other;

  Error() = default;
  Error(std::string t, ErrorKind k = ErrorKind::Other) : text(std::move(t)), kind(k) {}
  Error(const char* t, ErrorKind k = ErrorKind::Other) : text(t), kind(k) {}
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}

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
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }
  Error& error() {
    assert(!ok());
    return std::get<1>(state_);
  }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const {
    assert(!ok_);
    return error_;
  }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

inline Status ok() { return {}; }

namespace detail {
template <class T>
T take_value(Result<T>&& result) {
  return std::move(result).value();
}
inline void take_value(Status&&) {}
}  // namespace detail

}  // namespace orlo::shell

// Passes an error on in one word: `auto file = TRY(open(path));` is the value of an ok result;
// an error returns from the enclosing function, whose Result or Status takes the Error. Works on
// a Status too (`TRY(write(file));`).
#define TRY(expression)                                             \
  __extension__({                                                   \
    auto orlo_try_result_ = (expression);                           \
    if (!orlo_try_result_) return orlo_try_result_.error();         \
    ::orlo::shell::detail::take_value(std::move(orlo_try_result_)); \
  })
