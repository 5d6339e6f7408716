quendle_benchmark(shell_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_bench.cpp DEPS quendle)
