#include "shell/process_ending.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "quendle/shell/fd.hpp"

namespace quendle::traits::detail {

namespace {

using Clock = std::chrono::steady_clock;

// How long the ending of a session waits for the processes it killed before it leaves them to a
// background reaper: a killed process is gone at once unless the system holds it in a wait.
constexpr auto KILLED_EXIT_WAIT = std::chrono::seconds(1);

// The recorded children. Starting, reaping and ending sessions hold the lock.
struct Registry {
  std::mutex mutex;
  std::unordered_set<pid_t> pids;
};

// Never destroyed: background reapers may still use it while the process exits.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

// Through syscall(2): the C library's own declarations lack C linkage in C++ on some systems.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void pidfd_send_signal(int pidfd, int signal) { (void)::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0); }

std::optional<std::string> read_proc_file(const char* path) {
  OwnedFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[1024];
  while (true) {
    auto n = fd.read(buffer);
    if (!n) {
      if (n.error().kind() == IoErrorKind::Interrupted) continue;
      return std::nullopt;
    }
    if (*n == 0) return text;
    text.append(buffer, *n);
  }
}

// The numbers of a blank-separated list, appended to `out`.
void parse_pids(std::string_view text, std::vector<pid_t>& out) {
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    pid_t pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc()) break;
    out.push_back(pid);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
}

struct ProcStat {
  pid_t ppid = 0;
  pid_t session = 0;
};

std::optional<ProcStat> read_stat(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  auto text = read_proc_file(path);
  if (!text) return std::nullopt;
  // "pid (comm) state ppid pgrp session ...": the name may hold blanks and parentheses.
  const std::size_t close = text->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<pid_t> numbers;
  std::string_view rest = std::string_view(*text).substr(close + 1);
  const std::size_t state = rest.find_first_not_of(' ');
  if (state == std::string_view::npos) return std::nullopt;
  parse_pids(rest.substr(state + 1), numbers);
  if (numbers.size() < 3) return std::nullopt;
  return ProcStat{numbers[0], numbers[2]};
}

// The children of every thread of `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  char tasks[64];
  std::snprintf(tasks, sizeof tasks, "/proc/%d/task", static_cast<int>(pid));
  DIR* dir = ::opendir(tasks);
  if (!dir) return children;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string(tasks) + "/" + entry->d_name + "/children";
    if (auto text = read_proc_file(path.c_str())) parse_pids(*text, children);
  }
  ::closedir(dir);
  return children;
}

std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  DIR* dir = ::opendir("/proc");
  if (!dir) return pids;
  while (const dirent* entry = ::readdir(dir)) {
    pid_t pid = 0;
    const std::string_view name = entry->d_name;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error == std::errc() && end == name.data() + name.size()) pids.push_back(pid);
  }
  ::closedir(dir);
  return pids;
}

// A process of a session being ended, pinned by a pidfd so that no other process that gets its pid
// is signalled.
struct Member {
  pid_t pid;
  OwnedFd pidfd;
  // A child of this process, which must reap it.
  bool ours;
};

// Finds and stops every process of the session that `leader` leads (see end_session). Each process is
// stopped before its children are read: once stopped it starts no more.
std::vector<Member> stop_session(pid_t leader, const std::unordered_set<pid_t>& recorded) {
  const pid_t self = ::getpid();
  const pid_t own_session = ::getsid(0);
  const bool subreaper = is_child_subreaper();
  std::vector<Member> members;
  std::unordered_set<pid_t> taken{leader, self};
  std::vector<pid_t> unvisited{leader};
  // Pins `pid` and stops it when it still is what `belongs` says of it: the pid was read a moment ago.
  // One that is not may be later: a child listed under a parent that was exiting has come to this
  // process in the meantime, and is found among its children.
  const auto take = [&](pid_t pid, const auto& belongs) {
    if (taken.contains(pid)) return;
    OwnedFd pidfd(pidfd_open(pid));
    if (!pidfd) return;
    auto stat = read_stat(pid);
    if (!stat || !belongs(*stat)) return;
    taken.insert(pid);
    pidfd_send_signal(pidfd.get(), SIGSTOP);
    unvisited.push_back(pid);
    members.push_back({pid, std::move(pidfd), stat->ppid == self});
  };
  // Recorded and not reaped: its pid is still the leader's.
  ::kill(leader, SIGSTOP);
  while (!unvisited.empty()) {
    while (!unvisited.empty()) {
      const pid_t parent = unvisited.back();
      unvisited.pop_back();
      for (const pid_t child : children_of(parent)) {
        take(child, [parent](const ProcStat& stat) { return stat.ppid == parent; });
      }
    }
    if (subreaper) {
      // Orphans come back here: the children this process did not start that live in another session.
      for (const pid_t child : children_of(self)) {
        if (recorded.contains(child)) continue;
        take(child, [&](const ProcStat& stat) { return stat.ppid == self && stat.session != own_session; });
      }
    } else {
      for (const pid_t pid : all_pids()) {
        take(pid, [leader](const ProcStat& stat) { return stat.session == leader; });
      }
    }
  }
  return members;
}

std::expected<void, IoError> kill_session(pid_t leader, const std::vector<Member>& members) {
  for (const Member& member : members) pidfd_send_signal(member.pidfd.get(), SIGKILL);
  if (::kill(leader, SIGKILL) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

void reap_now(pid_t pid) {
  while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
  }
}

// Waits until a killed process has ended, at most until `deadline`; false when it has not.
bool wait_for_exit(const OwnedFd& pidfd, Clock::time_point deadline) {
  if (!pidfd) return true;  // gone before it could be pinned
  struct pollfd exited = {pidfd.get(), POLLIN, 0};
  int ready = 0;
  do {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    ready = ::poll(&exited, 1, static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// Waits for the killed members, then reaps what came back to this process: the members that are its
// children, and the orphans their deaths handed over. A member that does not end in time is left to a
// background reaper.
void reap_session(std::vector<Member>& members, std::unordered_set<pid_t>& recorded) {
  const auto deadline = Clock::now() + KILLED_EXIT_WAIT;
  for (Member& member : members) {
    if (!wait_for_exit(member.pidfd, deadline) && member.ours) {
      recorded.insert(member.pid);
      reap_in_background(member.pid);
    }
  }
  if (!is_child_subreaper()) {
    for (const Member& member : members) {
      if (member.ours && !recorded.contains(member.pid)) reap_now(member.pid);
    }
    return;
  }
  const pid_t own_session = ::getsid(0);
  for (const pid_t child : children_of(::getpid())) {
    if (recorded.contains(child)) continue;
    auto stat = read_stat(child);
    if (stat && stat->session != own_session) reap_now(child);
  }
}

int wait_status_of(const siginfo_t& info) {
  switch (info.si_code) {
    case CLD_EXITED: return W_EXITCODE(info.si_status, 0);
    case CLD_DUMPED: return W_EXITCODE(0, info.si_status) | WCOREFLAG;
    default: return W_EXITCODE(0, info.si_status);
  }
}

}  // namespace

std::expected<pid_t, IoError> start_child(const std::function<std::expected<pid_t, IoError>()>& spawn) {
  Registry& children = registry();
  std::lock_guard lock(children.mutex);
  auto pid = spawn();
  if (pid) children.pids.insert(*pid);
  return pid;
}

std::expected<std::optional<int>, IoError> poll_exit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  if (info.si_pid == 0) return std::optional<int>();
  return std::optional<int>(wait_status_of(info));
}

std::expected<int, IoError> wait_exit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return wait_status_of(info);
}

void reap(pid_t pid) {
  Registry& children = registry();
  std::lock_guard lock(children.mutex);
  reap_now(pid);
  children.pids.erase(pid);
}

void reap_in_background(pid_t pid) {
  std::thread([pid] {
    (void)wait_exit(pid);
    reap(pid);
  }).detach();
}

std::expected<void, IoError> end_session(pid_t leader) {
  // 0 and -1 would signal this process's own group, or every process it may signal.
  if (leader <= 0) return std::unexpected(IoError::from_errno(EINVAL));
  Registry& children = registry();
  std::lock_guard lock(children.mutex);
  auto members = stop_session(leader, children.pids);
  auto killed = kill_session(leader, members);
  reap_session(members, children.pids);
  return killed;
}

void end_all_sessions() {
  Registry& children = registry();
  std::lock_guard lock(children.mutex);
  std::vector<Member> killed;
  for (const pid_t leader : children.pids) {
    auto members = stop_session(leader, children.pids);
    (void)kill_session(leader, members);
    members.push_back({leader, OwnedFd(pidfd_open(leader)), true});
    std::move(members.begin(), members.end(), std::back_inserter(killed));
  }
  // The process is about to exit: what it killed is not reaped here, but gone before it is.
  const auto deadline = Clock::now() + KILLED_EXIT_WAIT;
  for (const Member& member : killed) (void)wait_for_exit(member.pidfd, deadline);
}

bool is_child_subreaper() {
  int subreaper = 0;
  return ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper) == 0 && subreaper != 0;
}

}  // namespace quendle::traits::detail
