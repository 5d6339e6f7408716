#pragma once

#include <expected>
#include <utility>

#include <tracing/tracing.hpp>

#include "quendle/io_error.hpp"

namespace quendle::detail {

// A failing step logs its error once, in its own span, and returns it.
inline std::unexpected<IoError> log_failure(const char* target, IoError error) {
  TRACING_ERROR(target, "failed", tracing::display("error", error.message()));
  return std::unexpected(std::move(error));
}

}  // namespace quendle::detail
