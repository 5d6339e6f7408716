#pragma once
// Splits template text into tokens with the reference lexer's states and rules: text, escaped
// mustaches, mustache interiors, long comments and raw blocks.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace handlebars::detail {

enum class Tok : std::uint8_t {
  Content,
  Comment,
  OpenSexpr,
  CloseSexpr,
  OpenRawBlock,
  CloseRawBlock,
  EndRawBlock,
  OpenPartial,
  OpenPartialBlock,
  OpenBlock,
  OpenEndBlock,
  Inverse,
  OpenInverse,
  OpenInverseChain,
  OpenUnescaped,
  Open,
  Equals,
  Id,
  Sep,
  CloseUnescaped,
  Close,
  String,
  Data,
  Boolean,
  Undefined,
  Null,
  Number,
  OpenBlockParams,
  CloseBlockParams,
  Invalid,
  Eof,
};

struct Token {
  Tok type;
  std::size_t pos;        // byte offset of the token's text in the source
  std::string_view text;  // the token's source text
  std::string value;      // Content, Comment, String, Id (bracket escapes resolved), EndRawBlock name
};

struct LexError {
  std::string reason;
  std::size_t pos;
};

std::expected<std::vector<Token>, LexError> tokenize(std::string_view source);

// Byte length of a JavaScript `\s` character at `pos` (0 when there is none).
std::size_t js_space_at(std::string_view text, std::size_t pos);

const char* token_name(Tok type);

}  // namespace handlebars::detail
