#pragma once

#include <expected>
#include <utility>

#include <tracing/tracing.hpp>

#include "quendle/io_error.hpp"

namespace quendle::detail {

// A failing step logs its error once, in its own span, and returns it: `return logged_failure(error);`
// with one `constexpr FailureLog logged_failure{TARGET};` per file.
class FailureLog {
 public:
  constexpr explicit FailureLog(const char* target) : target_(target) {}

  std::unexpected<IoError> operator()(IoError error) const {
    TRACING_ERROR(target_, "failed", tracing::display("error", error.message()));
    return std::unexpected(std::move(error));
  }

 private:
  const char* target_;
};

}  // namespace quendle::detail
