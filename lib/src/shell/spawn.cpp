/*
 * Turns a command description into a running child process by way of posix_spawn. spawn_process
 * looks the program up in the PATH the child will get, builds the argument and environment arrays,
 * records what the child does before its exec, and spawns inside start_child so that the pid is
 * registered. It does not call check_command, which has to run beforehand. The posix_spawn
 * functions return their error number instead of setting errno, hence from_errno on their results.
 */
#include "shell/spawn.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <debug_text/debug_string.hpp>

#include "quendle/shell/signals.hpp"
#include "shell/process_ending.hpp"

extern char** environ;

namespace quendle::traits::detail {

namespace {

// Sets `error` only for a regular file that may not be executed; a missing file or a directory
// leaves it as it was.
bool is_executable_file(const std::string& path, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  if (::access(path.c_str(), X_OK) != 0) {
    error = EACCES;
    return false;
  }
  return true;
}

// The posix_spawn attribute object, destroyed on every path.
struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

// A name with a slash is returned unchecked, and a bad one fails at the spawn. Otherwise the
// command's own PATH wins over this process's, even when it is empty.
std::expected<std::string, IoError> find_program(const std::string& program, const EnvMap& env,
                                                 const std::optional<std::filesystem::path>& cwd) {
  if (program.empty()) return std::unexpected(IoError::from_errno(ENOENT));
  if (program.find('/') != std::string::npos) return program;

  std::string search_path;
  if (auto it = env.find(std::string_view("PATH")); it != env.end()) {
    search_path = it->second;
  } else if (const char* own = std::getenv("PATH")) {
    search_path = own;
  } else {
    search_path = "/bin:/usr/bin";
  }

  // Turns into EACCES once an entry holds the program without execute permission. The search goes
  // on, and a later match still succeeds.
  int error = ENOENT;
  std::string_view rest = search_path;
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry means the working directory: "/a::/b" tries "/a", "." and "/b" in turn.
    std::filesystem::path candidate = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
    // A relative entry names a directory below the child's working directory.
    if (candidate.is_relative() && cwd) candidate = *cwd / candidate;
    candidate /= program;
    if (is_executable_file(candidate.string(), error)) return candidate.string();
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::unexpected(IoError::from_errno(error));
}

// Rejects what C strings cannot carry: a NUL byte would silently cut the text short.
std::expected<void, IoError> check_command(const CommandDescription& command) {
  const auto invalid = [](std::string message) { return std::unexpected(IoError(IoErrorKind::InvalidInput, message)); };
  const auto has_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  if (has_nul(command.program)) return invalid("the program name holds a NUL byte");
  for (const auto& arg : command.args) {
    if (has_nul(arg)) return invalid("an argument holds a NUL byte: " + debug_text::quoted(arg));
  }
  for (const auto& [name, value] : command.env) {
    if (name.empty()) return invalid("an environment variable has an empty name");
    // The child splits an entry at its first "=", so the name "A=B" with value "c" would arrive as
    // "A" with value "B=c".
    if (name.find('=') != std::string::npos) {
      return invalid("the environment variable name " + debug_text::quoted(name) + " holds \"=\"");
    }
    if (has_nul(name))
      return invalid("the environment variable name " + debug_text::quoted(name) + " holds a NUL byte");
    if (has_nul(value))
      return invalid("the value of the environment variable " + debug_text::quoted(name) + " holds a NUL byte");
  }
  if (command.current_dir && has_nul(command.current_dir->native())) {
    return invalid("the working directory holds a NUL byte");
  }
  return {};
}

std::expected<pid_t, IoError> spawn_process(const SpawnRequest& request) {
  // Resets SIGCHLD to its default for the whole process: were it ignored, the system would discard
  // exit statuses and waiting for the child would fail.
  set_up_process_signals();
  const CommandDescription& command = *request.command;
  const EnvMap& overrides = command.env;
  const auto& cwd = command.current_dir;

  auto path = find_program(command.program, overrides, cwd);
  if (!path) return std::unexpected(path.error());

  const std::vector<std::string> arguments = command.argv();
  // Points into `arguments`, which must stay unchanged until the spawn; the null pointer ends the
  // list.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The inherited environment with the command's settings over it.
  std::vector<std::string> env_entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    // An overridden variable is left out here, so its name does not appear twice: inherited
    // "LANG=C" with LANG set to "de" leaves only "LANG=de".
    if (overrides.find(name) == overrides.end()) env_entries.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) env_entries.push_back(name + "=" + value);
  // Collected only once env_entries is complete, since a growing vector moves its strings and
  // would leave these pointers dangling.
  std::vector<char*> envp;
  envp.reserve(env_entries.size() + 1);
  for (auto& e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  SpawnAttr attr;
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, and this process ignores SIGPIPE. With the
  // default restored, a writer in a pipeline ends when its reader goes.
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty_mask;
  // The mask is inherited too: without this, signals blocked in the calling thread would start out
  // blocked in the shell.
  sigemptyset(&empty_mask);
  // glibc runs setsid before the file actions, so a terminal opened by them becomes the controlling one.
  const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID;
  int rc = posix_spawnattr_setsigdefault(&attr.attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr.attr, &empty_mask);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr.attr, flags);
  if (rc != 0) return std::unexpected(IoError::from_errno(rc));

  FileActions actions;
  // The child runs the actions in the order they are added. Closing everything from descriptor 3
  // up must come last, because the redirections still copy from descriptors in that range.
  if (request.redirect) rc = request.redirect(&actions.actions);
  if (rc == 0 && cwd) rc = posix_spawn_file_actions_addchdir_np(&actions.actions, cwd->c_str());
  // A caller's descriptors that are not close-on-exec must not leak into the captured programs.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions.actions, STDERR_FILENO + 1);
  if (rc != 0) return std::unexpected(IoError::from_errno(rc));

  // The lambda may capture by reference because start_child calls it before returning. A failed
  // spawn records no pid.
  return start_child([&]() -> std::expected<pid_t, IoError> {
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, path->c_str(), &actions.actions, &attr.attr, argv.data(), envp.data());
    if (failed != 0) return std::unexpected(IoError::from_errno(failed));
    return pid;
  });
}

}  // namespace quendle::traits::detail
