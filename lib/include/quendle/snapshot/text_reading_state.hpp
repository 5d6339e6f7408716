#pragma once
// Reading the text inside one input or output block of a snapshot back into styled text.

#include <array>
#include <cstdint>
#include <memory>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <styled_text/builder.hpp>
#include <styled_text/styled_string.hpp>
#include <styled_text/text_style.hpp>
#include <xml/event.hpp>
#include <xml/range.hpp>

#include "quendle/snapshot/parse_error.hpp"

namespace quendle::test {

// Where reading stands relative to an element that marks a line the template wrapped.
enum class HardBreakState : std::uint8_t {
  InHardBreak,     // inside it: its content is not text of the block
  AfterHardBreak,  // just after it: the next text loses one leading line feed
  Normal,
};

// "InHardBreak", "AfterHardBreak", "Normal"
std::string debug_form(HardBreakState state);

namespace detail {

// What a start tag inside a block means, as far as its raw content (name and attributes) decides it.
struct TagMeaning {
  enum class Kind : std::uint8_t { Nothing, HardBreak, LineNumbers, Style };
  Kind kind = Kind::Nothing;
  styled_text::TextStyle style;
};

// The meanings of the last tags read, by their raw content. A block repeats a few tags many times (one
// per styled run), and a meaning is a pure function of the bytes, so reading each tag's attributes
// once is enough. Only meanings read without error are kept.
class TagMeanings {
 public:
  const TagMeaning* find(std::string_view content) const noexcept;
  void remember(std::string_view content, const TagMeaning& meaning);

 private:
  struct Entry {
    std::string content;
    TagMeaning meaning;
    bool used = false;
  };
  static std::size_t slot(std::string_view content) noexcept;
  std::array<Entry, 64> entries_;
};

}  // namespace detail

// The text of one block read so far: its styled text, how many of its elements are open (the block's
// own included) and the hard-break state. Styles replace each other; they never nest.
struct TextReadingState {
  styled_text::StyledStringBuilder builder;
  // The style that text read next receives; the builder is given it when that text comes.
  styled_text::TextStyle next_style;
  std::int64_t depth = 1;
  HardBreakState hard_break = HardBreakState::Normal;
  // The depth of the line-number column being read, an element whose first class token is
  // "line-numbers" (the HTML template puts one into blocks when lines are numbered): its numbers are
  // not text of the block, or a numbered snapshot would read back inputs and outputs with the numbers.
  std::optional<std::int64_t> line_numbers_depth;
  // Shared by the blocks of one document (the snapshot parser hands its own to each block); made at
  // the first start tag when none was given.
  std::shared_ptr<detail::TagMeanings> tag_meanings;

  // Handles one event met inside the block: nothing while the block goes on, its finished text (less
  // one trailing line feed) when the event closed it. `position` is the event's byte range. After an
  // error the state is not to be used again.
  std::expected<std::optional<styled_text::StyledString>, ParseError> process(const xml::Event& event,
                                                                              const xml::Range& position);

  // The style of a start tag from its `class` tokens and `style` colours.
  static std::expected<styled_text::TextStyle, ParseError> parse_style(const xml::Event& tag);
};

// "TextReadingState { builder: StyledStringBuilder { .. }, .. }"
std::string debug_form(const TextReadingState& state);

}  // namespace quendle::test
