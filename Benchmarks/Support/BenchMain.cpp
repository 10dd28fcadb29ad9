// The main every benchmark program shares: Google Benchmark's command line, then the benchmarks it selects.
// Built twice: as it is for the standalone libraries' benchmarks, and with TOVREL_BENCH_JUCE for the
// plug-in's, which run inside JUCE's message machinery as the plug-in does in a host.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#if TOVREL_BENCH_JUCE
#include <juce_events/juce_events.h>
#endif

namespace benchsupport
{
namespace
{
std::vector<std::function<void()>>& reports()
{
    static std::vector<std::function<void()>> registered;
    return registered;
}
} // namespace

bool reportAfterRun(std::function<void()> report)
{
    reports().push_back(std::move(report));
    return true;
}
} // namespace benchsupport

int main(int argc, char** argv)
{
#if TOVREL_BENCH_JUCE
    juce::ScopedJuceInitialiser_GUI juce;
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& report : benchsupport::reports())
        report();
    benchmark::Shutdown();
    return 0;
}
