/*
 * Presents the library's three kinds of failure through one type: each function switches on the
 * kind and works on the matching wrapped error. The message puts a prefix before the wrapped text,
 * and the chain form also keeps the wrapped error as the cause.
 */
#include "quendle/lib_error.hpp"

#include <tracing/tracing.hpp>

namespace quendle {

std::string LibError::message() const {
  switch (kind()) {
    case Kind::Ansi: return "ANSI escape sequence parsing error: " + ansi()->message();
    case Kind::Io: return "I/O error: " + io()->message();
    case Kind::FontEmbedding: return "font embedding error: " + font_embedding()->message();
  }
  return {};
}

std::string debug_form(const LibError& error) {
  switch (error.kind()) {
    case LibError::Kind::Ansi: return "Ansi(" + debug_form(*error.ansi()) + ")";
    case LibError::Kind::Io: return "Io(" + debug_form(*error.io()) + ")";
    case LibError::Kind::FontEmbedding: {
      // The outer message comes first and the causes follow in the order causes() gives them, as
      // in `FontEmbedding("a", caused by "b")`.
      std::string out = "FontEmbedding(" + debug_text::quoted(error.font_embedding()->message());
      for (const auto& cause : error.font_embedding()->causes())
        out += ", caused by " + debug_text::quoted(cause.message());
      return out + ")";
    }
  }
  return {};
}

error_chain::Error to_error_chain(const LibError& error) {
  switch (error.kind()) {
    case LibError::Kind::Ansi: return error_chain::Error(error.message(), error_chain::Error::from(*error.ansi()));
    case LibError::Kind::Io: return error_chain::Error(error.message(), error_chain::Error::from(*error.io()));
    case LibError::Kind::FontEmbedding: return error_chain::Error(error.message(), *error.font_embedding());
  }
  return error_chain::Error(error.message());
}

}  // namespace quendle
