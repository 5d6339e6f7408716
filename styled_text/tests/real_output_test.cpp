// The parser on output of real programs, captured when the test runs, compared with an independent converter
// (ansi2html from colorized-logs) wherever this parser's own rules do not set the two apart.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <test_kit/run_command.hpp>

#include "styled_text/hex_color.hpp"
#include "styled_text/rich_writer.hpp"
#include "styled_text/styled_string.hpp"

using namespace styled_text;

namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns its standard output.
std::string run(const std::string& command) {
  const auto result = test_kit::run_command(command);
  // diff exits with 1 when the files differ.
  EXPECT_TRUE(result.exit_code && *result.exit_code <= 1)
      << command << " exited with " << ::testing::PrintToString(result.exit_code);
  return result.output;
}

// A scratch directory with a few files of each kind that ls colours, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string templ = (fs::temp_directory_path() / "styled_text_real_XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
    fs::create_directory(dir_ / "sub");
    std::ofstream{dir_ / "notes.txt"} << "alpha\nbeta\ngamma\n";
    std::ofstream{dir_ / "other.txt"} << "alpha\nBETA\ngamma\ndelta\n";
    std::ofstream{dir_ / "archive.tar"} << "";
    std::ofstream{dir_ / "run.sh"} << "#!/bin/sh\n";
    fs::permissions(dir_ / "run.sh", fs::perms::owner_all);
    fs::create_symlink("notes.txt", dir_ / "link");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Runs `command` inside the directory with a predictable environment.
  std::string run_here(const std::string& command) const {
    return run("cd '" + dir_.string() + "' && env HOME='" + dir_.string() +
               "' LC_ALL=C.UTF-8 GIT_CONFIG_NOSYSTEM=1 sh -c '" + command + "'");
  }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// What a character looks like in the converter's HTML: colours as six hex digits, and the effects it shows.
struct Look {
  std::string fg;
  std::string bg;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  friend bool operator==(const Look&, const Look&) = default;
};

std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << "{fg " << (l.fg.empty() ? "-" : l.fg) << " bg " << (l.bg.empty() ? "-" : l.bg) << (l.bold ? " bold" : "")
            << (l.italic ? " italic" : "") << (l.underline ? " underline" : "") << (l.strike ? " strike" : "") << "}";
}

std::string six_digits(std::string hex) {
  if (hex.size() == 4) hex = std::string{'#', hex[1], hex[1], hex[2], hex[2], hex[3], hex[3]};
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// The converter's view of a style, from our model. Its conventions: the basic colours of the VGA palette;
// bold brightens a basic normal foreground instead of thickening it; inversion swaps the colours, the default
// ones being black on grey, before bold applies.
Look look_of(const TextStyle& style) {
  static constexpr const char* palette[16] = {
      "#000000", "#aa0000", "#00aa00", "#aaaa00", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
      "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
  };
  std::optional<ColorSpec> fg = style.fg;
  std::optional<ColorSpec> bg = style.bg;
  if (style.effects.contains(EffectFlags::INVERT)) {
    const auto old_fg = fg;
    fg = bg ? bg : ColorSpec::ansi(0);
    bg = old_fg ? old_fg : ColorSpec::ansi(7);
  }
  Look look;
  look.bold = style.effects.contains(EffectFlags::BOLD);
  if (look.bold && fg && fg->as_ansi() && *fg->as_ansi() < 8) {
    fg = ColorSpec::ansi(static_cast<std::uint8_t>(*fg->as_ansi() + 8));
    look.bold = false;
  }
  const auto hex = [&](const std::optional<ColorSpec>& c) -> std::string {
    if (!c) return "";
    if (const auto n = c->as_ansi()) return palette[*n];
    return six_digits(format_hex_color(*c->as_rgb()));
  };
  look.fg = hex(fg);
  look.bg = hex(bg);
  look.italic = style.effects.contains(EffectFlags::ITALIC);
  look.underline = style.effects.contains(EffectFlags::UNDERLINE);
  look.strike = style.effects.contains(EffectFlags::STRIKETHROUGH);
  return look;
}

struct Rendering {
  std::string text;
  std::vector<Look> looks;  // per byte
};

Rendering ours(const StyledString& s) {
  Rendering r{s.text(), {}};
  for (const StyledSpan& span : s.spans()) r.looks.insert(r.looks.end(), span.len, look_of(span.style));
  return r;
}

Look parse_css(std::string_view css) {
  Look look;
  while (!css.empty()) {
    const std::size_t semi = css.find(';');
    std::string_view decl = css.substr(0, semi);
    css = semi == std::string_view::npos ? std::string_view{} : css.substr(semi + 1);
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = decl.substr(0, colon);
    std::string_view value = decl.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key == "color") look.fg = six_digits(std::string{value});
    if (key == "background-color") look.bg = six_digits(std::string{value});
    if (key == "font-weight") look.bold = value == "bold";
    if (key == "font-style") look.italic = value == "italic";
    if (key == "text-decoration") {
      look.underline = value.find("underline") != std::string_view::npos;
      look.strike = value.find("line-through") != std::string_view::npos;
    }
  }
  return look;
}

// Reads the converter's `<pre>` with flat `<span style=...>` runs back into text and looks.
Rendering theirs(const std::string& ansi, const fs::path& scratch) {
  const fs::path input = scratch / "ansi2html.in";
  std::ofstream{input, std::ios::binary} << ansi;
  const std::string html = run("ansi2html -n < '" + input.string() + "'");
  Rendering r;
  std::size_t i = html.find('>');  // end of the <pre ...> tag
  const std::size_t end = html.rfind("</pre>");
  if (i == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "unexpected converter output: " << html;
    return r;
  }
  ++i;
  Look current;
  while (i < end) {
    if (html.compare(i, 13, "<span style=\"") == 0) {
      const std::size_t close = html.find("\">", i + 13);
      current = parse_css(std::string_view{html}.substr(i + 13, close - i - 13));
      i = close + 2;
    } else if (html.compare(i, 7, "</span>") == 0) {
      current = Look{};
      i += 7;
    } else if (html[i] == '&') {
      const std::size_t semi = html.find(';', i);
      const std::string entity = html.substr(i, semi - i + 1);
      const char c = entity == "&lt;" ? '<' : entity == "&gt;" ? '>' : entity == "&amp;" ? '&' : '"';
      if (entity != "&lt;" && entity != "&gt;" && entity != "&amp;" && entity != "&quot;") {
        ADD_FAILURE() << "unknown entity " << entity;
      }
      r.text += c;
      r.looks.push_back(current);
      i = semi + 1;
    } else {
      r.text += html[i];
      r.looks.push_back(current);
      ++i;
    }
  }
  return r;
}

// Parses `ansi` and compares it with the converter, byte by byte.
void expect_same_as_converter(const std::string& ansi, const fs::path& scratch) {
  ASSERT_NE(ansi.find('\x1b'), std::string::npos) << "no styling captured";
  const auto parsed = StyledString::from_ansi(ansi);
  ASSERT_TRUE(parsed) << parsed.error().message();
  const Rendering a = ours(*parsed);
  const Rendering b = theirs(ansi, scratch);
  ASSERT_EQ(a.text, b.text);
  ASSERT_EQ(a.looks.size(), b.looks.size());
  for (std::size_t i = 0; i < a.looks.size(); ++i) {
    ASSERT_EQ(a.looks[i], b.looks[i]) << "at byte " << i << " of " << ::testing::PrintToString(a.text) << "\nparsed as "
                                      << to_rich(*parsed);
  }
}

// The style of the first occurrence of `word` in a parsed string.
TextStyle style_at(const StyledString& s, std::string_view word) {
  const std::size_t at = s.text().find(word);
  EXPECT_NE(at, std::string::npos) << word;
  for (const StyledSpan& span : s.spans()) {
    if (span.start <= at && at < span.end()) return span.style;
  }
  return {};
}

// Its default colours use leading-zero parameters ("01;34"), which are numbers like any other.
constexpr const char* DEFAULT_LS = "eval \"$(dircolors -b)\"; ls --color=always";

}  // namespace

class RealOutput : public ::testing::Test {
 protected:
  Scratch scratch;
};

TEST_F(RealOutput, LsWithItsDefaultColors) {
  const std::string out = scratch.run_here(DEFAULT_LS);
  expect_same_as_converter(out, scratch.path());
  const auto parsed = StyledString::from_ansi(out);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(style_at(*parsed, "sub"), (TextStyle{.fg = ColorSpec::ansi(4), .effects = EffectFlags::BOLD}))
      << "\"01\" is bold";
  EXPECT_EQ(style_at(*parsed, "run.sh"), (TextStyle{.fg = ColorSpec::ansi(2), .effects = EffectFlags::BOLD}));
  EXPECT_EQ(style_at(*parsed, "notes.txt"), TextStyle{});
}

TEST_F(RealOutput, LsWithColorsWithoutLeadingZeros) {
  expect_same_as_converter(
      scratch.run_here("LS_COLORS=\"di=1;34:ln=4;36:ex=1;32:*.tar=1;3;31;47:*.txt=38;5;208\" ls -l --color=always"),
      scratch.path());
}

TEST_F(RealOutput, Grep) {
  // The default match colour is "01;31".
  const std::string plain = scratch.run_here("grep --color=always -n a notes.txt other.txt");
  expect_same_as_converter(plain, scratch.path());
  const auto parsed = StyledString::from_ansi(plain);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(style_at(*parsed, "notes.txt"), TextStyle{.fg = ColorSpec::ansi(5)}) << "file names";
  EXPECT_EQ(style_at(*parsed, "lpha"), TextStyle{}) << "after the match";
  EXPECT_EQ(style_at(*parsed, "a"), (TextStyle{.fg = ColorSpec::ansi(1), .effects = EffectFlags::BOLD}))
      << "\"01;31\" is bold";

  expect_same_as_converter(
      scratch.run_here("GREP_COLORS=\"ms=1;4;91:fn=35:ln=32:se=36\" grep --color=always -n a notes.txt other.txt"),
      scratch.path());
}

TEST_F(RealOutput, Diff) {
  expect_same_as_converter(scratch.run_here("diff --color=always -u notes.txt other.txt"), scratch.path());
}

TEST_F(RealOutput, GitDiff) {
  const std::string setup =
      "git -c init.defaultBranch=main init -q . && git -c user.name=t -c user.email=t@example.org add "
      "notes.txt && "
      "git -c user.name=t -c user.email=t@example.org commit -qm one && cp other.txt notes.txt && ";
  expect_same_as_converter(scratch.run_here(setup + "git -c color.ui=always diff"), scratch.path());
  expect_same_as_converter(scratch.run_here("git -c color.ui=always diff --stat"), scratch.path());
}

TEST_F(RealOutput, PrintfSixteenColors) {
  std::string script;
  for (int n : {30, 31, 32, 33, 34, 35, 36, 37, 90, 91, 92, 93, 94, 95, 96, 97}) {
    script += "printf \"\\033[" + std::to_string(n) + "mfg" + std::to_string(n) + "\\033[0m \\033[" +
              std::to_string(n + 10) + "mbg" + std::to_string(n + 10) + "\\033[0m\\n\"; ";
  }
  // Effects the converter shows as such, their resets, and bold and inversion over colours.
  script += "printf \"\\033[1mB\\033[3mI\\033[4mU\\033[9mS\\033[22mb\\033[23mi\\033[24mu\\033[29ms\\n\"; ";
  script += "printf \"\\033[1;31mbr\\033[39mx\\033[7;42mrev\\033[27;49m \\033[1;7;33;44mboth\\033[m.\\n\"; ";
  expect_same_as_converter(scratch.run_here(script), scratch.path());
}

TEST_F(RealOutput, PrintfDimBlinkHidden) {
  // Excluded from the comparison: the converter paints dimmed, blinking and hidden text with colours of its
  // own instead of showing them as effects. Checked against our rules only.
  const auto parsed =
      StyledString::from_ansi(scratch.run_here("printf \"\\033[2md\\033[5mb\\033[6mB\\033[8mh\\033[28;25;22m.\""));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(to_rich(*parsed), R"("[[dim]]d[[dim blink]]bB[[dim blink hidden]]h[[/]].")");
}

TEST_F(RealOutput, Printf256Colors) {
  // Index 3 is left out: the converter gives it the brown of its 256-colour table (#aa5500), but "33" its
  // yellow (#aaaa00), while this parser makes both the same basic colour.
  std::string script;
  for (int n = 0; n < 256; ++n) {
    if (n == 3 || 255 - n == 3) continue;
    script += "printf \"\\033[38;5;" + std::to_string(n) + "m" + std::to_string(n) + "\\033[48;5;" +
              std::to_string(255 - n) + "m.\\033[0m\"; ";
    if (n % 16 == 15) script += "echo; ";
  }
  expect_same_as_converter(scratch.run_here(script), scratch.path());
}

TEST_F(RealOutput, PrintfTrueColor) {
  std::string script;
  for (int i = 0; i < 64; ++i) {
    const int r = (i * 37) % 256, g = (i * 91 + 7) % 256, b = (255 - i * 4) % 256;
    script += "printf \"\\033[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) +
              "mt\\033[48;2;" + std::to_string(b) + ";" + std::to_string(r) + ";" + std::to_string(g) +
              "mu\\033[0m\"; ";
  }
  expect_same_as_converter(scratch.run_here(script), scratch.path());
}

TEST_F(RealOutput, TputUnderXterm256) {
  const char* capabilities[] = {"setaf 1", "setab 4", "op", "setaf 200", "setab 17", "bold",
                                "sitm",    "smul",    "op", "rev",       "setaf 9",  "el"};
  std::string script = "export TERM=xterm-256color; ";
  int i = 0;
  for (const char* cap : capabilities) script += std::string{"tput "} + cap + "; printf w" + std::to_string(i++) + "; ";
  expect_same_as_converter(scratch.run_here(script), scratch.path());

  // sgr0 starts with "ESC ( B" (ASCII as the character set, which the converter shows as text), then resets.
  const std::string sgr0 = scratch.run_here("TERM=xterm-256color tput sgr0");
  EXPECT_EQ(sgr0.substr(0, 3), "\x1b(B");
  const auto reset = StyledString::from_ansi(
      scratch.run_here("export TERM=xterm-256color; tput bold; tput setaf 1; echo red; tput sgr0; echo plain"));
  ASSERT_TRUE(reset) << reset.error().message();
  EXPECT_EQ(to_rich(*reset), R"("[[bold red]]red\n[[/]]plain\n")");
}
