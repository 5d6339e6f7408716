#include "quendle/svg/options/toml_error.hpp"

#include <algorithm>
#include <utility>

#include <debug_text/debug_struct.hpp>
#include <fmt/format.h>
#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

#include "svg/options/toml_location.hpp"

namespace quendle::svg {
namespace {

constexpr auto LENIENT = unicode::Utf8Policy::Lenient;

std::string joined_keys(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& key : keys) {
    if (!out.empty()) out += '.';
    out += key;
  }
  return out;
}

// The marker line under `line`: blanks up to the span's first character (tabs kept, so that the
// marker lines up however the terminal expands them), then one caret per column of the span's
// part on this line, at least one.
std::string marker(std::string_view text, const detail::TextLine& line, const ByteRange& span) {
  std::string out;
  const std::size_t start = std::clamp(span.start, line.start, line.end);
  const auto width = [](char32_t c) { return static_cast<std::size_t>(unicode::display_width(c)); };
  for (const unicode::CodePoint c : unicode::code_points(text.substr(line.start, start - line.start), LENIENT)) {
    if (c.value == U'\t') {
      out += '\t';
    } else {
      out.append(width(c.value), ' ');
    }
  }
  std::size_t carets = 0;
  const std::size_t end = std::max(start, std::min(span.end, line.end));
  for (const unicode::CodePoint c : unicode::code_points(text.substr(start, end - start), LENIENT)) {
    carets += width(c.value);
  }
  out.append(std::max<std::size_t>(carets, 1), '^');
  return out;
}

}  // namespace

TomlError::TomlError(std::string message, std::optional<TomlRegion> region)
    : message_(std::move(message)), region_(region) {
  if (region_ && region_->begin.line == 0) region_.reset();
}

std::vector<std::string> TomlError::key_path() const { return {reversed_keys_.rbegin(), reversed_keys_.rend()}; }

void TomlError::add_outer_key(std::string key) { reversed_keys_.push_back(std::move(key)); }

void TomlError::set_document(std::string text) {
  document_ = std::move(text);
  span_.reset();
  if (region_) span_ = detail::toml_byte_range(*document_, *region_);
}

std::optional<LineColumn> TomlError::location() const {
  if (!span_) return std::nullopt;
  return LineColumn{region_->begin.line, region_->begin.column};
}

std::string TomlError::display() const {
  if (!span_ || !document_) {
    if (reversed_keys_.empty()) return message_;
    return fmt::format("{} for key `{}`", message_, joined_keys(key_path()));
  }
  // The numbers are the reader's own; the quoted line is the one the span starts on, which is the
  // same line except that a position past a line's end stays on that line.
  const auto [line_number, column] = *location();
  const std::string_view text = *document_;
  const auto line = detail::line_at(text, span_->start);
  const std::string number = std::to_string(line.number);
  const std::string gutter(number.size(), ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}\n{}", line_number, column, gutter,
                     number, text.substr(line.start, line.end - line.start), gutter, marker(text, line, *span_),
                     message_);
}

std::string debug_form(const TomlError& error) {
  std::string span = "None";
  if (error.span()) span = fmt::format("Some({}..{})", error.span()->start, error.span()->end);
  return debug_text::DebugStruct("TomlError")
      .field("message", error.message())
      .text_field("span", span)
      .field("keys", error.key_path())
      .finish();
}

error_chain::Error to_error_chain(const TomlError& error) { return error_chain::Error(error.display()); }

}  // namespace quendle::svg
