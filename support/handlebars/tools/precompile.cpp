// A build step: compiles a template text into the form Template::load reads, so that a program that
// embeds the text need not compile it each time it starts.
//   handlebars_precompile TEMPLATE OUTPUT
// The output is written only when it changes; a template that does not compile fails the step with
// its compile error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "handlebars/template.hpp"

namespace {

bool read_file(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = std::move(buffer).str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argc > 0 ? argv[0] : "handlebars_precompile");
    return 2;
  }
  std::string text;
  if (!read_file(argv[1], text)) {
    std::fprintf(stderr, "%s: cannot read the template\n", argv[1]);
    return 1;
  }
  const auto tpl = handlebars::Template::compile(text);
  if (!tpl) {
    std::fprintf(stderr, "%s: %s\n", argv[1], tpl.error().message().c_str());
    return 1;
  }
  const std::string bytes = tpl->serialize();
  if (std::string old; read_file(argv[2], old) && old == bytes) return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write the compiled template\n", argv[2]);
    return 1;
  }
  return 0;
}
