#pragma once
// What both shell back ends start: the command description and the building operations over it that
// ProcessCommand and PtyCommand share.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendle::traits {

// Environment settings over the current process's environment; names compare byte for byte.
using EnvMap = std::map<std::string, std::string, std::less<>>;

// A program with its arguments, the environment settings it starts with and its working directory.
struct CommandDescription {
  // A bare name is looked up along the command's own PATH (the process's PATH until one is set).
  std::string program;
  std::vector<std::string> args;
  EnvMap env;
  std::optional<std::filesystem::path> current_dir;

  // The program followed by its arguments, as the child sees them.
  std::vector<std::string> argv() const {
    std::vector<std::string> all;
    all.reserve(args.size() + 1);
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
};

// The operations every back end's command `Self` offers over its description: adding arguments, and
// ConfigureCommand (working directory, environment settings; a later setting of a name replaces an
// earlier one).
template <class Self>
class CommandBuilder {
 public:
  Self& arg(std::string value) & {
    description_.args.push_back(std::move(value));
    return static_cast<Self&>(*this);
  }
  Self&& arg(std::string value) && { return std::move(arg(std::move(value))); }

  void current_dir(const std::filesystem::path& dir) { description_.current_dir = dir; }
  void env(std::string_view name, std::string_view value) {
    description_.env.insert_or_assign(std::string(name), std::string(value));
  }

  const CommandDescription& description() const { return description_; }
  const EnvMap& envs() const { return description_.env; }
  const std::optional<std::filesystem::path>& working_dir() const { return description_.current_dir; }

 protected:
  explicit CommandBuilder(std::string program) { description_.program = std::move(program); }

 private:
  CommandDescription description_;
};

}  // namespace quendle::traits
