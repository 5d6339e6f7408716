/*
 * Connects the parsed command line to the subcommand that runs. Words are parsed against the full
 * definition, the matched name selects which type reads the nested matches, and the result is held
 * in a variant. Running visits that variant and reduces the differing results of the subcommands
 * to one exit status or error.
 */
#include "cli.hpp"

#include <cli_args/parser.hpp>
#include <tracing/tracing.hpp>

#include "quendle/version.hpp"

namespace quendle::cli {

namespace {

// The exit status of a command that ran to its end: 0, or 1 after the totals of a `test` that found
// failures.
std::expected<int, error_chain::Error> finished(std::expected<void, error_chain::Error> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return 0;
}
// Overload resolution on the result type of `run()` picks this one for `TestOutcome`. Failed
// snapshots are an ordinary outcome with status 1, whereas an error means the command did not
// finish.
std::expected<int, error_chain::Error> finished(std::expected<TestOutcome, error_chain::Error> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return *result == TestOutcome::Failed ? 1 : 0;
}

}  // namespace

cli_args::Command Command::augment_subcommands(cli_args::Command definition) {
  definition.subcommand(Capture::definition())
      .subcommand(Exec::definition())
      .subcommand(Test::definition())
      .subcommand(Print::definition());
  return definition;
}

std::expected<int, error_chain::Error> Command::run() && {
  // The debug form has to be taken before the next statement moves `value` out.
  TRACING_DEBUG("quendle", "running command", tracing::Field{"self", debug_form(*this)});
  // `std::visit` needs the same return type for every alternative, which `finished` provides. A
  // new subcommand whose `run()` returns another type needs its own overload. The inner move is
  // needed because `run()` is callable only on an rvalue.
  return std::visit([](auto&& sub) { return finished(std::move(sub).run()); }, std::move(value));
}

std::string debug_form(const Command& command) {
  return std::visit([](const auto& sub) { return debug_form(sub); }, command.value);
}

cli_args::Command Cli::command() {
  return Command::augment_subcommands(cli_args::Command{.name = "quendle-cli",
                                                        .version = std::string(quendle::version()),
                                                        .about = "CLI wrapper for quendle",
                                                        .subcommand_required = true,
                                                        .help_when_empty = true});
}

namespace {

// Shared by the four subcommands: reads one from its nested matches and wraps it as the chosen
// alternative, passing a reading error on unchanged.
template <class Sub>
std::expected<Cli, cli_args::Error> read(const cli_args::ArgMatches& matches) {
  auto sub = Sub::from_arg_matches(matches);
  if (!sub) return std::unexpected(std::move(sub.error()));
  return Cli{Command{std::move(*sub)}};
}

}  // namespace

std::expected<Cli, cli_args::Error> Cli::from_arg_matches(const cli_args::ArgMatches& matches) {
  using Kind = cli_args::Error::Kind;
  const auto name = matches.subcommand_name();
  if (!name)
    return std::unexpected(matches.error(Kind::MissingSubcommand, "a subcommand is required but one was not provided"));
  // Dereferenced without a check, relying on nested matches being present whenever a subcommand
  // name is.
  const cli_args::ArgMatches& sub = *matches.subcommand_matches();
  // These names must equal those in the subcommand definitions. One that is defined but not listed
  // here parses and then ends in the "wasn't recognized" error below.
  if (*name == "capture") return read<Capture>(sub);
  if (*name == "exec") return read<Exec>(sub);
  if (*name == "test") return read<Test>(sub);
  if (*name == "print") return read<Print>(sub);
  return std::unexpected(
      matches.error(Kind::InvalidSubcommand, "the subcommand '" + std::string(*name) + "' wasn't recognized"));
}

std::expected<Cli, cli_args::Error> Cli::parse(std::span<const std::string> words) {
  const cli_args::Command definition = command();
  auto matches = cli_args::parse(definition, words);
  if (!matches) return std::unexpected(std::move(matches.error()));
  return from_arg_matches(*matches);
}

}  // namespace quendle::cli
