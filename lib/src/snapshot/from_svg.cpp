// Transcript::from_svg: the reading loop over the XML events of a snapshot.
#include <cstdint>
#include <new>
#include <string_view>

#include <tracing/tracing.hpp>
#include <xml/reader.hpp>

#include "quendle/snapshot/parse_error.hpp"
#include "quendle/snapshot/transcript_parser.hpp"
#include "quendle/transcript.hpp"

namespace quendle {

namespace {

constexpr std::string_view TARGET = "quendle::test::parser";

std::unexpected<test::LocatedParseError> fail(test::LocatedParseError error) {
  TRACING_ERROR(TARGET, "", tracing::display("error", error.message()));
  return std::unexpected(std::move(error));
}

// The reading loop; `start` follows where the event being read begins.
std::expected<Transcript, test::LocatedParseError> read(xml::BufferedReader& input, std::uint64_t& start) {
  Transcript transcript;
  test::TranscriptParser parser;
  xml::Reader reader(input);
  std::uint64_t open_elements = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return fail({test::ParseError::xml(std::move(event.error())), xml::Range{start, start}});
    const xml::Range range{start, event->range().end};
    if (event->kind() == xml::EventKind::Eof) break;
    if (event->kind() == xml::EventKind::Start) ++open_elements;
    // The root's end tag ends the reading; what follows it is never read.
    if (event->kind() == xml::EventKind::End && --open_elements == 0) break;

    auto done = parser.process(*event, range);
    if (!done) return fail({std::move(done.error()), range});
    if (*done) {
      const Interaction& interaction = **done;
      TRACING_DEBUG(TARGET, "parsed interaction", tracing::debug("input", interaction.input),
                    tracing::display("output", interaction.output.text()),
                    tracing::debug("exit_status", interaction.exit_status));
      transcript.add_interaction(std::move(**done));
    }
    start = range.end;
  }

  using S = test::ParserState;
  S& state = parser.state();
  if (state.is<S::EncounteredContainer>()) return transcript;
  if (auto* waiting = std::get_if<S::EncounteredUserInput>(&state.value)) {
    transcript.add_interaction(
        Interaction(std::move(waiting->input.input), styled_text::StyledString(), waiting->input.exit_status));
    return transcript;
  }
  const std::uint64_t at = reader.position();
  return fail({test::ParseError::unexpected_eof(), xml::Range{at, at}});
}

}  // namespace

std::expected<Transcript, test::LocatedParseError> Transcript::from_svg(xml::BufferedReader& input) {
  TRACING_SPAN(span, tracing::Level::Info, TARGET, "from_svg");
  std::uint64_t start = 0;
  try {
    return read(input, start);
  } catch (const std::bad_alloc&) {
    // What was read so far is gone with the stack; an allocation that failed reads as the XML reader's.
    return fail({test::ParseError::xml(xml::Error::out_of_memory(start)), xml::Range{start, start}});
  }
}

}  // namespace quendle
