#pragma once
// The template engine: compile templates, register them with helpers, render into a writer.

#include "handlebars/error.hpp"
#include "handlebars/escape.hpp"
#include "handlebars/helper.hpp"
#include "handlebars/registry.hpp"
#include "handlebars/template.hpp"
#include "handlebars/writer.hpp"
