#pragma once
// The subcommands are parsed but not run yet: running them is the next step of the program.

#include <expected>
#include <string_view>

#include <error_chain/error.hpp>

namespace quendle::cli {

// "the `NAME` command is not available yet"
std::expected<void, error_chain::Error> not_yet(std::string_view name);

}  // namespace quendle::cli
