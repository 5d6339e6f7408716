#pragma once
// The program's log output: human-readable entries on standard error.

#include <expected>

#include <error_chain/error.hpp>

namespace quendle::cli {

// The variable that selects what is logged ("warn,quendle::shell=debug"); unset: errors only.
inline constexpr const char* LOG_FILTER_VARIABLE = "QUENDLE_LOG";

// Installs the process-wide subscriber, once, before anything is logged: the filter from
// LOG_FILTER_VARIABLE (invalid directives skipped with a notice), colours unless NO_COLOR is set to
// non-empty UTF-8 text. Fails with "Unable to install global subscriber" when one is installed already.
std::expected<void, error_chain::Error> install_logging();

}  // namespace quendle::cli
