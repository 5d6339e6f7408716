// Images made by `capture` and `exec` as a user makes them, each checked with xmllint and shown in
// headless Chromium; the failures of rendering an image.
#include <filesystem>

#include <gtest/gtest.h>

#include "program.hpp"

namespace quendle::cli {
namespace {

using testing::read_file_text;
using testing::run_program;
using testing::run_shell;
using testing::RunOptions;
using testing::ScratchDir;

// Ends with a slash because file names are appended to it directly. The DejaVu fonts have to be
// installed there, or the tests that embed a font fail.
const std::string FONTS = "/usr/share/fonts/truetype/dejavu/";

// One sample covers the kinds of styling an image has to carry: basic colours, an indexed colour
// (`38;5;208`), a 24-bit background (`48;2;0;90;160`) and the text attributes. Each styled piece
// ends with a reset (`0m`), so no style runs into the next piece.
const std::string BUILD_LOG =
    "\x1b[1;32m   Compiling\x1b[0m quendle v0.1.0\n\x1b[1;33mwarning\x1b[0m\x1b[1m: unused variable `x`\x1b[0m\n"
    "  \x1b[2m--> src/main.cpp:3:7\x1b[0m\n\x1b[38;5;208morange\x1b[0m \x1b[48;2;0;90;160m true colour \x1b[0m "
    "\x1b[3mitalic\x1b[0m \x1b[4munderline\x1b[0m \x1b[7minverse\x1b[0m \x1b[9mstrike\x1b[0m\n";

struct Image {
  std::string name;
  // The command line without an output option: make_and_check appends `-o` with the path built
  // from `name`.
  std::vector<std::string> args;
  // The default lets a row leave the run options out when the command needs no input or
  // environment of its own.
  RunOptions run = {};
};

// Makes each image into `dir` (the program must succeed quietly) and checks them all in a browser.
void make_and_check(const ScratchDir& dir, const std::vector<Image>& images) {
  std::vector<std::string> paths;
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    std::vector<std::string> args = image.args;
    // Appending at the end also helps a row whose last word is an option with an optional value,
    // such as `-w`: the word after it is then `-o`, which is not taken for a title.
    args.insert(args.end(), {"-o", dir / image.name});
    const auto r = run_program(args, image.run);
    // These are EXPECT checks, so one failed image does not stop the others from being made. Its
    // path is still handed to the browser check below, which may then report the same image again.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    paths.push_back(dir / image.name);
  }
  // All the images are checked in one call after the loop, so a failure here is outside the loop's
  // trace; the output of the checker is what tells which image is at fault.
  const auto checked = testing::check_images(paths);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

TEST(Images, CapturedOutputShowsInABrowser) {
  ScratchDir dir;
  testing::write_file_text(dir / "config.toml",
                           "width = 640\n[window]\ntitle = \"From a file\"\n[line_numbers]\nscope = \"each_output\"\n");
  // A template with a fixed frame and one text element for each interaction. Its result depends on
  // nothing but the input text, which makes the exact comparison at the end of the test possible.
  testing::write_file_text(dir / "custom.hbs",
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"60\">"
                           "{{#each interactions}}<text x=\"10\" y=\"30\" font-size=\"20\">{{input.text}}</text>"
                           "{{/each}}</svg>\n");
  std::string long_output;
  for (int i = 1; i <= 60; ++i) long_output += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\n";
  const RunOptions build_log{.input = BUILD_LOG};
  make_and_check(dir,
                 {
                     {"capture.svg", {"capture", "cargo build"}, build_log},
                     {"pure.svg", {"capture", "cargo build", "--pure-svg"}, build_log},
                     {"framed.svg", {"capture", "cargo build", "-w", "Build", "-n", "--palette", "xterm"}, build_log},
                     {"hidden.svg", {"capture", "cargo build", "--no-inputs"}, build_log},
                     {"scrolled.svg", {"capture", "seq 60", "--scroll"}, {.input = long_output}},
                     {"wrapped.svg", {"capture", "long", "--hard-wrap", "20"}, {.input = std::string(70, 'w')}},
                     {"config.svg", {"capture", "cargo build", "--config-path", dir / "config.toml"}, build_log},
                     {"font.svg",
                      {"capture", "cargo build", "--embed-font",
                       FONTS + "DejaVuSansMono.ttf:" + FONTS + "DejaVuSansMono-Bold.ttf"},
                      build_log},
                     {"font-pure.svg",
                      {"capture", "cargo build", "--pure-svg", "--embed-font", FONTS + "DejaVuSansMono.ttf"},
                      build_log},
                     {"custom.svg", {"capture", "from a template", "--tpl", dir / "custom.hbs"}},
                 });

  // What the options put into the images.
  EXPECT_NE(read_file_text(dir / "font.svg").find("font/woff2;base64,"), std::string::npos);
  // Searches for the opening of the tag without its closing bracket, so attributes may follow.
  EXPECT_NE(read_file_text(dir / "pure.svg").find("<text"), std::string::npos);
  // The title occurs in config.toml and nowhere on the command line, so finding it proves that the
  // file was read.
  EXPECT_NE(read_file_text(dir / "config.svg").find("From a file"), std::string::npos);
  // A hidden input stays in the image for the snapshot test, marked hidden.
  EXPECT_NE(read_file_text(dir / "hidden.svg").find("input-hidden"), std::string::npos);
  // Compares the whole file: one interaction gives one text element, and the template's own final
  // newline is kept, with nothing added around it.
  EXPECT_EQ(read_file_text(dir / "custom.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"60\"><text x=\"10\" y=\"30\" "
            "font-size=\"20\">from a template</text></svg>\n");
}

TEST(Images, ExecutedCommandsShowInABrowser) {
  ScratchDir dir;
  // `-w` comes after the commands because it accepts an optional title: a command placed right
  // behind it would be read as that title.
  make_and_check(dir,
                 {
                     {"exec.svg", {"exec", "ls --color=always /", "git --version", "false", "-w"}},
                     {"bash.svg", {"exec", "-s", "bash", "echo $BASH_VERSION", "printf '\\e[1;35mmagenta\\e[0m\\n'"}},
                     {"pty.svg",
                      {"exec", "--pty=12x60", "ls --color=auto /", "tput setaf 2; echo green"},
                      {.env = {{"TERM", "xterm-256color"}}}},
                 });
}

TEST(Images, GoToStandardOutputWhole) {
  const auto r = run_program({"capture", "cargo build"}, {.input = BUILD_LOG});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Cutting the message to 100 characters keeps a failure from printing the entire image.
  EXPECT_TRUE(r.out.starts_with("<!-- Created with quendle")) << r.out.substr(0, 100);
  // Finds the last character that is not a line ending, the `>` of the closing tag, and steps back
  // 5 to its `<`. The comparison then covers the six characters of `</svg>` and the line ending,
  // so both a cut tail and extra text after the image fail.
  EXPECT_EQ(r.out.substr(r.out.find_last_not_of("\r\n") - 5), "</svg>\r\n");
}

TEST(Images, ReportRenderingFailures) {
  ScratchDir dir;
  // The unknown helper stands behind literal text and inside the loop, so it is reached during
  // rendering, when `<svg>` has already been produced.
  testing::write_file_text(dir / "helper.hbs", "<svg>{{#each interactions}}{{no_such_helper input}}{{/each}}</svg>");
  testing::write_file_text(dir / "const.hbs", "[{{#each const}}{{@key}}{{/each}}]");
  // The rendering cases switch the log off because rendering errors are also logged to standard
  // error, where the report is compared. `/dev/full` can be opened but refuses every write, so
  // that case reaches the write error and not the one for creating a file.
  testing::expect_failures({
      {"standard output refuses the image",
       {"capture", "x"},
       {.input = "hi", .closed_stdout = true, .env = {{"QUENDLE_LOG", "off"}}},
       "Error: cannot render template to stdout\n\nCaused by:\n    Cannot write the output: Broken pipe (os error "
       "32)\n"},
      {"a full disk",
       {"capture", "x", "-o", "/dev/full"},
       {.input = "hi", .env = {{"QUENDLE_LOG", "off"}}},
       "Error: cannot render template to `/dev/full`\n\nCaused by:\n    Cannot write the output: No space left on "
       "device (os error 28)\n"},
      {"a helper that does not exist",
       {"capture", "x", "--tpl", dir / "helper.hbs"},
       {.input = "hi", .env = {{"QUENDLE_LOG", "off"}}},
       "Error: cannot render template to stdout\n\nCaused by:\n    Missing helper: \"no_such_helper\"\n",
       // What was rendered before the failure stays written.
       "<svg>"},
      {"a missing template file",
       {"capture", "x", "--tpl", dir / "missing.hbs"},
       {.input = "hi"},
       "Error: cannot read Handlebars template from `" + (dir / "missing.hbs") +
           "`\n\nCaused by:\n    No such file or directory (os error 2)\n"},
  });
  // A template from a file sees no layout constants.
  const auto r = run_program({"capture", "x", "--tpl", dir / "const.hbs"}, {.input = "hi"});
  // The template prints the keys of `const` between brackets, so empty brackets mean that it found
  // none.
  EXPECT_EQ(r.out, "[]");
}

TEST(Images, AFontFailureLeavesTheFileAsItWas) {
  ScratchDir dir;
  const std::string font = FONTS + "DejaVuSansMono.ttf";
  // DejaVu Sans Mono has no glyphs for these: embedding fails when the data is built.
  const RunOptions cjk{.input = "\xe6\xbc\xa2\xe5\xad\x97\n", .env = {{"NO_COLOR", "1"}}};
  // The characters are listed by code point and not in input order: U+5B57 comes before U+6F22,
  // although the input has them the other way round. Both output modes below must end with this
  // same text.
  const std::string cause =
      "\n\nCaused by:\n    0: font embedding error: font misses glyphs for chars used in transcript: "
      "\xe5\xad\x97\xe6\xbc\xa2\n    1: font misses glyphs for chars used in transcript: \xe5\xad\x97\xe6\xbc\xa2\n";

  // An image: no file is made; the data's and the rendering's errors are logged.
  auto r = run_program({"capture", "x", "--embed-font", font, "-o", dir / "new.svg"}, cjk);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Error: cannot render template to `" + (dir / "new.svg") + "`" + cause)) << r.err;
  std::size_t svg_errors = 0;
  // Each match moves the search on by one character, or it would find the same place again. The
  // searched text is also the beginning of the subset module's log lines, so the 26-character
  // comparison leaves those out of the count.
  for (std::size_t at = 0; (at = r.err.find("ERROR quendle::svg", at)) != std::string::npos; ++at) {
    if (r.err.compare(at, 26, "ERROR quendle::svg::subset") != 0) ++svg_errors;
  }
  EXPECT_EQ(svg_errors, 2u) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "new.svg"));

  // The data: an existing file is not touched.
  testing::write_file_text(dir / "old.json", "previous");
  // `--tpl -` asks for the data instead of an image, which changes the first line of the report
  // but not its causes.
  r = run_program({"capture", "x", "--embed-font", font, "--tpl", "-", "-o", dir / "old.json"}, cjk);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Error: cannot render data for Handlebars template" + cause)) << r.err;
  EXPECT_EQ(read_file_text(dir / "old.json"), "previous");

  // A file that cannot be made ends both before the font is embedded.
  const RunOptions logged{.input = "hi", .env = {{"QUENDLE_LOG", "quendle::svg=debug"}, {"NO_COLOR", "1"}}};
  for (const char* tpl : {"", "-"}) {
    // The folder `missing` does not exist, so creating the file fails whatever the template is.
    std::vector<std::string> args = {"capture", "x", "--embed-font", font, "-o", dir / "missing/x.svg"};
    if (*tpl) args.insert(args.end(), {"--tpl", tpl});
    r = run_program(args, logged);
    EXPECT_EQ(r.status, 1);
    // The absence of `render_data` means something because `logged` turns on debug logging for the
    // svg code. Together with the checks above this fixes two rules: a bad output path is reported
    // before the costly embedding, and a font failure still leaves no new file behind.
    EXPECT_EQ(r.err.find("render_data"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("Error: cannot create output file `" + (dir / "missing/x.svg") +
                                "`\n\nCaused by:\n    No such file or directory (os error 2)\n"));
  }
}

TEST(Images, ExecFailsWhenTheReaderGoesAway) {
  // `head` leaves after one byte. The numbers alone take about 109 kB, more than the usual 64 KiB
  // pipe buffer on Linux, so the program cannot finish writing unnoticed. The status is echoed to
  // standard error because standard output is the broken pipe, and the pipeline's own status would
  // be that of `head`.
  const auto r = run_shell("{ \"$Q\" exec 'seq 1 20000'; echo \" status $?\" >&2; } | head -c1",
                           {.env = {{"QUENDLE_LOG", "off"}}});
  EXPECT_EQ(r.out, "<");
  EXPECT_EQ(r.err,
            "Error: cannot render template to stdout\n\nCaused by:\n    Cannot write the output: Broken pipe (os error "
            "32)\n status 1\n");
}

}  // namespace
}  // namespace quendle::cli
