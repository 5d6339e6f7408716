quendle_fuzzer(fuzz_xml_reader SOURCES fuzz_xml_reader.cpp DEPS xml)
