quendle_test(quendle_version_tests SOURCES tests/version_test.cpp DEPS quendle)
