quendle_fuzzer(fuzz_handlebars SOURCES fuzz_handlebars.cpp DEPS handlebars)
