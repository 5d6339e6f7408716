#pragma once

#include <concepts>
#include <optional>
#include <string>

namespace quendle::svg {

/// An unsigned integer that is never 0. Constants convert at compile time (a 0 does not compile);
/// run-time values go through `create`.
template <std::unsigned_integral T>
class NonZero {
 public:
  template <std::integral V>
  consteval NonZero(V value) : value_(checked(value)) {}  // NOLINT(google-explicit-constructor)

  static constexpr std::optional<NonZero> create(T value) noexcept {
    if (value == 0) return std::nullopt;
    return NonZero(value, Unchecked{});
  }

  constexpr T get() const noexcept { return value_; }
  constexpr operator T() const noexcept { return value_; }  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(NonZero, NonZero) = default;

 private:
  struct Unchecked {};
  constexpr NonZero(T value, Unchecked) noexcept : value_(value) {}

  template <std::integral V>
  static consteval T checked(V value) {
    if (value <= 0) throw "NonZero needs a positive value";
    return static_cast<T>(value);
  }

  T value_;
};

template <std::unsigned_integral T>
std::string debug_form(NonZero<T> value) {
  return std::to_string(value.get());
}

}  // namespace quendle::svg
