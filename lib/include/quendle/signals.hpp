#pragma once

namespace quendle {

// Puts the process's signal dispositions in the state that driving shells needs: SIGPIPE ignored, so
// that writing to a shell that went away fails with a broken-pipe error instead of ending the process,
// and SIGCHLD at its default, so that exited shells can be waited for. Idempotent and cheap; the
// command line calls it first thing, and spawning a shell calls it too, so no caller can forget it.
// Children start with SIGPIPE at its default again and an empty signal mask.
void set_up_process_signals();

}  // namespace quendle
