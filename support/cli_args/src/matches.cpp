/*
 * Stores parse results as a list of entries searched linearly by id, plus at most one nested
 * result for the subcommand. Lookups go through find, which does not add anything, whereas entry
 * creates what it does not find.
 */
#include "cli_args/matches.hpp"

namespace cli_args {

bool ArgMatches::contains(std::string_view id) const { return find(id) != nullptr; }

std::optional<ValueSource> ArgMatches::source(std::string_view id) const {
  const Entry* e = find(id);
  if (e == nullptr) return std::nullopt;
  return e->source;
}

std::size_t ArgMatches::value_count(std::string_view id) const {
  const Entry* e = find(id);
  return e == nullptr ? 0 : e->values.size();
}

std::optional<std::string_view> ArgMatches::subcommand_name() const {
  // The vector, not the name, tells whether a subcommand was chosen.
  if (subcommand_.empty()) return std::nullopt;
  return subcommand_name_;
}

const ArgMatches* ArgMatches::subcommand_matches() const {
  return subcommand_.empty() ? nullptr : &subcommand_.front();
}

Error ArgMatches::error(Error::Kind kind, std::string message) const { return Error(kind, std::move(message), usage_); }

ArgMatches::Entry& ArgMatches::entry(std::string_view id) {
  for (Entry& e : entries_) {
    if (e.id == id) return e;
  }
  // Adding an entry may move the others, so references from earlier calls must not be kept across
  // this one.
  entries_.push_back(Entry{std::string(id), ValueSource::CommandLine, {}});
  return entries_.back();
}

const ArgMatches::Entry* ArgMatches::find(std::string_view id) const {
  for (const Entry& e : entries_) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

void ArgMatches::set_subcommand(std::string name, ArgMatches matches) {
  subcommand_name_ = std::move(name);
  // Clearing first keeps at most one element when called again.
  subcommand_.clear();
  subcommand_.push_back(std::move(matches));
}

}  // namespace cli_args
