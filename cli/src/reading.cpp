/*
 * Builds the usage error that read_required returns when a lookup by id and type finds nothing.
 */
#include "reading.hpp"

#include <string>

namespace quendle::cli {

cli_args::Error missing_argument(const cli_args::ArgMatches& matches, std::string_view id) {
  return matches.error(cli_args::Error::Kind::MissingRequiredArgument,
                       "the following required argument was not provided: " + std::string(id));
}

}  // namespace quendle::cli
