#pragma once
// Running the built program (or a shell pipeline around it) as a user would, for the tests.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quendle::cli::testing {

// The built program.
inline const std::string PROGRAM = QUENDLE_BINARY_DIR "/cli/quendle-cli";

struct RunOptions {
  // Written to the program's standard input, which then ends.
  std::string input = {};
  // Standard input is closed (not even /dev/null) when true.
  bool no_stdin = false;
  // Standard output is a pipe whose reading end is already closed: every write fails.
  bool closed_stdout = false;
  // Changes to the environment: a value sets, none unsets. COLOR, NO_COLOR and QUENDLE_LOG are unset
  // unless given here.
  std::vector<std::pair<std::string, std::optional<std::string>>> env = {};
  // Working directory; empty: the test's own.
  std::string cwd = {};
  // The largest file the program may write, in bytes (RLIMIT_FSIZE, with SIGXFSZ ignored): a write past
  // it fails with EFBIG, as on a full disk.
  std::optional<unsigned long> file_size_limit = std::nullopt;
  // The program runs without root's override of file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
  // and CAP_FOWNER dropped from the bounding set), so that permission bits bind as for any user.
  bool without_permission_override = false;
};

// Whether `without_permission_override` makes a folder of mode 0555 refuse new files here: false when
// running as root without the right to drop capabilities.
bool permission_bits_bind();

struct Outcome {
  std::string out = {};
  std::string err = {};
  // The exit status; 128 + N after signal N.
  int status = -1;
};

// A run of the program that must fail: status 1, exactly `out` on standard output, exactly `err` on standard
// error.
struct Failure {
  std::string name;
  std::vector<std::string> args;
  RunOptions run = {};
  std::string err = {};
  // Standard output: nothing, or the part of an image that was written before its rendering failed.
  std::string out = {};
};
void expect_failures(const std::vector<Failure>& cases);

// Runs `argv` (argv[0] is looked up in PATH when it has no slash) to its end.
Outcome run(const std::vector<std::string>& argv, const RunOptions& options = {});
// The program with `args`.
Outcome run_program(std::vector<std::string> args, const RunOptions& options = {});
// `script` by /bin/sh -c, with the variable Q set to the program's path: "$Q" exec ... | head -c1.
Outcome run_shell(const std::string& script, const RunOptions& options = {});

// A fresh, empty directory under the temporary directory, removed with the value.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Python's reading of a JSON text: `expression` over the document `d`, written back as compact JSON
// with sorted keys ("d['interactions'][0]['output']"), or "invalid JSON: ..." when Python rejects the
// text.
std::string python_json(const std::string& json_text, const std::string& expression = "d");

// Checks SVG image files the way a user sees them: well-formed for xmllint, and showing text in headless
// Chromium (cli/tests/image_check.py). The script's report: one line per image.
Outcome check_images(const std::vector<std::string>& paths);

std::string read_file_text(const std::string& path);
void write_file_text(const std::string& path, const std::string& text);

}  // namespace quendle::cli::testing
