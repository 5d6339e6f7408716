# TEMPORARY guard until the transcript model is on main.
if(EXISTS ${CMAKE_SOURCE_DIR}/lib/include/quendle/transcript.hpp OR QUENDLE_SVG_STUB_DIR)
  quendle_benchmark(svg_bench SOURCES svg_bench.cpp DEPS quendle)
endif()
