// toml++ compiled once, into this library: every other source includes its declarations only
// (TOML_HEADER_ONLY=0), and the program needs no shared libtomlplusplus.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
