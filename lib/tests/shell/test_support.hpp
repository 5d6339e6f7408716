#pragma once
// Helpers shared by the shell tests: temporary directories, reading a pipe to its end, and a look at
// the process's children, threads and descriptors.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <test_kit/processes.hpp>

#include "quendle/shell/fd.hpp"

namespace quendle::test_support {

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes an executable script `name` with the given body after a "#!/bin/sh" line.
  std::filesystem::path script(const std::string& name, const std::string& body) const;

 private:
  std::filesystem::path path_;
};

// Everything until the end of the stream (a descriptor or a shell's output reader).
template <class Reader>
std::string read_to_end(Reader& reader) {
  std::string out;
  char buffer[4096];
  while (true) {
    auto n = reader.read(buffer);
    if (!n) {
      if (n.error().kind() == IoErrorKind::Interrupted) continue;
      break;
    }
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  return out;
}

// The pids of this process's children, zombies included, with their state letters.
struct ChildInfo {
  pid_t pid;
  char state;
};
std::vector<ChildInfo> children_of_this_process();
int thread_count();
int open_fd_count();

using test_kit::eventually;

}  // namespace quendle::test_support
