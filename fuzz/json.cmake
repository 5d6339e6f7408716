quendle_fuzzer(fuzz_json_read SOURCES fuzz_json_read.cpp DEPS json)
