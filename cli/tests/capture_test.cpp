// `capture` run as a user runs it: terminal output on standard input, the image or data on standard
// output, errors on standard error with the exit status.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program.hpp"

namespace quendle::cli {
namespace {

using testing::python_json;
using testing::run_program;
using testing::RunOptions;
using testing::ScratchDir;

// The interaction as Python reads it back, keys sorted.
std::string interaction(const std::string& text, bool hidden, const std::string& output) {
  // Text is spliced in as it stands, so a caller must pass it already escaped for JSON: the
  // two-line command below is given as "first\\nsecond". The status is null since capture only
  // reads output and runs no command.
  return "[{\"exit_status\":null,\"failure\":false,\"input\":{\"hidden\":" + std::string(hidden ? "true" : "false") +
         ",\"prompt\":\"$\",\"text\":\"" + text + "\"},\"output\":" + output + "}]";
}

// Expected spans follow the escape codes: "1;31" gives bold and fg 1. Palette index 208 becomes
// #ff8700, because 208 - 16 = 192 = 5*36 + 2*6 + 0, and the cube levels 5, 2, 0 are 255, 135, 0.
// Line feeds at the end are dropped, while an empty line in the middle stays as a line without
// spans.
TEST(Capture, WritesTheDataOfOneInteraction) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Separates a run with empty input from one with no standard input at all; both must give an
    // empty output list.
    RunOptions run;
    std::string interactions;
  };
  const Case cases[] = {
      {"styles, a tab and the trailing line feeds",
       {"capture", "make"},
       {.input = "\x1b[1;31mError\x1b[0m: bad\tthing\n\n\n"},
       interaction("make", false, R"([{"spans":[{"bold":true,"fg":1,"text":"Error"},{"text":": bad\tthing"}]}])")},
      {"line breaks inside stay",
       {"capture", "x"},
       {.input = "a\n\nb\n"},
       interaction("x", false, R"([{"spans":[{"text":"a"}]},{"spans":[]},{"spans":[{"text":"b"}]}])")},
      {"256 colours and true colours",
       {"capture", "x"},
       {.input = "\x1b[38;5;208mo\x1b[48;2;1;2;3mx\x1b[0m"},
       interaction("x", false,
                   R"([{"spans":[{"fg":"#ff8700","text":"o"},{"bg":"#010203","fg":"#ff8700","text":"x"}]}])")},
      {"empty input", {"capture", "true"}, {}, interaction("true", false, "[]")},
      {"no standard input at all", {"capture", "true"}, {.no_stdin = true}, interaction("true", false, "[]")},
      {"hidden input keeps its lines",
       {"capture", "first\nsecond", "--no-inputs"},
       {.input = "out"},
       interaction("first\\nsecond", true, R"([{"spans":[{"text":"out"}]}])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // Makes the program write its data as JSON, which can be compared piece by piece.
    args.insert(args.end(), {"--tpl", "-"});
    const auto r = run_program(args, c.run);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Python reads the data and writes it back, so the order of keys in the program's own output
    // doesn't matter.
    EXPECT_EQ(python_json(r.out, "d['interactions']"), c.interactions);
    // Compact: one line, no newline after the closing brace, no layout constants.
    EXPECT_TRUE(r.out.ends_with("}"));
    // A line break in the command is escaped inside a JSON string, so a raw newline here could
    // only come from the layout of the JSON.
    EXPECT_EQ(r.out.find('\n'), std::string::npos);
    EXPECT_EQ(python_json(r.out, "'const' in d"), "false");
  }
}

// What tput writes under a terminal type of today: its reset begins by selecting ASCII as the character set.
TEST(Capture, ReadsWhatTputWrites) {
  const auto r = testing::run_shell(
      "TERM=xterm-256color; export TERM; { tput setaf 1; echo red; tput sgr0; echo plain; } | \"$Q\" capture x --tpl "
      "-");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(python_json(r.out, "d['interactions'][0]['output']"),
            R"([{"spans":[{"fg":1,"text":"red"}]},{"spans":[{"text":"plain"}]}])");
}

TEST(Capture, ReportsFailuresOnStandardError) {
  // Each row gives a name, the arguments, the run options and the expected error text. In "ok\xff"
  // the bad byte follows two good ones, hence index 2. A single cause is printed without a number,
  // while the scroll case has two and numbers them from 0.
  testing::expect_failures({
      {"not UTF-8",
       {"capture", "x", "--tpl", "-"},
       {.input = "ok\xff"},
       "Error: Failed to convert terminal output to UTF-8\n\nCaused by:\n    invalid utf-8 sequence of 1 bytes from "
       "index 2\n"},
      {"a colour index beyond 255",
       {"capture", "x", "--tpl", "-"},
       {.input = "\x1b[38;5;300mx"},
       "Error: failed parsing ANSI styling in output\n\nCaused by:\n    Failed parsing color index: number too large "
       "to fit in target type\n"},
      // The options fail before standard input is read: its bad bytes are never looked at.
      {"a third font",
       {"capture", "x", "--tpl", "-", "--embed-font", "a.ttf:b.ttf:c.ttf"},
       {.input = "\xff"},
       "Error: Only 2 fonts can be embedded at the moment (regular + bold or italic)\n"},
      {"invalid options",
       {"capture", "x", "--tpl", "-", "--scroll=10"},
       {},
       "Error: template options are invalid\n\nCaused by:\n    0: invalid scroll options\n    1: "
       "min_scrollbar_height=14 must be lesser than max_height=10\n"},
      {"standard output refuses the text",
       {"capture", "x", "--tpl", "-"},
       {.input = "hi", .closed_stdout = true},
       "Error: cannot write Handlebars data to stdout\n\nCaused by:\n    Broken pipe (os error 32)\n"},
  });
}

TEST(Capture, ShowsWhereAConfigurationFileIsWrong) {
  ScratchDir dir;
  testing::write_file_text(dir / "config.toml", "width = 640\n\n[palette.colors]\nblack = \"#000\"\n");
  // The input is not valid UTF-8, so getting the configuration error instead shows that the file
  // is read before standard input is converted.
  const auto r = run_program({"capture", "x", "--tpl", "-", "--config-path", dir / "config.toml"}, {.input = "\xff"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: failed deserializing TOML config from `" + (dir / "config.toml") +
                       "`\n\nCaused by:\n    TOML parse error at line 3, column 1\n      |\n    3 | "
                       "[palette.colors]\n      | ^^^^^^^^^^^^^^^^\n    missing field `red`\n");
}

TEST(Capture, EmbedsDejaVuSansMono) {
  // The test needs the DejaVu fonts installed in this folder.
  const std::string fonts = "/usr/share/fonts/truetype/dejavu/";
  // A colon separates the two font files, and the input has both bold and plain text, so both
  // faces have something to show.
  const auto r = run_program(
      {"capture", "x", "--tpl", "-", "--embed-font", fonts + "DejaVuSansMono.ttf:" + fonts + "DejaVuSansMono-Bold.ttf"},
      {.input = "\x1b[1mbold\x1b[0m plain"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Embedding leaves font_family at its list of fallbacks; the embedded family is reported in a
  // field of its own. The regular face comes before the bold one.
  EXPECT_EQ(python_json(r.out,
                        "[d['font_family'], d['embedded_font']['family_name'], "
                        "[[f['mime_type'], f['is_bold']] for f in d['embedded_font']['faces']]]"),
            R"(["SFMono-Regular, Consolas, Liberation Mono, Menlo, monospace","DejaVu Sans Mono",)"
            R"([["font/woff2",false],["font/woff2",true]]])");
  // Each face is WOFF2 data in standard Base64.
  EXPECT_EQ(python_json(r.out,
                        "[__import__('base64').b64decode(f['base64_data'], validate=True)[:4].decode() for f in "
                        "d['embedded_font']['faces']]"),
            R"(["wOF2","wOF2"])");
}

// A tab is never drawn as a glyph (neither font maps it): the embedded faces leave it out and hold the
// space it is drawn as instead, and the control pictures the image draws for control characters.
TEST(Capture, EmbedsFontsForOutputWithTabs) {
  const std::string fonts = "/usr/share/fonts/truetype/";
  for (const std::string font : {"dejavu/DejaVuSansMono.ttf", "liberation2/LiberationMono-Regular.ttf"}) {
    SCOPED_TRACE(font);
    const auto r = run_program({"capture", "make", "--tpl", "-", "--embed-font", fonts + font},
                               {.input = "all:\tbuild\n\tcc -o x x.c\n"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The characters each face maps, by fontTools.
    const std::string script =
        "import base64, io, json, sys\n"
        "from fontTools.ttLib import TTFont\n"
        "d = json.load(sys.stdin)\n"
        "for f in d['embedded_font']['faces']:\n"
        "    cmap = TTFont(io.BytesIO(base64.b64decode(f['base64_data']))).getBestCmap()\n"
        "    print(''.join(sorted(chr(c) for c in cmap)))\n";
    const auto mapped = testing::run({"/usr/bin/python3", "-c", script}, {.input = r.out});
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    // The output's, the input's and the prompt's characters, and the wrap mark.
    EXPECT_EQ(mapped.out, " $-.:abcdeiklmoux\u00bb\n");
  }
  // The characters a face misses are named in a visible form: BEL is drawn as its picture, which the
  // face misses, and DEL as itself.
  const auto missing = run_program({"capture", "x", "--tpl", "-", "--embed-font", fonts + "dejavu/DejaVuSansMono.ttf"},
                                   {.input = "bell\x07 del\x7f"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.ends_with("\n    1: font misses glyphs for chars used in transcript: \\u{7f}\u2407\n"))
      << missing.err;
}

TEST(Capture, FindsTheFontModuleBesideTheProgramsOwnFile) {
  // The font engine is a module in the folder of the program's file: a link to the program elsewhere
  // still finds it, a copy without it fails to embed with the loader's reason and works otherwise.
  namespace fs = std::filesystem;
  ScratchDir dir;
  // The link's own folder holds no module, so the run through it only works if the link is
  // followed to the real program.
  fs::create_symlink(testing::PROGRAM, dir / "linked");
  fs::copy_file(testing::PROGRAM, dir / "alone");
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const RunOptions input = {.input = "\x1b[1mbold\x1b[0m plain"};
  // This run gives the reference output. The test stops if it fails, since comparing the linked
  // run with a failed one would prove nothing.
  const auto embedded = run_program({"capture", "x", "--embed-font", font}, input);
  ASSERT_EQ(embedded.status, 0) << embedded.err;

  // Unlike run_program, run takes the path of the program as its first word, which lets the test
  // start the link and the copy.
  const auto linked = testing::run({dir / "linked", "capture", "x", "--embed-font", font}, input);
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out, embedded.out);

  const auto alone = testing::run({dir / "alone", "capture", "x", "--embed-font", font}, input);
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "");
  const std::string module = dir / "libfont_engine.so";
  // Only the end of the text is compared, so whatever is written ahead of the error doesn't
  // matter. The last cause must name the module path in the copy's own folder.
  EXPECT_THAT(alone.err, ::testing::EndsWith("Error: invalid font at " + font +
                                             "\n\nCaused by:\n    0: error parsing font: font support is not available"
                                             "\n    1: font support is not available\n    2: " +
                                             module + ": cannot open shared object file: No such file or directory\n"));
  // The same copy without --embed-font must behave just like the program in its usual place.
  const auto plain = testing::run({dir / "alone", "capture", "x"}, input);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, run_program({"capture", "x"}, input).out);
}

TEST(Capture, WritesTheNamedFile) {
  ScratchDir dir;
  // "-" is a file name like any other; an existing file is replaced.
  testing::write_file_text(dir / "-", std::string(50000, 'x'));
  // The working folder is the scratch folder, so the relative name "-" lands on the file prepared
  // above. That file holds 50000 bytes, more than the new data, so a write that didn't truncate it
  // would leave a tail and the JSON would no longer parse.
  auto r = run_program({"capture", "x", "--tpl", "-", "--out", "-"}, {.input = "hi", .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(python_json(testing::read_file_text(dir / "-"), "d['interactions'][0]['output']"),
            R"([{"spans":[{"text":"hi"}]}])");

  // A missing parent folder is not created; the run fails with the system's reason.
  r = run_program({"capture", "x", "--tpl", "-", "-o", dir / "missing/out.json"}, {.input = "hi"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: cannot create output file `" + (dir / "missing/out.json") +
                       "`\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

TEST(Capture, LogsWhatItDoesWhenAsked) {
  // NO_COLOR keeps escape codes out of the log, so the plain texts below can be found in it.
  const auto r = run_program({"capture", "ls", "--tpl", "-"},
                             {.input = "a.txt", .env = {{"QUENDLE_LOG", "quendle=debug"}, {"NO_COLOR", "1"}}});
  EXPECT_EQ(r.status, 0);
  // Each text is looked for on its own, so their order is not checked. The logged length of 5 is
  // that of "a.txt".
  for (const std::string_view text :
       {"DEBUG quendle: running command\n    self: Capture { command: \"ls\", template: TemplateArgs { ",
        "INFO quendle: capturing stdin\n", "INFO quendle: captured stdin\n    output.len: 5\n",
        "INFO quendle: rendering transcript\n", "DEBUG quendle::template: created template options\n",
        "  in quendle::capture\n"}) {
    EXPECT_NE(r.err.find(text), std::string::npos) << text << "\nin\n" << r.err;
  }
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST(Capture, LogColorsFollowNoColor) {
  struct Case {
    std::optional<std::string> no_color;
    bool colors;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"1", false}, Case{"\xff", true}}) {
    SCOPED_TRACE(c.no_color.value_or("(unset)"));
    const auto r = run_program({"capture", "x", "--tpl", "-"},
                               {.input = "hi", .env = {{"QUENDLE_LOG", "info"}, {"NO_COLOR", c.no_color}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("captured stdin"), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b') != std::string::npos, c.colors);
  }
}

TEST(Capture, SkipsABadLogDirectiveWithANotice) {
  const auto r = run_program({"capture", "x", "--tpl", "-"},
                             {.input = "hi", .env = {{"QUENDLE_LOG", "quendle=loud,info"}, {"NO_COLOR", "1"}}});
  EXPECT_EQ(r.status, 0);
  // The unknown level "loud" costs only its own directive: "info" still applies and the capture is
  // logged. If the notice is missing, find returns npos, the largest value, and the comparison
  // fails.
  EXPECT_TRUE(r.err.find("quendle=loud") < r.err.find("INFO quendle: captured stdin")) << r.err;
}

}  // namespace
}  // namespace quendle::cli
