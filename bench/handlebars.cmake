quendle_benchmark(handlebars_bench SOURCES handlebars_bench.cpp DEPS handlebars)
target_compile_definitions(handlebars_bench PRIVATE
  QUENDLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUENDLE_BINARY_DIR="${CMAKE_BINARY_DIR}")
