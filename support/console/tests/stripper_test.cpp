// The stripper on hand-made sequences of every kind and on the escape output of real programs, run when
// the test runs, with the same programs' plain output as the expected text; every input is also fed in
// pieces of every size.
#include "console/stripper.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <test_kit/run_command.hpp>

namespace console {
namespace {

namespace fs = std::filesystem;

// Feeds `input` in pieces of `size` bytes.
std::string strip_in_pieces(std::string_view input, std::size_t size) {
  AnsiStripper stripper;
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += size) stripper.feed(input.substr(at, size), out);
  return out;
}

// The result is the same at every split: whole, and in pieces of every size from one byte up.
void expect_stripped(std::string_view input, std::string_view expected) {
  EXPECT_EQ(strip_ansi(input), expected);
  for (std::size_t size = 1; size < input.size(); ++size) {
    ASSERT_EQ(strip_in_pieces(input, size), expected) << "pieces of " << size << " bytes";
  }
  // Random cuts, so that pieces of different sizes meet too.
  std::mt19937 random(static_cast<unsigned>(input.size()));
  for (int round = 0; round < 20; ++round) {
    AnsiStripper stripper;
    std::string out;
    std::size_t at = 0;
    while (at < input.size()) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 7)(random);
      stripper.feed(input.substr(at, n), out);
      at += n;
    }
    ASSERT_EQ(out, expected) << "random pieces, round " << round;
  }
}

TEST(AnsiStripper, SequencesOfEveryKind) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
  };
  for (const auto& c : {
           Case{"plain text", "plain text\r\n\ttab", "plain text\r\n\ttab"},
           Case{"SGR", "\x1b[1;31mred\x1b[0m \x1b[38;2;1;2;3mrgb\x1b[m", "red rgb"},
           Case{"private CSI", "\x1b[?25l\x1b[?1049hx\x1b[>4;2m", "x"},
           Case{"CSI with intermediate", "a\x1b[2 qb", "ab"},
           Case{"OSC up to BEL", "\x1b]0;title\x07text", "text"},
           Case{"OSC up to ST", "\x1b]2;t\xc3\xaftle\x1b\\text", "text"},
           Case{"hyperlink", "\x1b]8;;https://example.com/?q=1\x1b\\link\x1b]8;;\x1b\\ after", "link after"},
           Case{"DCS", "a\x1bP1$r0m\x1b\\b", "ab"},
           Case{"DCS keeps BEL as content", "a\x1bPq\x07#0\x1b\\b", "ab"},
           Case{"SOS, PM, APC", "\x1bXsos\x1b\\1\x1b^pm\x1b\\2\x1b_apc\x1b\\3", "123"},
           Case{"two-byte ESC",
                "\x1b"
                "7a\x1b"
                "8b\x1b=c\x1b>d\x1bMe",
                "abcde"},
           Case{"ESC with intermediate", "\x1b(Ba\x1b#8b\x1b%Gc", "abc"},
           Case{"ESC ESC", "\x1b\x1b[31mx", "x"},
           Case{"CAN cancels", "\x1b[31\x18x\x1b]0;t\x1ay", "xy"},
           Case{"control inside CSI is kept", "\x1b[3\n1mx", "\nx"},
           Case{"ESC ends an OSC without ST", "\x1b]0;t\x1b[1mx", "x"},
           Case{"raw 0x9B is text", "\xe2\x9b\x94 \xc2\x9b", "\xe2\x9b\x94 \xc2\x9b"},
           Case{"UTF-8 around sequences", "\xc3\xa9\x1b[1m\xe6\x97\xa5\x1b[0m\xf0\x9f\x98\x80",
                "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"},
           Case{"high byte aborts CSI", "\x1b[1\xc3\xa9", "\xc3\xa9"},
           Case{"unfinished at the end", "text\x1b[1", "text"},
       }) {
    SCOPED_TRACE(c.name);
    expect_stripped(c.input, c.expected);
  }
}

TEST(AnsiStripper, StateCarriesOver) {
  AnsiStripper stripper;
  std::string out;
  stripper.feed("a\x1b]8;;http", out);
  EXPECT_FALSE(stripper.at_ground());
  stripper.feed("://x\x1b", out);
  stripper.feed("\\b", out);
  EXPECT_TRUE(stripper.at_ground());
  EXPECT_EQ(out, "ab");
}

// Runs a shell command with a predictable environment and returns its standard output.
std::string run(const std::string& command) {
  const auto result = test_kit::run_command(
      "env LC_ALL=C.UTF-8 TERM=xterm-256color HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 sh -c '" + command + "'");
  // git diff exits with 1 when the files differ.
  EXPECT_TRUE(result.exit_code && *result.exit_code <= 1)
      << command << " exited with " << ::testing::PrintToString(result.exit_code);
  return result.output;
}

class RealOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "console_strip_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    fs::create_directory(dir_ / "sub");
    std::ofstream{dir_ / "old.txt"} << "alpha\nbeta\ngamma\n\xc3\xa9t\xc3\xa9\n";
    std::ofstream{dir_ / "new.txt"} << "alpha\nBETA\ngamma\ndelta\n\xc3\xa9t\xc3\xa9!\n";
    std::ofstream{dir_ / "archive.tar"} << "";
    std::ofstream{dir_ / "run.sh"} << "#!/bin/sh\n";
    fs::permissions(dir_ / "run.sh", fs::perms::owner_all);
    fs::create_symlink("old.txt", dir_ / "link");
    fs::create_symlink("missing", dir_ / "broken");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string here(const std::string& command) { return run("cd " + dir_.string() + " && " + command); }

  fs::path dir_;
};

TEST_F(RealOutput, Ls) {
  const std::string colored = here("ls -lA --color=always --time-style=+T . sub");
  ASSERT_NE(colored.find('\x1b'), std::string::npos);
  expect_stripped(colored, here("ls -lA --color=never --time-style=+T . sub"));
}

TEST_F(RealOutput, GitDiff) {
  for (const std::string options : {"", "--stat ", "--color-moved --ws-error-highlight=all "}) {
    SCOPED_TRACE(options);
    const std::string colored = here("git diff --no-index --color=always " + options + "old.txt new.txt");
    ASSERT_NE(colored.find('\x1b'), std::string::npos);
    expect_stripped(colored, here("git diff --no-index --no-color " + options + "old.txt new.txt"));
  }
}

TEST_F(RealOutput, Tput) {
  // Each capability's sequence, with a letter after it that must survive.
  const std::string caps[] = {"setaf 1", "setab 4", "setaf 196", "bold",  "dim",   "smul",  "rmul",  "rev", "sitm",
                              "ritm",    "sgr0",    "cup 5 10",  "civis", "cnorm", "smcup", "rmcup", "el",  "ed",
                              "clear",   "smkx",    "rmkx",      "sc",    "rc",    "hpa 3", "cuu1",  "ind"};
  std::string command;
  std::string expected;
  char letter = 'A';
  for (const auto& cap : caps) {
    command += "tput " + cap + "; printf " + letter + "; ";
    expected += letter++;
    if (letter > 'Z') letter = 'a';
  }
  const std::string output = run(command);
  ASSERT_NE(output.find('\x1b'), std::string::npos);
  // cuu1 and ind are a plain ESC sequence and a line feed on xterm; the line feed stays.
  std::string kept = strip_ansi(output);
  std::erase(kept, '\n');
  EXPECT_EQ(kept, expected);
  expect_stripped(output, strip_ansi(output));
}

}  // namespace
}  // namespace console
