/*
 * Turns the words of a command line into ArgMatches, or into an Error, which is also how help and
 * version texts are returned. Parsing is done by one Level per command: it walks the words from
 * left to right, stores values in matches_ and records in given_ which arguments were typed. At
 * the end of its own words it runs finish, which checks the relations among the typed arguments
 * and then fills in environment values and defaults. A subcommand name ends the walk: the current
 * level is finished first, then a new Level continues over the same words, and its matches are
 * nested into the outer ones.
 */
#include "cli_args/parser.hpp"

#include <algorithm>

#include <unicode/utf8.hpp>

#include "cli_args/help.hpp"

namespace cli_args {

namespace {

using Kind = Error::Kind;

// A word that is read as an option, never as a value.
bool is_option_like(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// Words may hold bytes that are not UTF-8, so they are converted before they go into a message.
std::string quote(std::string_view bytes) { return "'" + unicode::to_lossy_utf8(bytes) + "'"; }

// Describes `help` for usage and help texts only; the word itself is handled in subcommand. The
// object is static because help_for keeps a pointer to it.
const Command& help_command() {
  static const Command command = [] {
    Command c{.name = "help", .about = "Print this message or the help of the given subcommand(s)"};
    c.arg(Arg{.id = "command", .value_name = "COMMAND", .arity = Arity::Repeated, .parser = os_string_value()});
    return c;
  }();
  return command;
}

// The parse of one command's words.
class Level {
 public:
  // The parameter path is moved from first, so usage_line has to read the member path_. This
  // relies on path_ being declared before usage_, since members are initialized in declaration
  // order.
  Level(const Command& command, std::string path, std::span<const std::string> words)
      : command_(command), path_(std::move(path)), usage_(usage_line(command, path_)), words_(words) {
    matches_.set_usage(usage_);
  }

  // Parses from index start, the first word after this command's name, to the end of the words.
  // The matches are moved out on success, so a Level can run only once.
  std::expected<ArgMatches, Error> run(std::size_t start) {
    if (start == words_.size() && command_.help_when_empty) {
      return std::unexpected(Error(Kind::DisplayHelpOnEmpty, help_text(command_, path_, false)));
    }
    bool only_positional = false;
    std::size_t positional = 0;
    for (std::size_t i = start; i < words_.size(); ++i) {
      const std::string_view word = words_[i];
      // Only the first "--" is dropped. In `-- -x --`, both "-x" and the second "--" become
      // positional values.
      if (!only_positional && word == "--") {
        only_positional = true;
        continue;
      }
      if (!only_positional && word.starts_with("--")) {
        if (auto r = long_option(i); !r) return std::unexpected(std::move(r.error()));
        continue;
      }
      // A lone "-" is not option-like and falls through to the subcommand or positional handling
      // below.
      if (!only_positional && is_option_like(word)) {
        if (auto r = short_options(i); !r) return std::unexpected(std::move(r.error()));
        continue;
      }
      // With subcommands declared, the first bare word must name one, and all the words after it
      // belong to that subcommand. Positionals of such a command can be reached only after "--".
      if (!command_.subcommands.empty() && !only_positional) {
        return subcommand(i);
      }
      if (auto r = positional_value(word, positional); !r) return std::unexpected(std::move(r.error()));
    }
    // Runs before the subcommand check, so a conflict or a missing required argument is reported
    // ahead of a missing subcommand.
    if (auto r = finish(); !r) return std::unexpected(std::move(r.error()));
    if (!command_.subcommands.empty() && command_.subcommand_required) {
      return std::unexpected(error(Kind::MissingSubcommand, "a subcommand is required but one was not provided"));
    }
    return std::move(matches_);
  }

 private:
  // Adds the usage line of this command. Help and version results are built without it.
  Error error(Kind kind, std::string message) const { return Error(kind, std::move(message), usage_); }

  const Arg* find_long(std::string_view name) const {
    for (const Arg& a : command_.args) {
      if (!a.is_positional() && a.long_name == name) return &a;
    }
    return nullptr;
  }
  const Arg* find_short(char name) const {
    for (const Arg& a : command_.args) {
      if (!a.is_positional() && a.short_name == name) return &a;
    }
    return nullptr;
  }

  Error help(bool full) const { return Error(Kind::DisplayHelp, help_text(command_, path_, full)); }
  Error version() const { return Error(Kind::DisplayVersion, command_.name + " " + command_.version + "\n"); }

  // Takes i by reference because occurrence may consume the next word as the value.
  std::expected<void, Error> long_option(std::size_t& i) {
    const std::string_view word = std::string_view(words_[i]).substr(2);
    // Only the first '=' separates: "--set=a=b" gives the name "set" and the value "a=b". "--set="
    // attaches an empty value, which differs from attaching none, because then the next word is
    // not considered.
    const std::size_t eq = word.find('=');
    const std::string_view name = word.substr(0, eq);
    std::optional<std::string_view> attached;
    if (eq != std::string_view::npos) attached = word.substr(eq + 1);
    const Arg* arg = find_long(name);
    // Declared options are searched first, so a command may define its own "help" or "version".
    // The built-in ones answer only when the search fails, and "version" also needs a version
    // text.
    if (arg == nullptr) {
      const bool is_help = name == "help";
      if (is_help || (name == "version" && !command_.version.empty())) {
        if (attached) {
          return std::unexpected(error(Kind::UnexpectedValue, "unexpected value " + quote(*attached) + " for '--" +
                                                                  std::string(name) +
                                                                  "' found; no more were expected"));
        }
        return std::unexpected(is_help ? help(true) : version());
      }
      return std::unexpected(
          error(Kind::UnknownArgument, "unexpected argument " + quote("--" + std::string(name)) + " found"));
    }
    return occurrence(*arg, attached, i);
  }

  // Reads a cluster such as "-abc". Flags are taken one by one until an option that takes a value
  // claims the rest: with flag a and valued option o, "-aofile" sets a and gives "file" to o.
  std::expected<void, Error> short_options(std::size_t& i) {
    const std::string_view word = words_[i];
    for (std::size_t j = 1; j < word.size(); ++j) {
      const char c = word[j];
      const Arg* arg = find_short(c);
      if (arg == nullptr) {
        if (c == 'h') return std::unexpected(help(false));
        if (c == 'V' && !command_.version.empty()) return std::unexpected(version());
        // The length comes from decoding at j, so a character of several bytes is shown whole
        // instead of being cut after its first byte.
        const std::string shown =
            "-" + std::string(word.substr(j, unicode::decode(word, j, unicode::Utf8Policy::Strict).length));
        return std::unexpected(error(Kind::UnknownArgument, "unexpected argument " + quote(shown) + " found"));
      }
      if (!arg->takes_value()) {
        // Without this case the '=' would be looked up as a short option and reported as an
        // unknown argument instead of an unexpected value.
        if (j + 1 < word.size() && word[j + 1] == '=') {
          return occurrence(*arg, word.substr(j + 2), i);  // rejected: a flag takes no value
        }
        if (auto r = occurrence(*arg, std::nullopt, i); !r) return r;
        continue;
      }
      // The rest of the word is the value: "-xvalue", "-x=value" (also empty).
      std::optional<std::string_view> attached;
      std::string_view rest = word.substr(j + 1);
      // "-x" leaves attached unset, so the next word may serve as the value, while "-x=" attaches
      // an empty one and "-x=5" attaches "5".
      if (rest.starts_with('=')) {
        attached = rest.substr(1);
      } else if (!rest.empty()) {
        attached = rest;
      }
      return occurrence(*arg, attached, i);
    }
    return {};
  }

  // One occurrence of an option, with the value attached to it if any; takes the next word as the value
  // when the option needs one and that word is not an option.
  std::expected<void, Error> occurrence(const Arg& arg, std::optional<std::string_view> attached, std::size_t& i) {
    // Arguments are compared by address, since given_ points into command_.args.
    const bool seen = std::any_of(given_.begin(), given_.end(), [&](const Arg* a) { return a == &arg; });
    if (seen && arg.arity != Arity::Repeated) {
      return std::unexpected(
          error(Kind::UsedTwice, "the argument '" + display_arg(arg) + "' cannot be used multiple times"));
    }
    if (!seen) given_.push_back(&arg);
    // The entry is made before a value is known, so a ZeroOrOne option given bare is recorded as
    // coming from the command line, with no value.
    ArgMatches::Entry& entry = matches_.entry(arg.id);
    entry.source = ValueSource::CommandLine;
    if (arg.arity == Arity::Flag) {
      if (attached) {
        return std::unexpected(error(Kind::UnexpectedValue, "unexpected value " + quote(*attached) + " for '" +
                                                                display_arg(arg) + "' found; no more were expected"));
      }
      entry.values.assign(1, std::any(true));
      return {};
    }
    std::optional<std::string_view> value = attached;
    // Advancing i makes the loop in run skip the consumed word. A value that starts with '-' must
    // be attached, as in "--offset=-5", but a lone "-" is accepted as the next word.
    if (!value && i + 1 < words_.size() && !is_option_like(words_[i + 1])) value = words_[++i];
    if (!value) {
      if (arg.arity == Arity::ZeroOrOne) return {};
      return std::unexpected(missing_value(arg));
    }
    return add_value(arg, *value, entry);
  }

  Error missing_value(const Arg& arg) const {
    return error(Kind::MissingValue, "a value is required for '" + display_arg(arg) + "' but none was supplied");
  }

  // Splits raw at the delimiter, if there is one, and parses each piece. Empty pieces are kept:
  // with ',' the text "a,,b" gives "a", "" and "b", and an empty text gives one empty piece. Also
  // used for environment values and defaults, so they obey the same rules as typed values.
  std::expected<void, Error> add_value(const Arg& arg, std::string_view raw, ArgMatches::Entry& entry) {
    std::vector<std::string_view> pieces;
    if (arg.delimiter != 0) {
      std::size_t start = 0;
      for (std::size_t cut; (cut = raw.find(arg.delimiter, start)) != std::string_view::npos; start = cut + 1) {
        pieces.push_back(raw.substr(start, cut - start));
      }
      pieces.push_back(raw.substr(start));
    } else {
      pieces.push_back(raw);
    }
    for (const std::string_view piece : pieces) {
      auto parsed = arg.parser.parse(piece);
      if (!parsed) return std::unexpected(value_error(arg, piece, parsed.error()));
      entry.values.push_back(std::move(*parsed));
    }
    return {};
  }

  // Receives the failing piece, not the whole delimited text. Kind Missing lets a value parser
  // treat an empty text as no value, with the same message as an option that ends the words.
  Error value_error(const Arg& arg, std::string_view value, const ValueError& e) const {
    switch (e.kind) {
      case ValueError::Kind::Missing: return missing_value(arg);
      case ValueError::Kind::InvalidUtf8:
        return error(Kind::InvalidUtf8, "invalid UTF-8 was detected in the value of '" + display_arg(arg) + "'");
      case ValueError::Kind::Invalid: break;
    }
    std::string message = "invalid value " + quote(value) + " for '" + display_arg(arg) + "'";
    if (!e.message.empty()) message += ": " + e.message;
    if (!arg.parser.possible_values.empty()) {
      message += "\n  [possible values: ";
      for (std::size_t k = 0; k < arg.parser.possible_values.size(); ++k) {
        message += (k ? ", " : "") + arg.parser.possible_values[k].name;
      }
      message += "]";
    }
    return error(Kind::InvalidValue, std::move(message));
  }

  // index counts the positionals already filled. A Repeated one does not advance it and so takes
  // all later words: with SRC and a repeated FILE, the words a b c give SRC a, and FILE b and c.
  std::expected<void, Error> positional_value(std::string_view word, std::size_t& index) {
    std::size_t seen = 0;
    for (const Arg& a : command_.args) {
      if (!a.is_positional()) continue;
      if (seen++ < index) continue;
      ArgMatches::Entry& entry = matches_.entry(a.id);
      entry.source = ValueSource::CommandLine;
      if (std::find(given_.begin(), given_.end(), &a) == given_.end()) given_.push_back(&a);
      if (a.arity != Arity::Repeated) ++index;
      return add_value(a, word, entry);
    }
    return std::unexpected(error(Kind::UnknownArgument, "unexpected argument " + quote(word) + " found"));
  }

  std::expected<ArgMatches, Error> subcommand(std::size_t i) {
    const std::string& name = words_[i];
    // Checked before the declared subcommands, so "help" is always the built-in one here.
    if (name == "help") return std::unexpected(help_for(i + 1));
    const Command* sub = command_.find_subcommand(name);
    if (sub == nullptr)
      return std::unexpected(error(Kind::InvalidSubcommand, "unrecognized subcommand " + quote(name)));
    // This level must be complete before the subcommand parses. An argument missing here is
    // therefore reported even if later words ask for the subcommand's help.
    if (auto r = finish(); !r) return std::unexpected(std::move(r.error()));
    // The words are shared and indices stay absolute, so only the start moves. The longer path,
    // such as "prog show", appears in the subcommand's usage and help.
    auto sub_matches = Level(*sub, path_ + " " + sub->name, words_).run(i + 1);
    if (!sub_matches) return sub_matches;
    matches_.set_subcommand(sub->name, std::move(*sub_matches));
    return std::move(matches_);
  }

  // `help NAME...`: the full help of the subcommand that the names lead to.
  Error help_for(std::size_t start) const {
    // With no names after `help`, the loop does not run and this command's own help is shown.
    const Command* target = &command_;
    std::string path = path_;
    for (std::size_t i = start; i < words_.size(); ++i) {
      const Command* sub = target->find_subcommand(words_[i]);
      // `help help` describes the help command itself, but only directly below this command. After
      // another name, "help" must be a declared subcommand.
      if (sub == nullptr && words_[i] == "help" && target == &command_) sub = &help_command();
      if (sub == nullptr) {
        return Error(Kind::InvalidSubcommand, "unrecognized subcommand " + quote(words_[i]),
                     usage_line(help_command(), path_ + " help"));
      }
      target = sub;
      path += " " + sub->name;
    }
    return Error(Kind::DisplayHelp, help_text(*target, path, true));
  }

  // After the words: relations among what the user typed, required arguments, then the values of the
  // environment and the defaults.
  std::expected<void, Error> finish() {
    // Visits each pair of typed arguments once. It is enough that one side lists the other as a
    // conflict. Environment values and defaults are not in given_ and cannot conflict.
    for (std::size_t b = 1; b < given_.size(); ++b) {
      for (std::size_t a = 0; a < b; ++a) {
        const Arg& first = *given_[a];
        const Arg& later = *given_[b];
        const bool conflict =
            std::find(first.conflicts.begin(), first.conflicts.end(), later.id) != first.conflicts.end() ||
            std::find(later.conflicts.begin(), later.conflicts.end(), first.id) != later.conflicts.end();
        if (conflict) {
          return std::unexpected(
              error(Kind::ArgumentConflict,
                    "the argument '" + display_arg(later) + "' cannot be used with '" + display_arg(first) + "'"));
        }
      }
    }
    for (const Arg* arg : given_) {
      for (const std::string& id : arg->needs) {
        const bool present = std::any_of(given_.begin(), given_.end(), [&](const Arg* a) { return a->id == id; });
        // A needed id that no argument of this command has is ignored. A need is met only by a
        // typed argument, not by a default.
        const Arg* needed = command_.find_arg(id);
        if (!present && needed != nullptr) {
          return std::unexpected(error(Kind::MissingRequiredArgument, "the argument '" + display_arg(*arg) +
                                                                          "' requires '" + display_arg(*needed) + "'"));
        }
      }
    }
    // Gathers all missing arguments into one message, in declaration order. An environment value
    // or a default does not satisfy `required`.
    std::string missing;
    for (const Arg& a : command_.args) {
      if (a.required && std::find(given_.begin(), given_.end(), &a) == given_.end()) missing += "\n  " + display_arg(a);
    }
    if (!missing.empty()) {
      return std::unexpected(
          error(Kind::MissingRequiredArgument, "the following required arguments were not provided:" + missing));
    }
    // The environment value, already held in the Arg, wins over the default text.
    for (const Arg& a : command_.args) {
      if (matches_.contains(a.id)) continue;
      std::optional<std::string_view> fallback;
      ValueSource source = ValueSource::Default;
      if (a.env && a.env->value) {
        fallback = *a.env->value;
        source = ValueSource::Env;
      } else if (a.default_text) {
        fallback = *a.default_text;
      }
      if (fallback) {
        ArgMatches::Entry& entry = matches_.entry(a.id);
        entry.source = source;
        if (auto r = add_value(a, *fallback, entry); !r) return r;
      } else if (a.arity == Arity::Flag) {
        // A flag that was not given still gets a value, false, so it holds one bool in either
        // case.
        ArgMatches::Entry& entry = matches_.entry(a.id);
        entry.source = ValueSource::Default;
        entry.values.assign(1, std::any(false));
      }
    }
    return {};
  }

  // Held by reference, and words_ as a view, so both must outlive the Level.
  const Command& command_;
  std::string path_;
  std::string usage_;
  std::span<const std::string> words_;
  ArgMatches matches_;
  // What the user typed, in the order of first occurrence.
  std::vector<const Arg*> given_;
};

}  // namespace

// words must not include the program name, because parsing starts at index 0 and the root path is
// command.name.
std::expected<ArgMatches, Error> parse(const Command& command, std::span<const std::string> words) {
  return Level(command, command.name, words).run(0);
}

}  // namespace cli_args
