// `exec` run as a user runs it: real shells and coloured programs, through pipes and in a terminal.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "program.hpp"

namespace quendle::cli {
namespace {

using testing::python_json;
using testing::run_program;
using testing::run_shell;
using testing::RunOptions;
using testing::ScratchDir;

// Each interaction as "status output", the output as Python reads it back.
std::string recorded(const std::string& json_text) {
  return python_json(json_text,
                     "[[i['exit_status'], i['failure'], [[s for s in line['spans']] for line in i['output']]] for i in "
                     "d['interactions']]");
}

// `exec --tpl - ARGS...`, which must succeed quietly.
std::string exec_data(std::vector<std::string> args, const RunOptions& options = {}) {
  args.insert(args.begin(), "exec");
  args.insert(args.end(), {"--tpl", "-"});
  const auto r = run_program(args, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("}"));
  return r.out;
}

TEST(Exec, RecordsStatusesInEachPosixShell) {
  const std::vector<std::string> inputs = {"echo hi", "false", "(exit 3)", "printf 'a\\n\\n  b\\n\\n'"};
  const std::string with_status =
      R"([[0,false,[[{"text":"hi"}]]],[1,true,[]],[3,true,[]],[0,false,[[{"text":"a"}],[],[{"text":"  b"}]]]])";
  const std::string without_status =
      R"([[null,false,[[{"text":"hi"}]]],[null,false,[]],[null,false,[]],[null,false,[[{"text":"a"}],[],[{"text":"  b"}]]]])";
  struct Case {
    std::vector<std::string> shell;
    std::string expected;
  };
  // The shell kind is told by the whole --shell value: a path or another name gets no status query.
  for (const Case& c : {Case{{}, with_status}, Case{{"-s", "sh"}, with_status}, Case{{"-s", "bash"}, with_status},
                        Case{{"-s", "dash"}, without_status}, Case{{"-s", "/bin/bash"}, without_status}}) {
    SCOPED_TRACE(::testing::PrintToString(c.shell));
    std::vector<std::string> args = c.shell;
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::string data = exec_data(args);
    EXPECT_EQ(recorded(data), c.expected);
    EXPECT_EQ(python_json(data, "d['has_failures']"), c.expected == with_status ? "true" : "false");
  }
}

TEST(Exec, KeepsTheColorsOfRealPrograms) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "dir");
  testing::write_file_text(dir / "plain.txt", "");
  testing::write_file_text(dir / "run.sh", "");
  ::chmod((dir / "run.sh").c_str(), 0755);
  // ls's and grep's default colours ("01;34", "01;32", "01;31") are bold; tput's reset starts by selecting
  // ASCII as the character set.
  const std::string data =
      exec_data({"ls --color=always", "echo 'a needle here' | grep --color=always needle",
                 "printf '\\033[1;38;5;196mred\\033[0m \\033[48;2;10;20;30mrgb\\033[0m\\n'",
                 "tput setaf 1; echo red; tput sgr0", "tput bold; echo b; tput sgr0; echo plain"},
                {.env = {{"LS_COLORS", std::nullopt}, {"TERM", "xterm-256color"}}, .cwd = dir.path()});
  EXPECT_EQ(
      recorded(data),
      R"([[0,false,[[{"bold":true,"fg":4,"text":"dir"}],[{"text":"plain.txt"}],[{"bold":true,"fg":2,"text":"run.sh"}]]],)"
      R"([0,false,[[{"text":"a "},{"bold":true,"fg":1,"text":"needle"},{"text":" here"}]]],)"
      R"([0,false,[[{"bold":true,"fg":"#f00","text":"red"},{"text":" "},{"bg":"#0a141e","text":"rgb"}]]],)"
      R"([0,false,[[{"fg":1,"text":"red"}]]],)"
      R"([0,false,[[{"bold":true,"text":"b"}],[{"text":"plain"}]]]])");
}

TEST(Exec, KeepsTheColorsOfAGitDiff) {
  ScratchDir dir;
  const auto setup = run_shell(
      "git init -q && echo a > f && git add f && git -c user.name=T -c user.email=t@example.org commit -qm one && "
      "echo b > f",
      {.cwd = dir.path()});
  ASSERT_EQ(setup.status, 0) << setup.err;
  const std::string data = exec_data({"git -c color.ui=always diff"}, {.cwd = dir.path()});
  EXPECT_EQ(recorded(data),
            R"([[0,false,[[{"bold":true,"text":"diff --git a/f b/f"}],[{"bold":true,"text":"index 7898192..6178079 )"
            R"(100644"}],[{"bold":true,"text":"--- a/f"}],[{"bold":true,"text":"+++ b/f"}],[{"fg":6,"text":"@@ -1 )"
            R"(+1 @@"}],[{"fg":1,"text":"-a"}],[{"fg":2,"text":"+b"}]]]])");
}

TEST(Exec, RunsInATerminalOfTheGivenSize) {
  const RunOptions term{.env = {{"TERM", "xterm-256color"}}};
  // A terminal of its own: programs see a 256-colour terminal of that size and colour on their own.
  // The shell is known to be ready without an init time-out: its start-up never lands in an output.
  EXPECT_EQ(
      recorded(exec_data({"--pty=10x40", "tput colors; stty size", "ls --color=auto -d /", "false"}, term)),
      R"([[0,false,[[{"text":"256"}],[{"text":"10 40"}]]],[0,false,[[{"bold":true,"fg":4,"text":"/"}]]],[1,true,[]]])");
  EXPECT_EQ(recorded(exec_data({"--pty", "-s", "sh", "stty size; test -t 0 && echo tty"}, term)),
            R"([[0,false,[[{"text":"19 80"}],[{"text":"tty"}]]]])");
}

TEST(Exec, AppliesInitCommandsHiddenInputsAndTimeOuts) {
  // Init commands run first and their output is dropped.
  EXPECT_EQ(recorded(exec_data({"--init", "X=42", "--init", "echo noise", "echo $X"})),
            R"([[0,false,[[{"text":"42"}]]]])");
  // A slow init command within the init time-out: its output is dropped all the same.
  EXPECT_EQ(recorded(exec_data({"--init", "sleep 0.4; echo init-done", "-I", "1s", "echo after"})),
            R"([[0,false,[[{"text":"after"}]]]])");
  // Output that comes after a pause within the time-out is recorded.
  EXPECT_EQ(recorded(exec_data({"-T", "2s", "sleep 0.5; echo late"})), R"([[0,false,[[{"text":"late"}]]]])");
  const std::string hidden = exec_data({"--no-inputs", "echo one", "echo two"});
  EXPECT_EQ(python_json(hidden, "[[i['input']['text'], i['input']['hidden']] for i in d['interactions']]"),
            R"([["echo one",true],["echo two",true]])");
  // No inputs at all: the shell starts and ends, and the transcript is empty.
  EXPECT_EQ(recorded(exec_data({})), "[]");
}

TEST(Exec, ReportsFailuresWithTheirStatus) {
  ScratchDir dir;
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // The end of standard error (the log entries before it are the capture's).
    std::string err_end;
  };
  const Case cases[] = {
      {"a shell that does not exist",
       {"exec", "-s", "/no/such/shell", "echo hi", "--tpl", "-"},
       "Error: No such file or directory (os error 2)\n"},
      {"output that is not UTF-8",
       {"exec", "printf 'ok\\377\\n'", "--tpl", "-"},
       "Error: invalid utf-8 sequence of 1 bytes from index 2\n"},
      // Found before the shell starts: nothing runs for an output that cannot be kept.
      {"an output file in a missing folder",
       {"exec", "touch ran", "--tpl", "-", "-o", dir / "missing/out.json"},
       "Error: cannot create output file `" + (dir / "missing/out.json") +
           "`\n\nCaused by:\n    No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run_program(c.args, {.cwd = dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.ends_with(c.err_end)) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));

  // A bad rendering option starts no shell.
  const auto r = run_program({"exec", "touch started", "--tpl", "-", "--dim-opacity", "7"}, {.cwd = dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: template options are invalid\n\nCaused by:\n    invalid dimmed text opacity (7.0), should be in "
            "(0, 1)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "started"));
}

TEST(Exec, AShellThatCannotStartIsLoggedByEachStepOnce) {
  // Without a log filter only error entries are written: one by each step that the failure passes.
  for (const char* pty : {"--pty=10x40", ""}) {
    SCOPED_TRACE(pty);
    std::vector<std::string> args = {"exec", "-s", "/no/such/shell", "echo hi", "--tpl", "-"};
    if (*pty) args.push_back(pty);
    const auto r = run_program(args, {.env = {{"NO_COLOR", "1"}}});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> entries;
    const std::regex entry(R"((^|\n)\S+Z (\w+ [\w:]+: failed\n    error: [^\n]*)\n)");
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), entry); it != std::sregex_iterator(); ++it) {
      entries.push_back((*it)[2]);
    }
    const std::string failed = ": failed\n    error: No such file or directory (os error 2)";
    EXPECT_EQ(entries, (std::vector<std::string>{
                           std::string("ERROR ") + (*pty ? "quendle::pty" : "quendle::traits") + failed,
                           "ERROR quendle::shell" + failed, "ERROR quendle::shell::transcript_impl" + failed}))
        << r.err;
    // Nothing else: three entries of four lines each (the last one blank), then the error.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3 * 4 + 1) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n\nError: No such file or directory (os error 2)\n")) << r.err;
  }
}

TEST(Exec, FailsWhenTheReaderGoesAway) {
  // The data is far larger than a pipe holds, so head has gone before most of it is written.
  const auto r = run_shell("\"$Q\" exec --tpl - 'seq 1 100000'; echo \" status $?\" >&2", {.closed_stdout = true});
  EXPECT_EQ(r.err,
            "Error: cannot write Handlebars data to stdout\n\nCaused by:\n    Broken pipe (os error 32)\n status 1\n");
  const auto piped = run_shell("{ \"$Q\" exec --tpl - 'seq 1 100000'; echo \" status $?\" >&2; } | head -c1");
  EXPECT_EQ(piped.out, "{");
  EXPECT_EQ(piped.err,
            "Error: cannot write Handlebars data to stdout\n\nCaused by:\n    Broken pipe (os error 32)\n status 1\n");
}

}  // namespace
}  // namespace quendle::cli
