/*
 * Collects a shell command's piped output up to end of file before waiting for its status.
 */
#include "test_kit/run_command.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace test_kit {

CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status: exit 3 yields 3, a signal yields nothing.
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace test_kit
