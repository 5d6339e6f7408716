/*
 * Builds the errors of compiling, loading and rendering, and turns them into message text, cause
 * chains and debug strings. A render error keeps its facts in a heap-allocated record: the named
 * factories fill it through `make`, and `message` picks a wording by kind, so no text is formatted
 * until it is asked for. The chain and debug functions read the same record through the public
 * accessors. Which fields carry meaning depends on the kind, so a factory and its case in
 * `message` must agree.
 */
#include "handlebars/error.hpp"

#include <fmt/format.h>

#include <debug_text/debug_string.hpp>

namespace handlebars {

CompileError::CompileError(std::string reason, Location location)
    : reason_(std::move(reason)), location_(std::move(location)) {}

std::string CompileError::message() const {
  std::string text;
  if (!location_.template_name.empty()) text = fmt::format("template `{}`: ", location_.template_name);
  text += fmt::format("{} at line {}, column {}", reason_, location_.line, location_.column);
  return text;
}

LoadError::LoadError(std::string reason, std::size_t offset) : reason_(std::move(reason)), offset_(offset) {}

std::string LoadError::message() const {
  return fmt::format("cannot load the compiled template: {} at byte {}", reason_, offset_);
}

// One record serves all kinds: fields that a kind does not use keep their empty defaults. `causes`
// is filled by `nested`, and `location` stays unset until `set_location`.
struct RenderError::Data {
  RenderErrorKind kind;
  std::string subject;  // helper name, path, partial, template
  std::string detail;   // parameter name, free message, parser message
  std::string expected;
  // Has two uses: the parameter's position for MissingParam, and the limit that was exceeded for
  // LimitExceeded.
  std::size_t index = 0;
  std::vector<std::string> causes;
  std::optional<Location> location;
};

RenderError::RenderError(std::unique_ptr<Data> data) : data_(std::move(data)) {}
// Copies the whole record, so setting a location on the copy leaves the source as it was. The
// source must still hold a record; one that was moved from has none to read.
RenderError::RenderError(const RenderError& other) : data_(std::make_unique<Data>(*other.data_)) {}
RenderError& RenderError::operator=(const RenderError& other) {
  // The new record is complete before the old one is released, so the target keeps its error if
  // copying throws. The test for self-assignment only saves a needless copy.
  if (this != &other) data_ = std::make_unique<Data>(*other.data_);
  return *this;
}
// Destructor and moves are defaulted here, below the definition of Data, because destroying a
// unique_ptr's object needs the complete type. After a move the source's pointer is null: it may
// be assigned to or destroyed, but its accessors would dereference null.
RenderError::~RenderError() = default;
RenderError::RenderError(RenderError&&) noexcept = default;
RenderError& RenderError::operator=(RenderError&&) noexcept = default;

// The record is value-initialized, so `index` is 0 and there are no causes and no location;
// factories that need more set it on the returned record.
std::unique_ptr<RenderError::Data> RenderError::make(RenderErrorKind kind, std::string subject, std::string detail) {
  auto data = std::unique_ptr<RenderError::Data>(new RenderError::Data{});
  data->kind = kind;
  data->subject = std::move(subject);
  data->detail = std::move(detail);
  return data;
}

RenderError RenderError::missing_param(std::string helper, std::size_t index) {
  auto data = make(RenderErrorKind::MissingParam, std::move(helper));
  data->index = index;
  return RenderError(std::move(data));
}
RenderError RenderError::param_type(std::string helper, std::string param, std::string expected) {
  auto data = make(RenderErrorKind::ParamType, std::move(helper), std::move(param));
  data->expected = std::move(expected);
  return RenderError(std::move(data));
}
RenderError RenderError::other(std::string message) {
  return RenderError(make(RenderErrorKind::Other, {}, std::move(message)));
}
RenderError RenderError::nested(std::string message, std::vector<std::string> causes) {
  auto data = make(RenderErrorKind::Nested, {}, std::move(message));
  data->causes = std::move(causes);
  return RenderError(std::move(data));
}
RenderError RenderError::block_content_required(std::string helper) {
  return RenderError(make(RenderErrorKind::BlockContentRequired, std::move(helper)));
}
RenderError RenderError::missing_variable(std::string path) {
  return RenderError(make(RenderErrorKind::MissingVariable, std::move(path)));
}
RenderError RenderError::json_data(std::string parser_message) {
  return RenderError(make(RenderErrorKind::JsonData, {}, std::move(parser_message)));
}
RenderError RenderError::missing_helper(std::string name) {
  return RenderError(make(RenderErrorKind::MissingHelper, std::move(name)));
}
RenderError RenderError::missing_partial(std::string name) {
  return RenderError(make(RenderErrorKind::MissingPartial, std::move(name)));
}
RenderError RenderError::missing_template(std::string name) {
  return RenderError(make(RenderErrorKind::MissingTemplate, std::move(name)));
}
// The three limit factories share one kind. `detail` holds the first words of the message and
// `index` the limit, so a nesting limit of 100 reads "Nesting limit of 100 exceeded".
RenderError RenderError::nesting_limit(std::size_t limit) {
  auto data = make(RenderErrorKind::LimitExceeded, {}, "Nesting");
  data->index = limit;
  return RenderError(std::move(data));
}
RenderError RenderError::partial_limit(std::size_t limit) {
  auto data = make(RenderErrorKind::LimitExceeded, {}, "Partial recursion");
  data->index = limit;
  return RenderError(std::move(data));
}
RenderError RenderError::step_limit(std::size_t limit) {
  auto data = make(RenderErrorKind::LimitExceeded, {}, "Step");
  data->index = limit;
  return RenderError(std::move(data));
}
RenderError RenderError::io(std::string writer_message) {
  return RenderError(make(RenderErrorKind::Io, {}, std::move(writer_message)));
}

RenderErrorKind RenderError::kind() const { return data_->kind; }
const std::vector<std::string>& RenderError::causes() const { return data_->causes; }
const std::string& RenderError::subject() const { return data_->subject; }
const std::optional<Location>& RenderError::location() const { return data_->location; }
// Replaces a location set earlier; a caller that wants to keep the first one has to look at
// `location` before.
void RenderError::set_location(Location location) { data_->location = std::move(location); }

std::string RenderError::message() const {
  const Data& d = *data_;
  switch (d.kind) {
    case RenderErrorKind::MissingParam:
      return fmt::format("Helper/Decorator {} param at index {} required but not found", d.subject, d.index);
    case RenderErrorKind::ParamType:
      return fmt::format("Helper/Decorator {} param with name {} type mismatch for {}", d.subject, d.detail,
                         d.expected);
    // For a nested error this is the outer message alone; its causes are reached through `causes`
    // or `to_error_chain`.
    case RenderErrorKind::Other:
    case RenderErrorKind::Nested: return d.detail;
    case RenderErrorKind::BlockContentRequired: return fmt::format("Helper `{}` needs a block", d.subject);
    case RenderErrorKind::MissingVariable: return fmt::format("Variable `{}` not found in strict mode", d.subject);
    case RenderErrorKind::JsonData: return fmt::format("Invalid JSON data: {}", d.detail);
    case RenderErrorKind::MissingHelper: return fmt::format("Missing helper: \"{}\"", d.subject);
    case RenderErrorKind::MissingPartial: return fmt::format("The partial {} could not be found", d.subject);
    case RenderErrorKind::MissingTemplate: return fmt::format("Template not found: \"{}\"", d.subject);
    case RenderErrorKind::LimitExceeded: return fmt::format("{} limit of {} exceeded", d.detail, d.index);
    case RenderErrorKind::Io: return fmt::format("Cannot write the output: {}", d.detail);
  }
  // Each case above returns, so this line serves only a kind that has no case there.
  return d.detail;
}

// Builds the chain from the innermost cause outwards, because each link takes the one below it.
// Message M with causes {a, b} starts with b, wraps it as a over b, and ends as M over a over b.
// With a single cause the loop does not run.
error_chain::Error to_error_chain(const RenderError& error) {
  const std::vector<std::string>& causes = error.causes();
  if (causes.empty()) return error_chain::Error(error.message());
  error_chain::Error chain(causes.back());
  for (std::size_t i = causes.size() - 1; i-- > 0;) chain = error_chain::Error(causes[i], std::move(chain));
  return error_chain::Error(error.message(), std::move(chain));
}

std::string debug_form(const Location& location) {
  return fmt::format("Location {{ template_name: {}, line: {}, column: {} }}",
                     debug_text::quoted(location.template_name), location.line, location.column);
}

std::string debug_form(const CompileError& error) {
  return fmt::format("CompileError {{ reason: {}, location: {} }}", debug_text::quoted(error.reason()),
                     debug_form(error.location()));
}

std::string debug_form(const RenderError& error) {
  // Indexed by the numeric value of the kind: the names must stand in the order of the
  // enumerators, and a new kind needs its entry at the matching place, or the lookup names the
  // wrong kind or reads past the array.
  static constexpr const char* names[] = {"MissingParam",         "ParamType",       "Other",         "Nested",
                                          "BlockContentRequired", "MissingVariable", "JsonData",      "MissingHelper",
                                          "MissingPartial",       "MissingTemplate", "LimitExceeded", "Io"};
  std::string causes = "[";
  for (std::size_t i = 0; i < error.causes().size(); ++i) {
    if (i) causes += ", ";
    causes += debug_text::quoted(error.causes()[i]);
  }
  causes += "]";
  return fmt::format("RenderError {{ kind: {}, message: {}, causes: {}, location: {} }}",
                     names[static_cast<int>(error.kind())], debug_text::quoted(error.message()), causes,
                     error.location() ? "Some(" + debug_form(*error.location()) + ")" : std::string("None"));
}

}  // namespace handlebars
