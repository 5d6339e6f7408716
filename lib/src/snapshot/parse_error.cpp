/*
 * Renders parse errors in three forms: a message for readers, a debug form naming the error's
 * kind, and an error chain. Each form of a plain error picks up the XML or integer error it
 * carries, if there is one. The located forms build on those of the inner error and add the range
 * where it occurred.
 */
#include "quendle/snapshot/parse_error.hpp"

#include <optional>

#include <debug_text/debug_struct.hpp>
#include <debug_text/debug_string.hpp>

namespace quendle::test {

// Each case dereferences only the detail belonging to its own kind, so a kind must be stored
// together with its detail.
std::string ParseError::message() const {
  switch (kind_) {
    case Kind::UnexpectedRoot: return fmt::format("unexpected root XML tag: <{}>; expected <svg>", *root_name());
    case Kind::InvalidContainer: return "invalid transcript container";
    case Kind::InvalidExitStatus: return "invalid exit status: " + int_error()->message();
    case Kind::UnexpectedEof: return "unexpected EOF";
    case Kind::InvalidHardBreak: return "invalid hard line break";
    case Kind::Xml: return "error parsing XML: " + xml_error()->message();
    case Kind::UnexpectedEscapeChar: return "Text contains 0x1b escape char";
  }
  // Reached only if kind_ holds a value that is no enumerator.
  return {};
}

std::string debug_form(const ParseError& error) {
  switch (error.kind()) {
    case ParseError::Kind::UnexpectedRoot: return "UnexpectedRoot(" + debug_text::quoted(*error.root_name()) + ")";
    case ParseError::Kind::InvalidContainer: return "InvalidContainer";
    case ParseError::Kind::InvalidExitStatus: return "InvalidExitStatus(" + debug_form(*error.int_error()) + ")";
    case ParseError::Kind::UnexpectedEof: return "UnexpectedEof";
    case ParseError::Kind::InvalidHardBreak: return "InvalidHardBreak";
    case ParseError::Kind::Xml: return "Xml(" + xml::debug_form(*error.xml_error()) + ")";
    case ParseError::Kind::UnexpectedEscapeChar: return "UnexpectedEscapeChar";
  }
  return {};
}

namespace {

// The message of the error the inner error carries, if any.
std::optional<std::string> cause_message(const ParseError& error) {
  // For a kind that carries neither error both pointers are null and the chain gets no cause.
  if (const auto* e = error.xml_error()) return e->message();
  if (const auto* e = error.int_error()) return e->message();
  return std::nullopt;
}

// The cause's text appears twice in a chain: inside the message and as a link of its own, as in
// "invalid exit status: X" caused by "X".
error_chain::Error with_cause(std::string message, const ParseError& inner) {
  if (auto cause = cause_message(inner)) return error_chain::Error(std::move(message), error_chain::Error(*cause));
  return error_chain::Error(std::move(message));
}

}  // namespace

error_chain::Error to_error_chain(const ParseError& error) { return with_cause(error.message(), error); }

// A range of 10 to 25 with an early end of input reads "at 10-25: unexpected EOF".
std::string LocatedParseError::message() const {
  return fmt::format("at {}-{}: {}", location.start, location.end, inner.message());
}

std::string debug_form(const LocatedParseError& error) {
  return debug_text::DebugStruct("LocatedParseError")
      .text_field("inner", debug_form(error.inner))
      .text_field("location", xml::debug_form(error.location))
      .finish();
}

// The cause is taken from the inner error directly, so the inner error forms no separate link; its
// message is already part of this one.
error_chain::Error to_error_chain(const LocatedParseError& error) { return with_cause(error.message(), error.inner); }

}  // namespace quendle::test
