#pragma once

namespace styled_text::detail {

// A broken precondition is a programming error: report it and abort, whatever the build type.
[[noreturn]] void precondition_failed(const char* message) noexcept;

}  // namespace styled_text::detail
