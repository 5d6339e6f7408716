// The `--out` file: checked before anything runs, written whole or not at all, as a user sees it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program.hpp"

namespace quendle::cli {
namespace {

using ::testing::EndsWith;
using ::testing::Not;
using testing::read_file_text;
using testing::run_program;
using testing::run_shell;
using testing::RunOptions;
using testing::ScratchDir;
using ::testing::StartsWith;
using testing::write_file_text;

// The glyph case needs this font to be installed and to lack both characters that the case feeds
// in.
const std::string FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string IMAGE_START = "<!-- Created with quendle";
// Does not start with IMAGE_START, so one look at a destination tells an untouched file from a
// freshly written image.
const std::string PREVIOUS = "the previous image";

// The names in a folder, hidden ones included.
std::set<std::string> names_in(const std::string& folder) {
  // A set makes the comparison independent of the order in which the folder is read. The iterator
  // does not descend, so files inside a subfolder need a call of their own.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The file's content, or none when there is no such file.
std::optional<std::string> content_of(const std::string& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_file_text(path);
}

// Follows links, so a link reports the mode of the file it leads to. The mask drops the file type
// and keeps the permission bits: 0100640 becomes 0640. A failed stat gives 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(Destination, AFailedRunLeavesItAsItWas) {
  ScratchDir dir;
  write_file_text(dir / "bad.hbs", "AAAA{{unknown_helper 1 2}}");
  // The characters are expected in code point order (U+5B57, then U+6F22), the reverse of the
  // order in which the case feeds them in. The prefix "font embedding error: " is 22 characters
  // long, so substr(22) below yields the inner cause alone.
  const std::string cause_of_glyphs =
      "font embedding error: font misses glyphs for chars used in transcript: \xe5\xad\x97\xe6\xbc\xa2";
  // The two disk cases use a file size limit, which is why they expect error 27 (file too large)
  // and not the error of a device without space.
  const struct {
    const char* name;
    std::vector<std::string> args;
    RunOptions run;
    // The end of standard error; DEST stands for the destination's path.
    std::string err_end;
  } cases[] = {
      {"a template that fails half way",
       {"capture", "x", "--tpl", dir / "bad.hbs"},
       {.input = "hi"},
       "Error: cannot render template to `DEST`\n\nCaused by:\n    Missing helper: \"unknown_helper\"\n"},
      {"a font that misses a glyph",
       {"capture", "x", "--embed-font", FONT},
       {.input = "\xe6\xbc\xa2\xe5\xad\x97\n"},
       "Error: cannot render template to `DEST`\n\nCaused by:\n    0: " + cause_of_glyphs +
           "\n    1: " + cause_of_glyphs.substr(22) + "\n"},
      {"standard input that is not UTF-8",
       {"capture", "x"},
       {.input = "\xff"},
       "Error: Failed to convert terminal output to UTF-8\n\nCaused by:\n    invalid utf-8 sequence of 1 bytes from "
       "index 0\n"},
      {"a full disk under an image",
       {"capture", "x"},
       {.input = "hi", .file_size_limit = 1000},
       "Error: cannot render template to `DEST`\n\nCaused by:\n    Cannot write the output: File too large (os error "
       "27)\n"},
      {"a full disk under the data",
       {"capture", "x", "--tpl", "-"},
       {.input = "hi", .file_size_limit = 100},
       "Error: cannot write Handlebars data to `DEST`\n\nCaused by:\n    File too large (os error 27)\n"},
      {"a shell that cannot start",
       {"exec", "-s", "/no/such/shell", "echo hi"},
       {},
       "Error: No such file or directory (os error 2)\n"},
  };
  // Each failure is tried both ways, because keeping an old file and not creating a new one are
  // separate promises.
  for (const bool existing : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (existing ? ", over an existing file" : ", a new file"));
      const std::string dest = dir / "image.svg";
      // Clears what the previous round left; removing a missing file is no error.
      std::filesystem::remove(dest);
      if (existing) write_file_text(dest, PREVIOUS);
      // Taken after the destination is set up, so the later comparison expects the old file when
      // there is one and nothing new otherwise.
      const std::set<std::string> before = names_in(dir.path());
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-o", dest});
      RunOptions run = c.run;
      run.env.emplace_back("QUENDLE_LOG", "off");
      const auto r = run_program(args, run);
      EXPECT_EQ(r.status, 1);
      std::string err_end = c.err_end;
      // Works on a copy, so the placeholder is still there for the second pass over the cases.
      // Messages that do not name the destination have no DEST and stay as they are.
      if (const auto at = err_end.find("DEST"); at != std::string::npos) err_end.replace(at, 4, dest);
      EXPECT_THAT(r.err, EndsWith(err_end));
      // Comparing optionals keeps a missing file apart from an empty one: a destination created
      // but never filled would fail here.
      EXPECT_EQ(content_of(dest), existing ? std::optional(PREVIOUS) : std::nullopt);
      // No temporary file is left behind.
      EXPECT_EQ(names_in(dir.path()), before);
    }
  }
}

TEST(Destination, ThatCannotBeWrittenFailsBeforeAnyInputRuns) {
  ScratchDir dir;
  write_file_text(dir / "file.txt", "");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_directory(dir / "read-only");
  ::chmod((dir / "read-only").c_str(), 0555);
  write_file_text(dir / "read-only.svg", PREVIOUS);
  ::chmod((dir / "read-only.svg").c_str(), 0444);
  // The relative target is resolved in the link's own folder, so it names the link itself and
  // following it never ends.
  std::filesystem::create_symlink("loop.svg", dir / "loop.svg");
  const bool bits_bind = testing::permission_bits_bind();
  const struct {
    const char* name;
    std::string dest;
    std::string reason;
    bool needs_bits = false;
  } cases[] = {
      {"a missing folder", dir / "missing/x.svg", "No such file or directory (os error 2)"},
      {"a file in place of the folder", dir / "file.txt/x.svg", "Not a directory (os error 20)"},
      {"a directory", dir / "folder", "Is a directory (os error 21)"},
      {"a link that leads to itself", dir / "loop.svg", "Too many levels of symbolic links (os error 40)"},
      {"a read-only folder", dir / "read-only/x.svg", "Permission denied (os error 13)", true},
      {"a read-only file", dir / "read-only.svg", "Permission denied (os error 13)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_bits && !bits_bind) continue;  // root that cannot give up its override
    const std::string expected =
        "Error: cannot create output file `" + c.dest + "`\n\nCaused by:\n    " + c.reason + "\n";
    // The working folder matters: `touch RAN` would create its file right where the check below
    // looks for it. Giving up the override makes the permission bits count even when the tests run
    // as root.
    const RunOptions run{.cwd = dir.path(), .without_permission_override = true};
    auto r = run_program({"exec", "touch RAN", "-o", c.dest}, run);
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, not just its end, so even a log entry ahead of the
    // message would fail the test.
    EXPECT_EQ(r.err, expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "RAN"));
    // capture fails before it reads standard input (which is not UTF-8 here).
    RunOptions with_input = run;
    // Had the input been read first, the error would be the UTF-8 conversion failure from the test
    // above instead of the one about the output file.
    with_input.input = "\xff";
    r = run_program({"capture", "x", "--tpl", "-", "-o", c.dest}, with_input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, expected);
  }
  EXPECT_EQ(read_file_text(dir / "read-only.svg"), PREVIOUS);
  // Also shows that the missing folder was not created on the way to the error.
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"file.txt", "folder", "read-only", "read-only.svg", "loop.svg"}));
  ::chmod((dir / "read-only").c_str(), 0755);
}

TEST(Destination, ReplacesTheFileALinkLeadsToAndKeepsItsPermissions) {
  ScratchDir dir;
  const auto capture_to = [&](const std::string& dest, const RunOptions& options = {}) {
    RunOptions run = options;
    run.input = "hi";
    const auto r = run_program({"capture", "x", "-o", dest}, run);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  // A new file gets the mode every new file gets (0666 less the umask).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  capture_to(dir / "new.svg");
  EXPECT_THAT(read_file_text(dir / "new.svg"), StartsWith(IMAGE_START));
  // With a umask of 022, for example, this is 0644. A temporary file's private mode, if carried
  // over to the result, would show up here.
  EXPECT_EQ(mode_of(dir / "new.svg"), 0666 & ~mask);

  // An existing file keeps its permission bits.
  write_file_text(dir / "private.svg", PREVIOUS);
  ::chmod((dir / "private.svg").c_str(), 0640);
  // 0640 differs from the 0644 that a new file gets under a umask of 022, so a replacement that
  // forgot to copy the bits would be noticed.
  capture_to(dir / "private.svg");
  EXPECT_THAT(read_file_text(dir / "private.svg"), StartsWith(IMAGE_START));
  EXPECT_EQ(mode_of(dir / "private.svg"), 0640u);

  // A link stays a link; the file it leads to is replaced, or made when it is missing.
  std::filesystem::create_directory(dir / "images");
  write_file_text(dir / "images/target.svg", PREVIOUS);
  // Link targets are relative to the folder that holds the link. The second link reaches the image
  // through the first, and the third names a file that does not exist yet.
  std::filesystem::create_symlink("images/target.svg", dir / "link.svg");
  std::filesystem::create_symlink("link.svg", dir / "link-to-link.svg");
  std::filesystem::create_symlink("images/later.svg", dir / "dangling.svg");
  for (const char* link : {"link.svg", "link-to-link.svg", "dangling.svg"}) {
    SCOPED_TRACE(link);
    capture_to(dir / link);
    // is_symlink looks at the link itself. Renaming a finished file over the link's own path would
    // turn it into a regular file and fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / link));
  }
  EXPECT_THAT(read_file_text(dir / "images/target.svg"), StartsWith(IMAGE_START));
  EXPECT_THAT(read_file_text(dir / "images/later.svg"), StartsWith(IMAGE_START));
  // The folder of the target is checked, since a temporary file made beside the real file would be
  // left there and not beside the link.
  EXPECT_EQ(names_in(dir / "images"), (std::set<std::string>{"target.svg", "later.svg"}));

  // A device is written as it is.
  capture_to("/dev/null");

  // A plain return keeps the results so far; a skip would report the whole test as skipped.
  if (!testing::permission_bits_bind()) return;
  // A writable file in a folder that takes no new file is written in place, and only once complete.
  std::filesystem::create_directory(dir / "locked");
  write_file_text(dir / "locked/image.svg", PREVIOUS);
  ::chmod((dir / "locked").c_str(), 0555);
  write_file_text(dir / "bad.hbs", "AAAA{{unknown_helper 1 2}}");
  const RunOptions unprivileged{.without_permission_override = true};
  // The failing run comes first, while the file still holds the old content: opening it with
  // truncation before the image is complete would lose that content.
  const auto r = run_program({"capture", "x", "--tpl", dir / "bad.hbs", "-o", dir / "locked/image.svg"},
                             {.input = "hi", .env = {{"QUENDLE_LOG", "off"}}, .without_permission_override = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file_text(dir / "locked/image.svg"), PREVIOUS);
  capture_to(dir / "locked/image.svg", unprivileged);
  EXPECT_THAT(read_file_text(dir / "locked/image.svg"), StartsWith(IMAGE_START));
  EXPECT_EQ(names_in(dir / "locked"), (std::set<std::string>{"image.svg"}));
  ::chmod((dir / "locked").c_str(), 0755);
}

TEST(Destination, ASignalDuringTheRunLeavesNoTemporaryFile) {
  ScratchDir dir;
  // The sleep in the command below keeps the input running after the signal is sent, so the
  // program is ended before it can finish the image.
  write_file_text(dir / "image.svg", PREVIOUS);
  // The input ends quendle-cli, the shell's parent, while the image is being made.
  const auto r = run_program({"exec", "kill -TERM $PPID; sleep 1", "-o", dir / "image.svg"}, {.cwd = dir.path()});
  // SIGTERM is 15, so the expected status is 143.
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(read_file_text(dir / "image.svg"), PREVIOUS);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"image.svg"}));
}

// Where unnamed temporary files cannot be named (here: the program's descriptors are hidden under /proc), a
// hidden file in the folder takes their place and is removed the same way.
TEST(Destination, WithoutUnnamedFilesAHiddenOneIsUsed) {
  ScratchDir dir;
  write_file_text(dir / "image.svg", PREVIOUS);
  write_file_text(dir / "bad.hbs", "AAAA{{unknown_helper 1 2}}");
  // The inner sh covers its own descriptor folder and then execs the program, which keeps the
  // process id and so finds the folder covered. The arguments sit inside single quotes and must
  // not contain any; the inner sh still handles double quotes and backslashes.
  const auto fds_hidden = [&](const std::string& args) {
    return run_shell("unshare -m sh -c 'mount -t tmpfs none /proc/$$/fd && exec \"$Q\" " + args + "'",
                     {.input = "hi", .env = {{"QUENDLE_LOG", "off"}}});
  };
  // Tries the same mount without the program, so a machine that forbids it skips the test instead
  // of failing it.
  if (run_shell("unshare -m sh -c 'mount -t tmpfs none /proc/$$/fd'").status != 0) {
    GTEST_SKIP() << "no mount namespace to hide descriptors in";
  }
  // The `/` binds tighter than `+`, so each path is complete before it is joined to the text.
  auto r = fds_hidden("capture x --tpl " + dir / "bad.hbs" + " -o " + dir / "image.svg");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file_text(dir / "image.svg"), PREVIOUS);
  r = fds_hidden("capture x -o " + dir / "image.svg");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(read_file_text(dir / "image.svg"), StartsWith(IMAGE_START));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"image.svg", "bad.hbs"}));
  // The hidden file is there while the inputs run (an unnamed one never shows).
  r = fds_hidden("exec -s sh \"ls -a " + dir.path() + "\" --tpl - -o " + dir / "data.json");
  EXPECT_EQ(r.status, 0) << r.err;
  // The listing made by `ls -a` is recorded as the command's output and ends up in the very file
  // being written. A matching name would be `.data.json.a1B2c3.tmp`.
  EXPECT_THAT(read_file_text(dir / "data.json"),
              ::testing::ContainsRegex(R"("text":"\.data\.json\.[A-Za-z0-9]{6}\.tmp")"));
  // The same command with descriptors visible is the counterpart: the listing must now show no
  // temporary name.
  r = run_program({"exec", "-s", "sh", "ls -a " + dir.path(), "--tpl", "-", "-o", dir / "data.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(read_file_text(dir / "data.json"), Not(::testing::HasSubstr(".tmp")));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"image.svg", "bad.hbs", "data.json"}));
  // A signal that ends the program takes the hidden file with it.
  const std::string image = read_file_text(dir / "image.svg");
  // The backslash keeps the inner sh from expanding $PPID, which would name that shell's own
  // parent. The shell that the program starts expands it instead, and there it is the program.
  r = fds_hidden("exec \"kill -TERM \\$PPID; sleep 1\" -o " + dir / "image.svg");
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  // By now the file holds the image from the successful capture, not PREVIOUS, so it is compared
  // with the copy read just before the run.
  EXPECT_EQ(read_file_text(dir / "image.svg"), image);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"image.svg", "bad.hbs", "data.json"}));
}

}  // namespace
}  // namespace quendle::cli
