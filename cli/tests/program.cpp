/*
 * Starts child processes for the tests with chosen arguments, environment, streams and limits, and
 * collects their output and exit status. Each launch goes through run; the other launchers only
 * build an argument list or add a variable. The argument and environment arrays are made before
 * the fork, the child then sets up its descriptors and limits and execs, and the parent serves the
 * pipes until they close and only then waits for the child. Scratch directories live as long as
 * the object that made them.
 */
#include "program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace quendle::cli::testing {

namespace {

// Puts `fd` at `target` in a child: a duplicate without close-on-exec, or the descriptor itself made to
// survive exec when it already is `target`.
void move_to(int fd, int target) {
  // dup2 with two equal descriptors does nothing, which would leave close-on-exec set and the
  // stream closed in the new program.
  if (fd == target) {
    ::fcntl(fd, F_SETFD, 0);
  } else {
    ::dup2(fd, target);
  }
}

// Reads errno, so it must directly follow the call it judges, with nothing in between that could
// change it.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::vector<std::string> child_environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    // Splits at the first "=", so "A=b=c" gives A the value "b=c".
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Removed before the options are applied, so that the developer's own settings do not reach the
  // program but a test can still set these names.
  for (const char* name : {"COLOR", "NO_COLOR", "QUENDLE_LOG", "CLICOLOR", "CLICOLOR_FORCE"}) env.erase(name);
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

Outcome run(const std::vector<std::string>& argv, const RunOptions& options) {
  int in[2], out[2], err[2];
  check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe");
  // With the only reading end closed before the fork, the child's writes to standard output fail
  // with EPIPE from the first one.
  if (options.closed_stdout) ::close(out[0]);

  const std::vector<std::string> env_text = child_environment(options);
  // These pointers refer into env_text and argv, which must stay unchanged until exec. Both arrays
  // end with a null pointer, as exec requires.
  std::vector<char*> env_ptrs;
  for (const auto& e : env_text) env_ptrs.push_back(const_cast<char*>(e.c_str()));
  env_ptrs.push_back(nullptr);
  std::vector<char*> arg_ptrs;
  for (const auto& a : argv) arg_ptrs.push_back(const_cast<char*>(a.c_str()));
  arg_ptrs.push_back(nullptr);

  const pid_t pid = ::fork();
  check(pid >= 0, "fork");
  // The child resets SIGPIPE because an ignored signal stays ignored across exec. From here it
  // must leave through exec or _exit; returning would run the tests a second time in the copy.
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (options.no_stdin) {
      ::close(STDIN_FILENO);
    } else {
      move_to(in[0], STDIN_FILENO);
    }
    move_to(out[1], STDOUT_FILENO);
    move_to(err[1], STDERR_FILENO);
    // Failed preparation shows up as an exit status: 126 for the directory, 125 for the size
    // limit, 127 when exec fails.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (options.without_permission_override) {
      // Dropping from the bounding set takes effect at exec, when root would otherwise regain
      // these capabilities. The result is not checked here; permission_bits_bind finds out whether
      // it worked.
      for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    ::execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  Outcome r;
  std::size_t written = 0;
  int in_fd = in[1];
  // Closing at once gives the child an immediate end of file.
  if (options.input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  int out_fd = options.closed_stdout ? -1 : out[0];
  int err_fd = err[0];
  // Writing must not end the test when the program stops reading.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  // A descriptor of -1 marks a finished stream, and poll skips it. Both outputs are watched
  // together, so a child that fills one pipe is not left waiting while the other is read. The loop
  // ends only when every process holding a write end, grandchildren included, has closed it.
  while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3] = {{in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    // Any event counts, not just POLLOUT: when the reader is gone poll reports an error, the write
    // fails and the descriptor is closed.
    if (in_fd >= 0 && fds[0].revents != 0) {
      const ssize_t n = ::write(in_fd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == options.input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    for (auto [index, fd, text] : {std::tuple{1, &out_fd, &r.out}, std::tuple{2, &err_fd, &r.err}}) {
      if (*fd < 0 || fds[index].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(*fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(*fd);
        *fd = -1;
      }
    }
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; death by SIGPIPE, signal 13, gives 141.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

Outcome run_program(std::vector<std::string> args, const RunOptions& options) {
  args.insert(args.begin(), PROGRAM);
  return run(args, options);
}

bool permission_bits_bind() {
  // Tried once per process by creating a file in a folder of mode 0555. The mode is widened again
  // afterwards so that ScratchDir can empty the folder.
  static const bool bind = [] {
    ScratchDir dir;
    const std::string folder = dir / "read-only";
    ::mkdir(folder.c_str(), 0555);
    const Outcome r =
        run({"/bin/sh", "-c", "touch '" + folder + "/x' 2>/dev/null"}, {.without_permission_override = true});
    ::chmod(folder.c_str(), 0755);
    return r.status != 0;
  }();
  return bind;
}

Outcome run_shell(const std::string& script, const RunOptions& options) {
  RunOptions with_program = options;
  // Added last, so it replaces any Q given in the options.
  with_program.env.emplace_back("Q", PROGRAM);
  return run({"/bin/sh", "-c", script}, with_program);
}

void expect_failures(const std::vector<Failure>& cases) {
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run_program(c.args, c.run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
  }
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quendle_cli_XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string python_json(const std::string& json_text, const std::string& expression) {
  // The script travels in the arguments, leaving standard input free for the JSON. ValueError
  // covers both bad UTF-8 and bad JSON, and exit status 0 makes that message a normal result. The
  // expression is pasted in as code, so an error in it gives "python failed: ".
  const std::string script =
      "import json, sys\n"
      "try:\n"
      "    d = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
      "except ValueError as e:\n"
      "    print('invalid JSON: %s' % e, end='')\n"
      "    sys.exit(0)\n"
      "print(json.dumps(" +
      expression + ", ensure_ascii=False, separators=(',', ':'), sort_keys=True), end='')\n";
  const Outcome r = run({"python3", "-c", script}, RunOptions{.input = json_text});
  return r.status == 0 ? r.out : "python failed: " + r.err;
}

Outcome check_images(const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {"python3", QUENDLE_SOURCE_DIR "/cli/tests/image_check.py"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return run(argv);
}

std::string read_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened gives the same empty string as an empty file.
  return text.str();
}

void write_file_text(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text has been handed to
  // the system before the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace quendle::cli::testing
