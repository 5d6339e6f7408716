find_package(EXPAT REQUIRED)
quendle_benchmark(xml_bench SOURCES xml_bench.cpp DEPS xml EXPAT::EXPAT)
