#pragma once
// The shells this process starts and the ending of everything they start. Every shell leads a session
// of its own. A shell is recorded from its start until it is reaped, and only reaped once it is let go,
// so its pid, and with it the number of its session, is never signalled after the system could have
// given it to another process.

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>

#include "quendle/io_error.hpp"

namespace quendle::traits::detail {

// Starts a child through `spawn` (which returns its pid) and records it, in one step that the ending of
// sessions waits for: ending them all on a signal never misses a child that is just starting.
std::expected<pid_t, IoError> start_child(const std::function<std::expected<pid_t, IoError>()>& spawn);

// A child's wait status once it has exited, none while it runs; the child is not reaped.
std::expected<std::optional<int>, IoError> poll_exit(pid_t pid);
// Waits until a child exits, without reaping it.
std::expected<int, IoError> wait_exit(pid_t pid);
// Reaps a child that has exited and forgets it.
void reap(pid_t pid);
// Reaps a child once it exits, without blocking the caller.
void reap_in_background(pid_t pid);

// Ends every process of the session that the recorded child `leader` leads: the leader, everything
// that descends from it (also what left the session), and the orphans of either that this process
// took in as a child subreaper, which are reaped here. Each is stopped as it is found, so that none
// starts another unseen, then all are killed. Without the subreaper, orphans are looked for among all
// processes by their session: those that also left it escape. The result is that of killing the
// leader (Ok when it had exited); the leader itself is reaped when it is let go.
std::expected<void, IoError> end_session(pid_t leader);
// The same for every recorded child, without reaping: for a process that is about to exit.
void end_all_sessions();

// Whether this process takes in the orphans of its descendants.
bool is_child_subreaper();

}  // namespace quendle::traits::detail
