#include "cli_args/help.hpp"

#include <algorithm>
#include <vector>

#include <unicode/utf8.hpp>

namespace cli_args {

namespace {

// Help is laid out for this many columns.
constexpr std::size_t WIDTH = 100;
// Where the full help's texts start.
constexpr std::size_t FULL_INDENT = 10;
// Stands for a blank at which `wrap` never breaks a line (inside a bracketed note).
constexpr char KEEP_TOGETHER = '\x1f';

std::size_t columns(std::string_view text) { return unicode::count_code_points(text); }

// `text` from column `column` on, each line broken at blanks so that it ends by column WIDTH where it can,
// continuation lines and the lines of later paragraphs indented to `indent`.
std::string wrap(std::string_view text, std::size_t column, std::size_t indent) {
  std::string out;
  std::size_t at = column;
  bool line_start = true;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t eol = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, eol - pos);
    // A list item ("- ...") continues under its text.
    const std::size_t line_indent = indent + (line.starts_with("- ") ? 2 : 0);
    std::size_t word_pos = 0;
    while (word_pos < line.size()) {
      std::size_t end = line.find(' ', word_pos);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view word = line.substr(word_pos, end - word_pos);
      const std::size_t w = columns(word);
      if (!line_start && at + 1 + w > WIDTH) {
        out += '\n';
        out.append(line_indent, ' ');
        at = line_indent;
        line_start = true;
      }
      if (!line_start) {
        out += ' ';
        ++at;
      }
      for (const char c : word) out += c == KEEP_TOGETHER ? ' ' : c;
      at += w;
      line_start = false;
      word_pos = end + 1;
    }
    if (eol >= text.size()) break;
    // A line break of the text: an empty line stays empty, without the indent.
    out += '\n';
    pos = eol + 1;
    const bool next_empty = pos >= text.size() || text[pos] == '\n';
    if (!next_empty) out.append(indent, ' ');
    at = indent;
    line_start = true;
  }
  return out;
}

std::string value_part(const Arg& arg) {
  switch (arg.arity) {
    case Arity::Flag: return {};
    case Arity::ZeroOrOne: return " [<" + arg.value_name + ">]";
    case Arity::One:
    case Arity::Repeated: return " <" + arg.value_name + ">";
  }
  return {};
}

// The left column of an option: "-s, --shell <SHELL>", "    --pty [<PTY>]".
std::string option_spec(const Arg& arg) {
  std::string spec;
  if (arg.short_name != 0) {
    spec = std::string("-") + arg.short_name;
    if (!arg.long_name.empty()) spec += ", --" + arg.long_name;
  } else {
    spec = "    --" + arg.long_name;
  }
  return spec + value_part(arg);
}

std::string possible_value_names(const std::vector<PossibleValue>& values) {
  std::string out;
  for (const auto& v : values) {
    if (!out.empty()) out += ", ";
    out += v.name;
  }
  return out;
}

bool values_have_help(const Arg& arg) {
  return std::any_of(arg.parser.possible_values.begin(), arg.parser.possible_values.end(),
                     [](const PossibleValue& v) { return !v.help.empty(); });
}

std::vector<std::string> raw_notes(const Arg& arg, bool full) {
  std::vector<std::string> out;
  if (arg.env) {
    out.push_back("[env: " + arg.env->name + (arg.env->value ? "=" + unicode::to_lossy_utf8(*arg.env->value) : "") +
                  "]");
  }
  if (arg.default_text) out.push_back("[default: " + *arg.default_text + "]");
  if (!arg.parser.possible_values.empty() && !(full && values_have_help(arg))) {
    out.push_back("[possible values: " + possible_value_names(arg.parser.possible_values) + "]");
  }
  return out;
}

// The bracketed notes after a help text: environment, default, possible values (unless the full help
// lists them with their help).
std::vector<std::string> notes(const Arg& arg, bool full) {
  std::vector<std::string> out = raw_notes(arg, full);
  // A note breaks only between the items of a list.
  for (std::string& note : out) {
    for (std::size_t i = 0; i < note.size(); ++i) {
      if (note[i] == ' ' && (i == 0 || note[i - 1] != ',')) note[i] = KEEP_TOGETHER;
    }
  }
  return out;
}

struct Entry {
  std::string spec;
  std::string help;       // one line's worth, for the short help
  std::string full_help;  // the full help's text, notes and value list included
};

Entry make_entry(std::string spec, const Arg& arg) {
  Entry e{std::move(spec), arg.help, {}};
  for (const auto& note : notes(arg, false)) e.help += (e.help.empty() ? "" : " ") + note;
  e.full_help = arg.long_help.empty() ? arg.help : arg.long_help;
  const auto full_notes = notes(arg, true);
  if (!full_notes.empty()) {
    e.full_help += e.full_help.empty() ? "" : "\n\n";
    for (std::size_t i = 0; i < full_notes.size(); ++i) e.full_help += (i ? "\n" : "") + full_notes[i];
  }
  if (values_have_help(arg)) {
    e.full_help += "\n\nPossible values:";
    for (const auto& v : arg.parser.possible_values) {
      e.full_help += "\n- " + v.name + (v.help.empty() ? "" : ": " + v.help);
    }
  }
  return e;
}

// Whether the full help says more than the short one.
bool full_differs(const Command& command) {
  if (!command.long_about.empty()) return true;
  return std::any_of(command.args.begin(), command.args.end(),
                     [](const Arg& a) { return !a.long_help.empty() || values_have_help(a); });
}

void append_section(std::string& out, std::string_view title, const std::vector<Entry>& entries, bool full,
                    std::size_t spec_width) {
  if (entries.empty()) return;
  out += "\n";
  out += title;
  out += ":\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (full) {
      out += "  " + e.spec + "\n";
      if (!e.full_help.empty()) {
        out.append(FULL_INDENT, ' ');
        out += wrap(e.full_help, FULL_INDENT, FULL_INDENT) + "\n";
      }
      if (i + 1 < entries.size()) out += "\n";
    } else {
      std::string line = "  " + e.spec;
      if (!e.help.empty()) {
        line.append(spec_width - columns(e.spec) + 2, ' ');
        line += wrap(e.help, spec_width + 4, spec_width + 4);
      }
      out += line + "\n";
    }
  }
}

}  // namespace

std::string display_arg(const Arg& arg) {
  if (arg.is_positional()) {
    std::string name = arg.required ? "<" + arg.value_name + ">" : "[" + arg.value_name + "]";
    if (arg.arity == Arity::Repeated) name += "...";
    return name;
  }
  const std::string name = arg.long_name.empty() ? std::string("-") + arg.short_name : "--" + arg.long_name;
  return name + value_part(arg);
}

std::string usage_line(const Command& command, std::string_view path) {
  std::string out = "Usage: " + std::string(path);
  if (std::any_of(command.args.begin(), command.args.end(), [](const Arg& a) { return !a.is_positional(); })) {
    out += " [OPTIONS]";
  }
  for (const Arg& a : command.args) {
    if (a.is_positional()) out += " " + display_arg(a);
  }
  if (!command.subcommands.empty()) out += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  return out;
}

std::string help_text(const Command& command, std::string_view path, bool full) {
  std::string out;
  const std::string& about = full && !command.long_about.empty() ? command.long_about : command.about;
  if (!about.empty()) out += wrap(about, 0, 0) + "\n\n";
  out += usage_line(command, path) + "\n";

  if (!command.subcommands.empty()) {
    std::vector<Entry> commands;
    for (const Command& sub : command.subcommands) commands.push_back({sub.name, sub.about, sub.about});
    commands.push_back({"help", "Print this message or the help of the given subcommand(s)", {}});
    commands.back().full_help = commands.back().help;
    std::size_t width = 0;
    for (const auto& e : commands) width = std::max(width, columns(e.spec));
    append_section(out, "Commands", commands, false, width);
  }

  std::vector<Entry> positionals;
  std::vector<Entry> options;
  for (const Arg& a : command.args) {
    if (a.is_positional()) {
      positionals.push_back(make_entry(display_arg(a), a));
    } else {
      options.push_back(make_entry(option_spec(a), a));
    }
  }
  const bool differs = full_differs(command);
  Entry help_entry{"-h, --help", differs ? "Print help (see more with '--help')" : "Print help", {}};
  help_entry.full_help = differs ? "Print help (see a summary with '-h')" : "Print help";
  options.push_back(help_entry);
  if (!command.version.empty()) options.push_back({"-V, --version", "Print version", "Print version"});

  // The short help aligns the texts of both sections in one column.
  std::size_t width = 0;
  for (const auto& e : positionals) width = std::max(width, columns(e.spec));
  for (const auto& e : options) width = std::max(width, columns(e.spec));
  append_section(out, "Arguments", positionals, full, width);
  append_section(out, "Options", options, full, width);
  return out;
}

}  // namespace cli_args
