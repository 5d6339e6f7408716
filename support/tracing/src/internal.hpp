#pragma once

#include "tracing/subscriber.hpp"

namespace tracing::detail {

// Puts `s` in front of the global subscriber until remove_override(s); the last one added wins.
void add_override(Subscriber* s);
void remove_override(Subscriber* s);

}  // namespace tracing::detail
