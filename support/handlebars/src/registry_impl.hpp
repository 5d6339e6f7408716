#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast.hpp"
#include "handlebars/registry.hpp"

namespace handlebars::detail {

enum class Builtin : std::uint8_t {
  None,
  If,
  Unless,
  Each,
  With,
  Lookup,
  Raw,
  Log,
  Eq,
  Ne,
  Gt,
  Gte,
  Lt,
  Lte,
  And,
  Or,
  Not,
  Len,
};

struct HelperEntry {
  Builtin builtin = Builtin::None;
  Helper fn;
};

// A partial rendered natively (Registry::set_native_partial): the definition it stands for, and the
// definitions the names its body calls must reach.
struct NativePartialEntry {
  std::vector<std::shared_ptr<const TemplateData>> templates;  // keep the programs below alive
  const Program* program = nullptr;
  std::vector<std::pair<std::string, const Program*>> dependencies;
  NativePartial render;
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class T>
using NameMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

}  // namespace handlebars::detail

namespace handlebars {

struct Registry::Impl {
  bool strict = false;
  bool compat = false;
  Limits limits;
  LogSink log;
  EscapeFn escape = append_escaped;
  detail::NameMap<detail::HelperEntry> helpers;
  detail::NameMap<std::shared_ptr<const detail::TemplateData>> templates;
  // Few: searched in order.
  std::vector<std::shared_ptr<const detail::NativePartialEntry>> natives;
};

}  // namespace handlebars
