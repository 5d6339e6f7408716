#pragma once
// What parsing a command line yields: the values of each argument, and the chosen subcommand's matches.

#include <any>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli_args/error.hpp"

namespace cli_args {

enum class ValueSource { Default, Env, CommandLine };

class ArgMatches {
 public:
  // Whether the argument has an entry: given on the command line, from the environment or from its
  // default (flags always have one).
  bool contains(std::string_view id) const;
  std::optional<ValueSource> source(std::string_view id) const;
  // The number of values (0 for an option with an optional value given bare).
  std::size_t value_count(std::string_view id) const;

  // The first value, or null when there is none or it is not a T.
  template <class T>
  const T* get_one(std::string_view id) const {
    const Entry* entry = find(id);
    if (entry == nullptr || entry->values.empty()) return nullptr;
    return std::any_cast<T>(&entry->values.front());
  }
  // All values in command-line order; none when the argument has no entry or a value is not a T.
  template <class T>
  std::optional<std::vector<T>> get_many(std::string_view id) const {
    const Entry* entry = find(id);
    if (entry == nullptr) return std::nullopt;
    std::vector<T> out;
    out.reserve(entry->values.size());
    for (const std::any& value : entry->values) {
      const T* typed = std::any_cast<T>(&value);
      if (typed == nullptr) return std::nullopt;
      out.push_back(*typed);
    }
    return out;
  }

  // The subcommand's name and matches, when one was chosen.
  std::optional<std::string_view> subcommand_name() const;
  const ArgMatches* subcommand_matches() const;

  // A usage error of this command (its usage line under the message).
  Error error(Error::Kind kind, std::string message) const;

  // For the parser.
  struct Entry {
    std::string id;
    ValueSource source = ValueSource::CommandLine;
    std::vector<std::any> values;
  };
  Entry& entry(std::string_view id);
  const Entry* find(std::string_view id) const;
  void set_subcommand(std::string name, ArgMatches matches);
  void set_usage(std::string usage) { usage_ = std::move(usage); }

 private:
  std::vector<Entry> entries_;
  std::string subcommand_name_;
  // Zero or one element: the subcommand's matches.
  std::vector<ArgMatches> subcommand_;
  std::string usage_;
};

}  // namespace cli_args
