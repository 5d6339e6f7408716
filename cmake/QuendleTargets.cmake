# Common compile settings and helpers for every target of the project.

add_library(quendle_warnings INTERFACE)
target_compile_options(quendle_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUENDLE_WERROR)
  target_compile_options(quendle_warnings INTERFACE -Werror)
endif()

# Source locations in log entries are shown relative to the repository.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

# Any sanitizer report ends the run that makes it (a test, a fuzzer), rather than being printed and
# passed over.
if(QUENDLE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12 only offers std::expected to compilers that announce C++20 concepts in full;
  # clang 16 implements what it needs but still announces the older value.
  add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
endif()
if(QUENDLE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every target is declared with one of the four helpers below, in the CMakeLists.txt of its folder,
# which names each source and test file. Paths are relative to that folder.

# quendle_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library with its public headers in include/ and its own sources (and internal headers) in
# src/. DEPS are part of its interface; PRIVATE_DEPS only of its implementation.
function(quendle_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE quendle_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# quendle_test(NAME SOURCES ... DEPS ... [INTERNALS])
# A GoogleTest program registered with CTest, one CTest test per test case. INTERNALS lets the tests
# include the internal headers of the folder's library (from src/).
function(quendle_test name)
  if(NOT QUENDLE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "INTERNALS" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main quendle_warnings)
  target_compile_definitions(${name} PRIVATE
    QUENDLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUENDLE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_INTERNALS)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# quendle_benchmark(NAME SOURCES ... DEPS ...)
# A Google Benchmark program. With the tests it is also the CTest test NAME.smoke (label "bench"): every
# benchmark once, as a smoke run (bench/smoke.hpp), so that none of them rots unseen.
function(quendle_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark quendle_warnings)
  target_compile_definitions(${name} PRIVATE
    QUENDLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUENDLE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(QUENDLE_TESTS)
    add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0)
    set_tests_properties(${name}.smoke PROPERTIES
      ENVIRONMENT QUENDLE_BENCH_SMOKE=1
      # A benchmark that skips with an error still ends the program with status 0.
      FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
      LABELS bench
      TIMEOUT 300)
  endif()
endfunction()

# quendle_fuzzer(NAME SOURCES ... DEPS ...)
# A libFuzzer target, part of the target `fuzzers` that scripts/fuzz builds (and only what they need);
# it runs every one of them, seeded from fuzz/seeds/NAME/ when present.
function(quendle_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} quendle_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()
