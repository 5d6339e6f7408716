#pragma once
// Snapshots written by hand in the form of the default image, files to hold them, and the program run
// as a user runs it.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quendle::cli::testing {

// One recorded interaction: the input block's attributes and content, and the output block's markup.
struct Block {
  std::string input;
  std::string output;
  std::optional<std::string> prompt = "$";
  std::optional<int> exit_status = std::nullopt;
  bool hidden = false;
};

inline std::string snapshot(const std::vector<Block>& blocks) {
  std::string body;
  for (const Block& b : blocks) {
    body += "<div class=\"input";
    if (b.hidden) body += " input-hidden";
    body += "\"";
    if (b.exit_status) body += " data-exit-status=\"" + std::to_string(*b.exit_status) + "\"";
    body += "><pre>";
    if (b.prompt) body += "<span class=\"prompt\">" + *b.prompt + "</span>";
    body += " " + b.input + "</pre></div><div class=\"output\"><pre>" + b.output + "</pre></div>";
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><foreignObject>"
         "<div xmlns=\"http://www.w3.org/1999/xhtml\" class=\"container\">" +
         body + "</div></foreignObject></svg>";
}

// A fresh directory, removed at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendle_cli_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  std::string out;
  std::string err;
  // The exit status, or -signal when a signal ended the program.
  int status = -1;
};

// Runs `command` under sh with the program as "$Q" (and COLOR unset); standard error is kept apart.
inline Outcome run_shell(const std::string& command) {
  static int counter = 0;
  const auto err_file = std::filesystem::temp_directory_path() /
                        ("quendle_cli_err_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  const std::string full = "Q='" QUENDLE_BINARY_DIR "/cli/quendle-cli'; unset COLOR; " + command;
  std::string quoted;
  for (char c : full) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string line = "sh -c '" + quoted + "' 2>'" + err_file.string() + "'";
  Outcome r;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << line;
    return r;
  }
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) r.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read_file(err_file);
  std::filesystem::remove(err_file);
  return r;
}

}  // namespace quendle::cli::testing
