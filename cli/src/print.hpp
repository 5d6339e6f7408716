#pragma once
// `print`: shows a saved snapshot on the terminal.

#include <expected>
#include <filesystem>
#include <string>

#include <cli_args/command.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>
#include <error_chain/error.hpp>

#include "color_preference.hpp"
#include "quendle/transcript.hpp"

namespace quendle::cli {

struct Print {
  // "-" for standard input.
  std::filesystem::path svg_path;
  ColorPreference color = ColorPreference::Auto;

  static cli_args::Command definition();
  static std::expected<Print, cli_args::Error> from_arg_matches(const cli_args::ArgMatches& matches);

  std::expected<void, error_chain::Error> run() &&;

  friend bool operator==(const Print&, const Print&) = default;
};

// Prints the snapshot at `svg_path` ("-": standard input) to standard output: per interaction a numbered
// input header, the prompt ("$" when there is none) and the input, the exit status when it is not 0, a
// numbered output header and the output with its styles (plain text when the colour choice is never); see
// append_printed_interaction.
// Fails with the I/O error of opening the file or of writing, or with the snapshot's read error, none
// with a context message; nothing is printed before the whole snapshot has been read.
std::expected<void, error_chain::Error> print_file(const std::filesystem::path& svg_path, ColorPreference color);

// Appends what print_file writes for interaction `number` (from 1), with the escape sequences of its headers
// and, when `ansi_output`, of the output's styles. Control characters of the prompt, the input and the output
// other than tab and line feed are shown (unicode::append_visible_controls), never written raw.
void append_printed_interaction(std::string& out, const Interaction& interaction, std::size_t number, bool ansi_output);

// "Print { svg_path: \"-\", color: Auto }"
std::string debug_form(const Print& print);

}  // namespace quendle::cli
