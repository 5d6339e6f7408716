/*
 * Finds the font engine and hands out a pointer to its function table. engine() decides once per
 * process: an engine linked into the program wins, otherwise module_path() builds a path beside
 * the executable and load_engine() opens and checks what is there. Each failure on the module's
 * way is wrapped by unavailable(), so callers see one fixed message with the specific reason as
 * its cause.
 */
#include "engine_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

// Defined when the engine is linked into the program; then no module is loaded.
#pragma weak font_engine_v1

namespace font::detail {

namespace {

// The fixed message, with the loader's reason as its cause.
Error unavailable(std::string reason) { return Error("font support is not available", Error(std::move(reason))); }

// dlerror() clears its state as it answers, so call this once per failure, before another dl call.
std::string last_dl_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dynamic loader failure";
}

}  // namespace

std::expected<std::string, Error> module_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0)
      return std::unexpected(unavailable(fmt::format("cannot read /proc/self/exe: {}", std::strerror(errno))));
    // readlink neither terminates nor reports truncation. A result that fills the buffer may be
    // cut short: 256 bytes read into 256 means another try with 512.
    if (std::size_t(length) < path.size()) {
      path.resize(std::size_t(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return std::unexpected(unavailable("/proc/self/exe is not an absolute path: " + path));
  // The slash is kept, so the module name can be appended directly.
  path.resize(slash + 1);
  return path + FONT_ENGINE_MODULE;
}

std::expected<const font_engine*, Error> load_engine(const std::string& path) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return std::unexpected(unavailable(last_dl_error()));
  void* entry = dlsym(module, "font_engine_v1");
  if (entry == nullptr) {
    // Copied before dlclose, which may replace the loader's message.
    const std::string reason = last_dl_error();
    dlclose(module);
    return std::unexpected(unavailable(reason));
  }
  const font_engine* engine = reinterpret_cast<const font_engine* (*)()>(entry)();
  if (engine == nullptr || engine->version != FONT_ENGINE_VERSION) {
    // `engine` points into the module, so the version is turned into text before the module is
    // closed.
    const auto version = engine != nullptr ? fmt::format("{}", engine->version) : std::string("none");
    dlclose(module);
    return std::unexpected(
        unavailable(fmt::format("{}: engine interface version {}, expected {}", path, version, FONT_ENGINE_VERSION)));
  }
  // The module is left open on success because the table and its functions live in it.
  return engine;
}

std::expected<const font_engine*, Error> engine() {
  static const std::expected<const font_engine*, Error> found = []() -> std::expected<const font_engine*, Error> {
    // The weak symbol's address is null when no engine is linked in.
    if (font_engine_v1 != nullptr) return font_engine_v1();
    auto path = module_path();
    if (!path) return std::unexpected(std::move(path.error()));
    return load_engine(*path);
  }();
  return found;
}

}  // namespace font::detail
