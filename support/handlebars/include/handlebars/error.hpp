#pragma once
// Errors of compiling and rendering templates. Each has a fixed display text from `message()`.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <error_chain/error.hpp>

namespace handlebars {

// Where in a template something happened: 1-based line and column (column in characters).
struct Location {
  std::string template_name;  // empty for a template compiled without a name
  std::size_t line = 0;
  std::size_t column = 0;
};

// A template that does not compile.
class CompileError {
 public:
  CompileError(std::string reason, Location location);

  // "<reason> at line L, column C", preceded by "template `NAME`: " for a named template.
  std::string message() const;
  const std::string& reason() const { return reason_; }
  const Location& location() const { return location_; }
  std::size_t line() const { return location_.line; }
  std::size_t column() const { return location_.column; }

 private:
  std::string reason_;
  Location location_;
};

// A compiled form (Template::serialize) that does not load.
class LoadError {
 public:
  LoadError(std::string reason, std::size_t offset);

  // "cannot load the compiled template: <reason> at byte N"
  std::string message() const;
  const std::string& reason() const { return reason_; }
  std::size_t offset() const { return offset_; }

 private:
  std::string reason_;
  std::size_t offset_;
};

enum class RenderErrorKind {
  // "Helper/Decorator {helper} param at index {index} required but not found"
  MissingParam,
  // "Helper/Decorator {helper} param with name {param} type mismatch for {expected}"
  ParamType,
  // a helper's or the engine's own free-form message
  Other,
  // a message over a chain of causes (outermost first)
  Nested,
  // "Helper `{helper}` needs a block"
  BlockContentRequired,
  // "Variable `{path}` not found in strict mode"
  MissingVariable,
  // "Invalid JSON data: {parser message}"
  JsonData,
  // "Missing helper: \"{name}\""
  MissingHelper,
  // "The partial {name} could not be found"
  MissingPartial,
  // "Template not found: \"{name}\""
  MissingTemplate,
  // "Nesting limit of {n} exceeded" / "Partial recursion limit of {n} exceeded" / "Step limit of {n} exceeded"
  LimitExceeded,
  // "Cannot write the output: {writer message}"
  Io,
};

// A failure while rendering. Copyable; small to pass around (one pointer).
class RenderError {
 public:
  static RenderError missing_param(std::string helper, std::size_t index);
  static RenderError param_type(std::string helper, std::string param, std::string expected);
  static RenderError other(std::string message);
  // A render error over causes of another kind, outermost cause first: its message chain ends with
  // the last cause.
  static RenderError nested(std::string message, std::vector<std::string> causes);
  static RenderError block_content_required(std::string helper);
  static RenderError missing_variable(std::string path);
  static RenderError json_data(std::string parser_message);
  static RenderError missing_helper(std::string name);
  static RenderError missing_partial(std::string name);
  static RenderError missing_template(std::string name);
  static RenderError nesting_limit(std::size_t limit);
  static RenderError partial_limit(std::size_t limit);
  static RenderError step_limit(std::size_t limit);
  static RenderError io(std::string writer_message);

  RenderError(const RenderError& other);
  RenderError(RenderError&&) noexcept;
  RenderError& operator=(const RenderError& other);
  RenderError& operator=(RenderError&&) noexcept;
  ~RenderError();

  RenderErrorKind kind() const;
  // The display text, exactly as documented for the kind.
  std::string message() const;
  // Causes below this error, outermost first (only a nested error has them).
  const std::vector<std::string>& causes() const;
  // The helper, path, partial or template the error names ("" when it names none).
  const std::string& subject() const;
  // Where the failing expression stands, when known.
  const std::optional<Location>& location() const;
  void set_location(Location location);

 private:
  struct Data;
  explicit RenderError(std::unique_ptr<Data> data);
  static std::unique_ptr<Data> make(RenderErrorKind kind, std::string subject, std::string detail = {});
  std::unique_ptr<Data> data_;
};

// The error as a chain of messages: its message, then its causes (found by error_chain::Error::from).
error_chain::Error to_error_chain(const RenderError& error);

std::string debug_form(const Location& location);
std::string debug_form(const CompileError& error);
std::string debug_form(const RenderError& error);

}  // namespace handlebars
