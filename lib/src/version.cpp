/*
 * Hands out `QUENDLE_VERSION` as a view, with no work at run time.
 */
#include "quendle/version.hpp"

namespace quendle {

std::string_view version() { return QUENDLE_VERSION; }

}  // namespace quendle
