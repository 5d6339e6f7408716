#pragma once
// A compiled template: immutable, cheap to copy (the syntax tree is shared).

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "handlebars/error.hpp"

namespace handlebars {

namespace detail {
struct TemplateData;
}

class Template {
 public:
  // Compiles template text. `name` only labels compile and render errors.
  static std::expected<Template, CompileError> compile(std::string_view source, std::string name = {});

  // The compiled form of this template, for `load`: its tree as compiling left it, with its name and
  // text (render errors count lines and columns in the text).
  std::string serialize() const;
  // A template from the bytes of `serialize`, without lexing or parsing its text again; it renders
  // exactly as the template that was serialized. Bytes that are cut short or of another format
  // version are an error. The bodies of its blocks and inline partials are built when first
  // rendered (a rendering builds only the branches and partials it takes), and a damaged one fails
  // that rendering.
  static std::expected<Template, LoadError> load(std::string_view bytes);
  // The same for bytes that stay valid and unchanged as long as the template and its copies are in
  // use (a compiled form built into the program): they are read in place, not copied.
  static std::expected<Template, LoadError> load_static(std::string_view bytes);

  const std::string& name() const;

 private:
  friend class Registry;
  friend class HelperContext;
  explicit Template(std::shared_ptr<const detail::TemplateData> data) : data_(std::move(data)) {}
  static std::expected<Template, LoadError> load_bytes(std::string_view bytes, bool copy);
  std::shared_ptr<const detail::TemplateData> data_;
};

// `Template { name: "main" }`
std::string debug_form(const Template& tpl);

}  // namespace handlebars
