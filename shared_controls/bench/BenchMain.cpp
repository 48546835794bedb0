// The benchmark binary's main, weak so that a folder's benchmark file may bring its own; benchmarks that need a Qt
// application create it themselves.
#include <benchmark/benchmark.h>

__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
