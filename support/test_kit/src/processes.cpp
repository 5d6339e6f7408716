/*
 * Reads process state from Linux's /proc and polls conditions against a steady clock, with nothing
 * kept between calls.
 */
#include "test_kit/processes.hpp"

#include <fstream>
#include <thread>

namespace test_kit {

bool process_runs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  // "pid (name) state ...": the name may hold blanks and parentheses.
  const auto close = stat.rfind(')');
  // The state letter sits two past the last ')': in "7 (a) b) S 1" that is index 9, 'S'.
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

std::vector<pid_t> pids_in_file(const std::string& path) {
  std::ifstream in(path);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition comes before the deadline check, so it runs at least once even with a zero
  // limit.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace test_kit
