# Rendering options, palettes, the font-embedder interface and the template data with its JSON forms.
target_sources(quendle PRIVATE
  src/svg/char_width.cpp
  src/svg/font_embedder.cpp
  src/svg/options.cpp
  src/svg/palette.cpp)
target_link_libraries(quendle PUBLIC json nlohmann_json::nlohmann_json PRIVATE PkgConfig::UTF8PROC)

quendle_test(quendle_svg_tests
  SOURCES
    tests/svg/options_test.cpp
    tests/svg/font_embedder_test.cpp
  DEPS quendle)
