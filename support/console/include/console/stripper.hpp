#pragma once
// Removes ANSI escape sequences from a byte stream that arrives in pieces.

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// A byte state machine that drops escape sequences and keeps everything else: CSI sequences (ESC [ ...
// final byte), OSC strings (ESC ] ... up to BEL or ST), DCS, SOS, PM and APC strings (up to ST, which is
// ESC \), and the other ESC sequences (ESC, intermediate bytes, final byte). A sequence may be split
// across any number of `feed` calls; the state carries over. Bytes of 0x80 and above are text (a raw
// 0x9B is a UTF-8 continuation byte, not a CSI), so UTF-8 passes untouched. CAN and SUB cancel a
// sequence; other control characters inside a CSI or ESC sequence are kept, as a terminal would act on
// them.
class AnsiStripper {
 public:
  // Appends the text of `input` without its escape sequences to `out`.
  void feed(std::string_view input, std::string& out);

  // True between sequences: all that was fed so far is complete.
  bool at_ground() const noexcept { return state_ == State::Ground; }

 private:
  enum class State : std::uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    Csi,
    Osc,
    OscEscape,
    String,
    StringEscape,
  };

  // A byte that does not belong to the ESC or CSI sequence being read: ESC starts a new one, DEL is
  // ignored, CAN and SUB cancel, other control characters are kept; false for anything else, which ends
  // the sequence and is text.
  bool interrupt(unsigned char b, std::string& out);

  State state_ = State::Ground;
};

// `text` without its escape sequences (one whole piece).
std::string strip_ansi(std::string_view text);

}  // namespace console
