#pragma once
// Debug forms in the familiar derive style: strings quoted with escapes, optionals as Some(x)/None,
// lists as [a, b], pairs and tuples as (a, b), maps as {k: v}. A type declares its own form as a free
// function `std::string debug_form(const T&)` in its namespace; debug_string finds it by ADL.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace debug_text {

// Appends `text` quoted and escaped: \" \\ \n \r \t \0, other control characters as \u{1b}, bytes that
// are not valid UTF-8 as \xff.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);
// A character literal: 'a', '\'' and the same escapes as above.
std::string quoted_char(char c);
// The same for a Unicode character: 'é', '\u{1b}'; a value that is not a Unicode scalar value as '\u{d800}'.
std::string quoted_char(char32_t c);
// The shortest form that reads back to the same value, always with a fraction or an exponent: 1.0, 0.1,
// 1e-7, 1e16, inf, -inf, NaN.
std::string float_debug(double v);
std::string float_debug(float v);
// A duration as its number with a unit: 500ms, 4s, 1.5s, 250µs, 0ns.
std::string duration_debug(std::chrono::nanoseconds d);

template <class T>
std::string debug_string(const T& v);

namespace detail {

template <class T>
concept HasDebugForm = requires(const T& v) {
  { debug_form(v) } -> std::convertible_to<std::string>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
struct IsTuple : std::false_type {};
template <class... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};

template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};

template <class T>
concept StringLike = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept MapLike = std::ranges::range<T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};

template <class T>
void append_debug(std::string& out, const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (HasDebugForm<U>) {
    out += debug_form(v);
  } else if constexpr (std::is_same_v<U, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char32_t>) {
    out += quoted_char(v);
  } else if constexpr (std::is_integral_v<U>) {
    out += std::to_string(v);
  } else if constexpr (std::is_floating_point_v<U>) {
    if constexpr (std::is_same_v<U, float>) {
      out += float_debug(v);
    } else {
      out += float_debug(static_cast<double>(v));
    }
  } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::monostate> ||
                       std::is_same_v<U, std::nullopt_t>) {
    out += std::is_same_v<U, std::monostate> ? "()" : "None";
  } else if constexpr (std::is_same_v<U, std::filesystem::path>) {
    append_quoted(out, v.native());
  } else if constexpr (StringLike<U>) {
    append_quoted(out, std::string_view(v));
  } else if constexpr (IsOptional<U>::value) {
    if (v) {
      out += "Some(";
      append_debug(out, *v);
      out += ')';
    } else {
      out += "None";
    }
  } else if constexpr (IsDuration<U>::value) {
    out += duration_debug(std::chrono::duration_cast<std::chrono::nanoseconds>(v));
  } else if constexpr (IsPair<U>::value) {
    out += '(';
    append_debug(out, v.first);
    out += ", ";
    append_debug(out, v.second);
    out += ')';
  } else if constexpr (IsTuple<U>::value) {
    out += '(';
    std::apply(
        [&out](const auto&... items) {
          bool first = true;
          ((out += first ? "" : ", ", first = false, append_debug(out, items)), ...);
        },
        v);
    out += ')';
  } else if constexpr (MapLike<U>) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) out += ", ";
      first = false;
      append_debug(out, key);
      out += ": ";
      append_debug(out, value);
    }
    out += '}';
  } else if constexpr (std::ranges::range<U>) {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ", ";
      first = false;
      append_debug(out, item);
    }
    out += ']';
  } else {
    static_assert(HasDebugForm<U>, "declare `std::string debug_form(const T&)` next to the type");
  }
}

}  // namespace detail

// Renders any value in its debug form (see the top of this header).
template <class T>
std::string debug_string(const T& v) {
  std::string out;
  detail::append_debug(out, v);
  return out;
}

}  // namespace debug_text
