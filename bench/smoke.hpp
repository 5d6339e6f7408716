#pragma once
// The smoke run of the test suite (QUENDLE_BENCH_SMOKE set, with --benchmark_min_time=0) shows that each
// benchmark still runs, once; its figures mean nothing. What a slow benchmark fixes for a measurement (an
// iteration count, a minimal time, the size of a workload made of waits) gives way to the least there.

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench {

inline bool smoke_run() {
  static const bool smoke = std::getenv("QUENDLE_BENCH_SMOKE") != nullptr;
  return smoke;
}

// `count` iterations; one in a smoke run.
inline benchmark::IterationCount iterations(benchmark::IterationCount count) { return smoke_run() ? 1 : count; }

// A minimal time of `seconds`; in a smoke run so short that one iteration passes it.
inline double min_time(double seconds) { return smoke_run() ? 1e-9 : seconds; }

// `count` of a workload; `smoke` of it in a smoke run.
inline int workload(int count, int smoke) { return smoke_run() ? smoke : count; }

}  // namespace bench
