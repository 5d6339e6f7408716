#include "quendle/shell/signals.hpp"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "shell/process_ending.hpp"

namespace quendle {

void set_up_process_signals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &action, nullptr);
}

void own_child_processes(void (*before_exit)() noexcept) {
  static std::once_flag once;
  std::call_once(once, [before_exit] {
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      // A signal ignored from the start stays ignored: nohup, or a background job of a shell.
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&ending, signal);
    }
    if (sigisemptyset(&ending)) return;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    // No handler: the signals wait, blocked, for this thread, which ends things in ordinary code.
    try {
      std::thread([ending, before_exit] {
        int signal = 0;
        while (sigwait(&ending, &signal) != 0) {
        }
        traits::detail::end_all_sessions();
        if (before_exit != nullptr) before_exit();
        ::_exit(128 + signal);
      }).detach();
    } catch (const std::system_error&) {
      // Without the thread the signals keep their default action.
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
  });
}

}  // namespace quendle
