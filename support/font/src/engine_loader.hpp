#pragma once

// Where the library finds its engine: linked into the program (as the unit tests link it), or else
// the engine module in the folder of the program's own file, loaded on first use, so that a program
// that reads no font never loads HarfBuzz and the rest. For the library's sources and tests.

#include <expected>
#include <string>

#include "engine/interface.h"
#include "font/error.hpp"

namespace font::detail {

/// The engine, found once for the process. A failure is kept and answered to every call:
/// "font support is not available", caused by the reason (the loader's own words).
std::expected<const font_engine*, Error> engine();

/// The engine of the module at `path`, which stays loaded. An absolute path, so that nothing is
/// searched for it.
std::expected<const font_engine*, Error> load_engine(const std::string& path);

/// The module's path: in the folder of the running program's file (as /proc/self/exe names it,
/// symbolic links resolved), never one that depends on the working directory or the environment.
std::expected<std::string, Error> module_path();

}  // namespace font::detail
