/*
 * Strips escape sequences with a state machine that looks at one byte at a time and copies the
 * text between them in whole runs. The state outlives each call, while the start of the current
 * run is local to it, so text is always handed over before a call returns.
 */
#include "console/stripper.hpp"

namespace console {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;
constexpr unsigned char DEL = 0x7F;

constexpr bool is_intermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_control(unsigned char b) { return b < 0x20; }

}  // namespace

void AnsiStripper::feed(std::string_view input, std::string& out) {
  // Runs of text are appended in one go.
  std::size_t text_start = 0;
  auto flush_text = [&](std::size_t end) {
    if (end > text_start) out.append(input.substr(text_start, end - text_start));
  };
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    switch (state_) {
      case State::Ground:
        if (b == ESC) {
          flush_text(i);
          state_ = State::Escape;
        }
        // Skips the update after the switch, since the run of text goes on.
        continue;
      case State::Escape:
        if (b == '[') {
          state_ = State::Csi;
        } else if (b == ']') {
          state_ = State::Osc;
        } else if (b == 'P' || b == 'X' || b == '^' || b == '_') {
          state_ = State::String;
        } else if (is_intermediate(b)) {
          state_ = State::EscapeIntermediate;
        } else if (b >= 0x30 && b < DEL) {
          state_ = State::Ground;  // a two-byte sequence such as ESC 7 or ESC =
        } else if (!interrupt(b, out)) {
          // The byte ended the sequence but is text itself, so the new run starts at it, not after
          // it.
          text_start = i;
          continue;
        }
        break;
      case State::EscapeIntermediate:
        if (is_intermediate(b)) {
        } else if (b >= 0x30 && b < DEL) {
          state_ = State::Ground;  // such as ESC ( B
        } else if (!interrupt(b, out)) {
          text_start = i;
          continue;
        }
        break;
      case State::Csi:
        if (b >= 0x40 && b < DEL) {
          state_ = State::Ground;  // the final byte
        } else if (b >= 0x20 && b <= 0x3F) {
          // parameter and intermediate bytes
        } else if (!interrupt(b, out)) {
          text_start = i;
          continue;
        }
        break;
      case State::Osc:
        if (b == BEL || b == CAN || b == SUB) {
          state_ = State::Ground;
        } else if (b == ESC) {
          state_ = State::OscEscape;
        }
        break;
      case State::String:
        if (b == CAN || b == SUB) {
          state_ = State::Ground;
        } else if (b == ESC) {
          state_ = State::StringEscape;
        }
        break;
      case State::OscEscape:
      case State::StringEscape:
        if (b == '\\') {
          state_ = State::Ground;  // ST
        } else {
          // The ESC ended the string without ST and starts a sequence of its own.
          state_ = State::Escape;
          // Reads the same byte again as the one after ESC. At index 0 the unsigned value wraps
          // around, and the loop's increment brings it back to 0.
          --i;
        }
        break;
    }
    // Reached only for bytes that belong to a sequence. In `a ESC [ 1 m b`, without the spaces,
    // `m` is byte 4, so text resumes at 5.
    text_start = i + 1;
  }
  // Inside a sequence there is nothing left to copy: the text before it was flushed at its ESC.
  if (state_ == State::Ground) flush_text(input.size());
}

bool AnsiStripper::interrupt(unsigned char b, std::string& out) {
  if (b == ESC) {
    state_ = State::Escape;  // a new sequence in place of this one
  } else if (b == DEL) {
    // ignored inside sequences
  } else if (b == CAN || b == SUB) {
    state_ = State::Ground;
  } else if (is_control(b)) {
    // Goes straight to the output, which keeps the order because earlier text is already there.
    out.push_back(static_cast<char>(b));
  } else {
    state_ = State::Ground;
    return false;
  }
  return true;
}

// A sequence left unfinished at the end is dropped.
std::string strip_ansi(std::string_view text) {
  std::string out;
  AnsiStripper stripper;
  stripper.feed(text, out);
  return out;
}

}  // namespace console
