# TEMPORARY guard until the transcript model is on main.
if(EXISTS ${CMAKE_SOURCE_DIR}/lib/include/quendle/transcript.hpp OR QUENDLE_SVG_STUB_DIR)
  quendle_fuzzer(fuzz_template_data SOURCES fuzz_template_data.cpp DEPS quendle)
endif()
