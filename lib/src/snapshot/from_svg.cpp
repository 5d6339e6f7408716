// Transcript::from_svg: the reading loop over the XML events of a snapshot.
#include <cstdint>

#include <tracing/tracing.hpp>
#include <xml/reader.hpp>

#include "quendle/snapshot/parse_error.hpp"
#include "quendle/snapshot/transcript_parser.hpp"
#include "quendle/transcript.hpp"

namespace quendle {

// Feeds each event to the parser and collects the interactions it completes. The loop may end at
// the root's end tag or at the end of the input; the parser's state then decides whether the
// transcript is complete.
std::expected<Transcript, test::LocatedParseError> Transcript::from_svg(xml::BufferedReader& input) {
  constexpr std::string_view target = "quendle::test::parser";
  TRACING_SPAN(span, tracing::Level::Info, target, "from_svg");
  const auto fail = [&](test::LocatedParseError error) {
    TRACING_ERROR(target, "", tracing::display("error", error.message()));
    return std::unexpected(std::move(error));
  };

  Transcript transcript;
  test::TranscriptParser parser;
  xml::Reader reader(input);
  std::uint64_t open_elements = 0;
  // The end of the last event processed. Ranges therefore join without gaps, and a reader error,
  // which has no event, is placed at this point as an empty range.
  std::uint64_t start = 0;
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
    // An event that completes no interaction leaves the optional empty.
    if (*done) {
      const Interaction& interaction = **done;
      TRACING_DEBUG(target, "parsed interaction", tracing::debug("input", interaction.input),
                    tracing::display("output", interaction.output.text()),
                    tracing::debug("exit_status", interaction.exit_status));
      transcript.add_interaction(std::move(**done));
    }
    start = range.end;
  }

  using S = test::ParserState;
  S& state = parser.state();
  if (state.is<S::EncounteredContainer>()) return transcript;
  // An input still waiting for its output when the reading ends is a complete interaction with
  // empty output; without this step the last command of a snapshot would be lost.
  if (auto* waiting = std::get_if<S::EncounteredUserInput>(&state.value)) {
    transcript.add_interaction(
        Interaction(std::move(waiting->input.input), styled_text::StyledString(), waiting->input.exit_status));
    return transcript;
  }
  // In any other state the input stopped partway through, so the error gets an empty range at the
  // reader's position.
  const std::uint64_t at = reader.position();
  return fail({test::ParseError::unexpected_eof(), xml::Range{at, at}});
}

}  // namespace quendle
