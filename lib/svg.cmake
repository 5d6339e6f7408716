# Rendering options, palettes, the font-embedder interface and the template data with its JSON forms.
set(QUENDLE_REPOSITORY "https://quendle.example/quendle" CACHE STRING "Source repository address written into images")

target_sources(quendle PRIVATE
  src/svg/char_width.cpp
  src/svg/data.cpp
  src/svg/font_embedder.cpp
  src/svg/json_form.cpp
  src/svg/options.cpp
  src/svg/palette.cpp)
target_link_libraries(quendle PUBLIC json nlohmann_json::nlohmann_json PRIVATE PkgConfig::UTF8PROC)
set_source_files_properties(src/svg/data.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUENDLE_REPOSITORY=\"${QUENDLE_REPOSITORY}\"")

quendle_test(quendle_svg_tests
  SOURCES
    tests/svg/options_test.cpp
    tests/svg/palette_test.cpp
    tests/svg/font_embedder_test.cpp
    tests/svg/data_test.cpp
    tests/svg/json_form_test.cpp
  DEPS quendle)
