/*
 * Makes writes to a broken pipe fail with EPIPE instead of ending the process, and keeps exited
 * children waitable.
 */
#include "quendle/signals.hpp"

#include <csignal>

namespace quendle {

void set_up_process_signals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &action, nullptr);
}

}  // namespace quendle
