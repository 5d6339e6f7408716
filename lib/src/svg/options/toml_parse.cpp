/*
 * Runs the toml++ parser and turns its syntax errors, and running out of memory, into returned
 * errors.
 */
#include "svg/options/toml_parse.hpp"

#include <new>
#include <string>

namespace quendle::svg::detail {

std::expected<toml::table, TomlError> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& source = error.source();
    TomlError located(std::string(error.description()),
                      TomlRegion{{source.begin.line, source.begin.column}, {source.end.line, source.end.column}});
    // The byte range is computed from the text, so the position is resolved only once the text is
    // attached.
    located.set_document(std::string(text));
    return std::unexpected(std::move(located));
  } catch (const std::bad_alloc&) {
    return std::unexpected(TomlError("out of memory"));
  }
}

}  // namespace quendle::svg::detail
