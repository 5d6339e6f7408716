#pragma once
// Level selection per target from a text such as "warn,quendle::shell=debug".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tracing/level.hpp"

namespace tracing {

// Receives one line (without newline) per directive that was skipped.
using NoticeSink = std::function<void(std::string_view)>;
// Writes the notice and a newline to standard error.
void notice_to_stderr(std::string_view notice);

// Comma-separated directives, each `level` (every target) or `target=level`. A target matches itself and
// its `::` descendants; the longest matching target wins, and a later directive replaces an earlier one
// for the same target. Levels are off|error|warn|info|debug|trace in any case. Targets without a
// matching directive get the bare `level` when one was given, else errors only. An invalid directive is
// skipped with a notice; empty pieces are ignored.
class EnvFilter {
 public:
  struct Directive {
    std::string target;  // empty: every target
    LevelFilter level;
  };

  // Errors only.
  EnvFilter();
  static EnvFilter parse(std::string_view spec, const NoticeSink& notices = notice_to_stderr);
  // Reads the environment variable `name`; unset or empty means errors only.
  static EnvFilter from_env(const char* name, const NoticeSink& notices = notice_to_stderr);

  LevelFilter level_for(std::string_view target) const;
  bool enabled(Level level, std::string_view target) const { return allows(level_for(target), level); }
  // The most verbose level any target can get.
  LevelFilter max_level() const { return max_level_; }
  // The valid directives, most specific (longest target) first.
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  LevelFilter default_level_ = LevelFilter::Error;
  LevelFilter max_level_ = LevelFilter::Error;
  std::vector<Directive> directives_;  // targeted ones only, longest target first
};

// True when `target` is `prefix` itself or one of its `::` descendants.
bool target_matches(std::string_view prefix, std::string_view target) noexcept;

}  // namespace tracing
