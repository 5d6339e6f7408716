/*
 * Turns a command's name into an error, so the result is never a success.
 */
#include "not_yet.hpp"

#include <string>

namespace quendle::cli {

std::expected<void, error_chain::Error> not_yet(std::string_view name) {
  return std::unexpected(error_chain::Error("the `" + std::string(name) + "` command is not available yet"));
}

}  // namespace quendle::cli
