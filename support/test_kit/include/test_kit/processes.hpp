#pragma once
// Looking at other processes from a test: whether one still runs, the pids a test's commands noted in a
// file, and waiting for a condition with a bound.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace test_kit {

// Whether `pid` is a process that runs: neither gone nor ended and waiting to be reaped (a zombie).
bool process_runs(pid_t pid);

// The numbers in a file, one after another as text (`echo $$ >> file`); none when it cannot be read.
std::vector<pid_t> pids_in_file(const std::string& path);

// Checks `condition` every 10 ms until it holds, for up to `limit`: whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace test_kit
