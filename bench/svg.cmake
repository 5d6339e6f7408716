quendle_benchmark(svg_bench SOURCES svg_bench.cpp DEPS quendle)
