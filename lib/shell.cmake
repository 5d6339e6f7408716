# Transcript capture: the transcript model, shells on pipes and in a pseudo-terminal, the capture session.
target_sources(quendle PRIVATE
  src/io_error.cpp
  src/fd.cpp
  src/duration.cpp
  src/signals.cpp
  src/lib_error.cpp
  src/transcript.cpp
  src/shell/options.cpp
  src/shell/args.cpp
  src/shell/transcript_impl.cpp
  src/traits/spawn.cpp
  src/traits/process.cpp
  src/pty.cpp)
target_include_directories(quendle PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

quendle_test(quendle_shell_tests
  SOURCES
    tests/shell/test_support.cpp
    tests/shell/process_test.cpp
    tests/shell/transcript_test.cpp
    tests/shell/args_test.cpp
    tests/shell/options_test.cpp
    tests/shell/channel_test.cpp
    tests/shell/capture_test.cpp
    tests/shell/pty_test.cpp
  DEPS quendle)
if(TARGET quendle_shell_tests)
  # The channel and line-buffer tests reach the session's internal pieces.
  target_include_directories(quendle_shell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
