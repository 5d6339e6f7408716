#pragma once
// The JSON forms of the template data: the value templates see, and the compact text.

#include <expected>
#include <string>
#include <system_error>

#include <json/document.hpp>
#include <json/writer.hpp>

#include "quendle/lib_error.hpp"
#include "quendle/svg/data/data.hpp"

namespace quendle::svg {

/// The JSON value templates see: every key of the data (objects keep their keys sorted) plus
/// "const" with the layout constants, in one document of its own (texts are copied into it). Fails
/// only when the data does not fit in one document (2 GiB) or in memory: an I/O error of the kind
/// OutOfMemory.
std::expected<json::Document, LibError> to_json_value(const CompleteHandlebarsData& data);

/// The same value for `template_data(options, transcript)` and `constants`, built straight from the
/// transcript, without the records in between: what every rendering renders. It opens the template
/// data's spans, fails (and logs the failure) as the template data does, and logs the data's debug
/// form ("using Handlebars data", at debug level) as the records would show it.
std::expected<json::Document, LibError> template_value(const TemplateOptions& options, const Transcript& transcript,
                                                       const LayoutConstants& constants);

/// The compact JSON text of the data (without "const"), keys in declaration order, appended.
void append_json_text(std::string& out, const HandlebarsData& data);

/// Writes the compact JSON text to `sink` as it walks the data; returns the sink's first error
/// (what was written before it stays written).
std::error_code write_json_text(json::Sink& sink, const HandlebarsData& data);

}  // namespace quendle::svg
