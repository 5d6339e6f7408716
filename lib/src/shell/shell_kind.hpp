#pragma once
// The shell kinds that the two conversions of shell arguments share.

#include <optional>
#include <string>
#include <string_view>

#include "quendle/shell/options.hpp"

namespace quendle::shell {

// The shell started when none is named.
inline constexpr std::string_view DEFAULT_SHELL = "sh";

enum class ShellKind { Posix, PowerShell, Other };

// By the whole value, byte for byte: "sh" and "bash" are POSIX, "powershell" and "pwsh" PowerShell,
// everything else (paths, extensions, other letter case) other. No value means the default shell.
ShellKind shell_kind(const std::optional<std::string>& shell);
std::optional<StatusCheck> status_check_for(ShellKind kind);

}  // namespace quendle::shell
