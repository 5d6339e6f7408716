#pragma once
// An error value: an outermost message over an optional cause, itself such an error.

#include <concepts>
#include <cstddef>
#include <expected>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace error_chain {

class Error;

namespace detail {
template <class E>
concept HasMessage = requires(const E& e) {
  { e.message() } -> std::convertible_to<std::string>;
};
template <class E>
concept HasChain = requires(const E& e) {
  { to_error_chain(e) } -> std::same_as<Error>;
};
}  // namespace detail

class Error {
 public:
  explicit Error(std::string message);
  Error(std::string message, Error cause);
  Error(const Error& other);
  Error& operator=(const Error& other);
  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;
  ~Error();

  // A new error with `message` outermost and this one as its cause.
  [[nodiscard]] Error context(std::string message) &&;
  [[nodiscard]] Error context(std::string message) const&;

  const std::string& message() const noexcept { return message_; }
  // The next error down the chain, or null.
  const Error* cause() const noexcept { return cause_.get(); }

  // Walks a chain of errors, following cause().
  class Iterator {
   public:
    using value_type = Error;
    using difference_type = std::ptrdiff_t;
    using reference = const Error&;
    using pointer = const Error*;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    explicit Iterator(const Error* at) : at_(at) {}
    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    Iterator& operator++() {
      at_ = at_->cause();
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const Error* at_ = nullptr;
  };
  struct Range {
    Iterator first;
    Iterator begin() const { return first; }
    Iterator end() const { return Iterator(); }
  };

  // This error and then its causes, outermost first.
  Range chain() const noexcept { return Range{Iterator(this)}; }
  // The causes only, outermost first.
  Range causes() const noexcept { return Range{Iterator(cause())}; }
  std::size_t cause_count() const noexcept;

  // What follows "Error: " when the program ends with this error: the message; then, when there are
  // causes, a blank line, "Caused by:" and one line per cause, indented by four blanks and numbered from
  // 0 when there are several ("    0: ..."). No newline at the end.
  std::string report() const;

  // Converts an error value: Error itself unchanged; a type with an ADL `to_error_chain(const E&)` (one
  // whose errors carry causes) through it; else a single message from `e.message()`.
  template <class E>
  static Error from(const E& e) {
    using U = std::remove_cvref_t<E>;
    if constexpr (std::is_same_v<U, Error>) {
      return e;
    } else if constexpr (detail::HasChain<U>) {
      return to_error_chain(e);
    } else {
      static_assert(detail::HasMessage<U>, "an error type needs `std::string message() const`");
      return Error(std::string(e.message()));
    }
  }
  template <class E>
  requires(!std::is_reference_v<E>) static Error from(E&& e) {
    if constexpr (std::is_same_v<E, Error>) {
      return std::move(e);
    } else {
      return from(static_cast<const E&>(e));
    }
  }

 private:
  std::string message_;
  std::unique_ptr<Error> cause_;
};

namespace detail {
template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

template <class T, class E, class MakeMessage>
std::expected<T, Error> with_context_impl(std::expected<T, E>&& result, MakeMessage&& make_message) {
  if (result.has_value()) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  return std::unexpected(Error::from(std::move(result.error())).context(std::string(make_message())));
}
}  // namespace detail

// The result with its error (converted by Error::from) wrapped in `message`; a value passes unchanged.
//   auto config = error_chain::context(read_file(path), "cannot read the configuration");
template <class T, class E>
std::expected<T, Error> context(std::expected<T, E> result, std::string message) {
  return detail::with_context_impl(std::move(result), [&]() { return std::move(message); });
}

// As context, with the message built only on failure.
template <class T, class E, class MakeMessage>
requires std::invocable<MakeMessage&> std::expected<T, Error> with_context(std::expected<T, E> result,
                                                                           MakeMessage&& make_message) {
  return detail::with_context_impl(std::move(result), make_message);
}

}  // namespace error_chain
