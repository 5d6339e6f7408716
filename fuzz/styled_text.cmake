quendle_fuzzer(fuzz_from_ansi SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_from_ansi.cpp DEPS styled_text)
