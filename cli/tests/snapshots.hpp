#pragma once
// Snapshots written by hand in the form of the default image.

#include <optional>
#include <string>
#include <vector>

#include "program.hpp"

namespace quendle::cli::testing {

// One recorded interaction: the input block's prompt, text and exit status, and the output block's
// markup.
struct Block {
  std::string input;
  std::string output;
  std::optional<std::string> prompt = "$";
  std::optional<int> exit_status = std::nullopt;
  bool hidden = false;
};

inline std::string snapshot(const std::vector<Block>& blocks) {
  std::string body;
  for (const Block& b : blocks) {
    body += "<div class=\"input";
    if (b.hidden) body += " input-hidden";
    body += "\"";
    if (b.exit_status) body += " data-exit-status=\"" + std::to_string(*b.exit_status) + "\"";
    body += "><pre>";
    if (b.prompt) body += "<span class=\"prompt\">" + *b.prompt + "</span>";
    body += " " + b.input + "</pre></div><div class=\"output\"><pre>" + b.output + "</pre></div>";
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><foreignObject>"
         "<div xmlns=\"http://www.w3.org/1999/xhtml\" class=\"container\">" +
         body + "</div></foreignObject></svg>";
}

// Writes `content` to the file `name` in `dir` and returns its path.
inline std::string write_in(const ScratchDir& dir, const std::string& name, const std::string& content) {
  write_file_text(dir / name, content);
  return dir / name;
}

}  // namespace quendle::cli::testing
