/*
 * Turns a comma-separated filter string such as "warn,a::b=off" into a default level plus a list
 * of per-target levels, then answers which level applies to a target. Parsing drops malformed
 * pieces one at a time, reporting each through the notice callback if one is set, and keeps the
 * rest. The accepted directives are sorted by target length, longest first, and the lookup relies
 * on this: it returns the first match and falls back to the default. The highest level in use is
 * stored as well.
 */
#include "tracing/env_filter.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "debug_text/debug_string.hpp"

namespace tracing {

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\r\n";
  const auto begin = s.find_first_not_of(space);
  if (begin == std::string_view::npos) {
    return {};
  }
  const auto end = s.find_last_not_of(space);
  return s.substr(begin, end - begin + 1);
}

// Module paths: identifiers joined by "::".
bool valid_target(std::string_view target) {
  if (target.empty()) {
    return false;
  }
  std::size_t pos = 0;
  while (true) {
    const auto sep = target.find("::", pos);
    // For "a::" the second pass starts at the end of the string, where substr gives an empty
    // segment, so a trailing separator is rejected just like a leading one.
    const std::string_view segment = target.substr(pos, sep == std::string_view::npos ? sep : sep - pos);
    if (segment.empty() || !std::ranges::all_of(segment, [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        })) {
      return false;
    }
    if (sep == std::string_view::npos) {
      return true;
    }
    pos = sep + 2;
  }
}

}  // namespace

void notice_to_stderr(std::string_view notice) {
  std::fwrite(notice.data(), 1, notice.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// After the prefix, the target must end or go on with "::". The prefix "a::b" thus covers
// "a::b::c", while "a::bx" leaves "x" and fails.
bool target_matches(std::string_view prefix, std::string_view target) noexcept {
  return target.starts_with(prefix) &&
         (target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::"));
}

EnvFilter::EnvFilter() = default;

EnvFilter EnvFilter::parse(std::string_view spec, const NoticeSink& notices) {
  EnvFilter filter;
  const auto skip = [&](std::string_view directive, std::string_view why) {
    if (notices) {
      notices(fmt::format("ignoring invalid log filter directive {}: {}", debug_text::quoted(directive), why));
    }
  };
  std::size_t pos = 0;
  // The bound includes size() so that a final empty piece is still visited; size() + 1 is the
  // value that ends the loop.
  while (pos <= spec.size()) {
    const auto comma = spec.find(',', pos);
    const std::string_view piece =
        trim(spec.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    pos = comma == std::string_view::npos ? spec.size() + 1 : comma + 1;
    if (piece.empty()) {
      continue;
    }
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      if (const auto level = parse_level_filter(piece)) {
        filter.default_level_ = *level;
      } else {
        skip(piece, "expected a level (off, error, warn, info, debug, trace) or target=level");
      }
      continue;
    }
    const std::string_view target = trim(piece.substr(0, eq));
    const std::string_view level_text = trim(piece.substr(eq + 1));
    if (!valid_target(target)) {
      skip(piece, "the target is not a module path");
      continue;
    }
    const auto level = parse_level_filter(level_text);
    if (!level) {
      skip(piece, "expected a level (off, error, warn, info, debug, trace) after '='");
      continue;
    }
    // Replacing in place keeps one entry per target, so the last valid directive for a target
    // decides.
    auto same = std::ranges::find(filter.directives_, target, &Directive::target);
    if (same != filter.directives_.end()) {
      same->level = *level;
    } else {
      filter.directives_.push_back(Directive{std::string(target), *level});
    }
  }
  // Two different targets of equal length cannot both be prefixes of the same name, so their
  // relative order has no effect on the lookup.
  std::ranges::stable_sort(filter.directives_, std::ranges::greater{},
                           [](const Directive& d) { return d.target.size(); });
  // The default counts too: "debug,a=warn" yields debug, an upper bound for what level_for can
  // return.
  filter.max_level_ = filter.default_level_;
  for (const Directive& d : filter.directives_) {
    filter.max_level_ = std::max(filter.max_level_, d.level);
  }
  return filter;
}

EnvFilter EnvFilter::from_env(const char* name, const NoticeSink& notices) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return EnvFilter();
  }
  return parse(value, notices);
}

LevelFilter EnvFilter::level_for(std::string_view target) const {
  for (const Directive& d : directives_) {
    if (target_matches(d.target, target)) {
      return d.level;
    }
  }
  return default_level_;
}

}  // namespace tracing
