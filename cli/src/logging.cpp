/*
 * Builds one log subscriber from the environment's colour and filter settings and hands its
 * ownership to the process-wide slot, turning a refusal to install it into an error.
 */
#include "logging.hpp"

#include <memory>

#include <tracing/env_filter.hpp>
#include <tracing/fmt_subscriber.hpp>
#include <tracing/subscriber.hpp>

namespace quendle::cli {

std::expected<void, error_chain::Error> install_logging() {
  const tracing::FormatOptions format{.ansi = tracing::ansi_from_env()};
  auto subscriber = std::make_unique<tracing::FmtSubscriber>(tracing::EnvFilter::from_env(LOG_FILTER_VARIABLE), format);
  if (!tracing::set_global_subscriber(std::move(subscriber))) {
    return std::unexpected(error_chain::Error("Unable to install global subscriber"));
  }
  return {};
}

}  // namespace quendle::cli
