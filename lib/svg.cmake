# Rendering options, palettes, the font-embedder interface and the template data with its JSON forms.
set(QUENDLE_REPOSITORY "https://quendle.example/quendle" CACHE STRING "Source repository address written into images")

target_sources(quendle PRIVATE
  src/svg/char_width.cpp
  src/svg/font_embedder.cpp
  src/svg/options.cpp
  src/svg/palette.cpp)
target_link_libraries(quendle PUBLIC json nlohmann_json::nlohmann_json PRIVATE PkgConfig::UTF8PROC)
set(svg_tests tests/svg/options_test.cpp tests/svg/font_embedder_test.cpp)

# The template data needs the transcript model (TEMPORARY guard until it is on main).
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include/quendle/transcript.hpp OR QUENDLE_SVG_STUB_DIR)
  target_sources(quendle PRIVATE src/svg/data.cpp src/svg/json_form.cpp)
  set_source_files_properties(src/svg/data.cpp PROPERTIES
    COMPILE_DEFINITIONS "QUENDLE_REPOSITORY=\"${QUENDLE_REPOSITORY}\"")
  list(APPEND svg_tests tests/svg/palette_test.cpp tests/svg/data_test.cpp tests/svg/json_form_test.cpp)
  if(QUENDLE_SVG_STUB_DIR)
    target_include_directories(quendle PUBLIC ${QUENDLE_SVG_STUB_DIR})
  endif()
endif()

quendle_test(quendle_svg_tests SOURCES ${svg_tests} DEPS quendle)
