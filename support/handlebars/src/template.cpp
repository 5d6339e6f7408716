/*
 * Turns template text into a Template whose parsed tree, text and name sit in one shared data
 * block, and turns parse failures and exceptions into a CompileError.
 */
#include "handlebars/template.hpp"

#include <exception>
#include <new>

#include <fmt/format.h>

#include <debug_text/debug_string.hpp>

#include "parser.hpp"

namespace handlebars {

std::expected<Template, CompileError> Template::compile(std::string_view source, std::string name) {
  try {
    auto root = detail::parse(source, name);
    if (!root) return std::unexpected(std::move(root).error());
    auto data = std::make_shared<detail::TemplateData>();
    data->name = std::move(name);
    data->storage = std::string(source);
    // The view is taken from the stored copy, so it does not depend on the caller's text; storage
    // has to be filled first.
    data->source = data->storage;
    data->root = std::move(*root);
    return Template(std::move(data));
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler must come first to be reached.
    return std::unexpected(CompileError("cannot compile the template: out of memory", Location{name, 1, 1}));
  } catch (const std::exception& e) {
    return std::unexpected(
        CompileError(fmt::format("cannot compile the template: {}", e.what()), Location{name, 1, 1}));
  }
}

const std::string& Template::name() const { return data_->name; }

std::string debug_form(const Template& tpl) {
  return fmt::format("Template {{ name: {} }}", debug_text::quoted(tpl.name()));
}

}  // namespace handlebars
