#pragma once
// The capture session: running user inputs in a shell and recording what each produced.

#include <expected>
#include <vector>

#include "quendle/io_error.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/transcript.hpp"

namespace quendle::shell {

// Runs `inputs` in order in a shell started from `options` (through pipes, or in a pseudo-terminal for
// options over a pty::PtyCommand) and records one interaction per input. On the first failure the error
// is returned and nothing of the run. An input's output that passes 1048576 lines or 64 MiB without a
// pause of the I/O time-out (an output that never pauses) is such a failure, as is start-up or init
// output that does, and running out of memory.
// Transcript::from_inputs is the same operation. Defined for ShellOptions<traits::ProcessCommand> and
// ShellOptions<pty::PtyCommand>.
template <class Command>
std::expected<Transcript, IoError> capture(ShellOptions<Command>& options, std::vector<UserInput> inputs);

}  // namespace quendle::shell
