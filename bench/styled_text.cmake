quendle_benchmark(styled_text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/styled_text_bench.cpp DEPS styled_text)
