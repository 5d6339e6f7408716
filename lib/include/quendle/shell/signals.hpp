#pragma once

namespace quendle {

// Puts the process's signal dispositions in the state that driving shells needs: SIGPIPE ignored, so
// that writing to a shell that went away fails with a broken-pipe error instead of ending the process,
// and SIGCHLD at its default, so that exited shells can be waited for. Idempotent and cheap; the
// command line calls it first thing, and spawning a shell calls it too, so no caller can forget it.
// Children start with SIGPIPE at its default again and an empty signal mask.
void set_up_process_signals();

// For a program that answers for everything its shells start (the command line calls it first thing;
// a library caller may opt in):
// - orphaned descendants of its shells come back to this process (it becomes a child subreaper), so
//   that the end of a capture finds them, ends them and reaps them, also when they made a session of
//   their own and their parent is gone;
// - SIGTERM, SIGINT and SIGHUP end every shell this process started, with everything the shells
//   started, and then the process with status 128 + the signal. A signal that is ignored when this is
//   called (nohup, a background job of a shell) stays ignored.
// The three signals are blocked and a thread of its own waits for them: call it before any other thread
// starts, since a thread started earlier would take them with their default action. Idempotent.
// `before_exit`, when given, runs on that thread after the shells are ended and before the process
// exits (the program removes an unfinished output file there).
void own_child_processes(void (*before_exit)() noexcept = nullptr);

}  // namespace quendle
