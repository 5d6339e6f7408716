/*
 * Sorts a shell by its name into a kind and picks the status check whose parser fits that kind's
 * reply. A shell of kind Other gets no check, so callers must handle an empty result.
 */
#include "shell/shell_kind.hpp"

namespace quendle::shell {

ShellKind shell_kind(const std::optional<std::string>& shell) {
  if (!shell) return ShellKind::Posix;  // the default shell, sh
  if (*shell == "sh" || *shell == "bash") return ShellKind::Posix;
  if (*shell == "powershell" || *shell == "pwsh") return ShellKind::PowerShell;
  return ShellKind::Other;
}

std::optional<StatusCheck> status_check_for(ShellKind kind) {
  switch (kind) {
    case ShellKind::Posix: return StatusCheck::posix();
    case ShellKind::PowerShell: return StatusCheck::powershell();
    case ShellKind::Other: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quendle::shell
