// Pitch detection over a 10-second 48 kHz region, beside a plain pass (a sum) over the same data.
//
//   pitchtrack_bench --benchmark_min_time=1
//
// DetectWholeRegion feeds every sample (what the detection costs when nothing stops it early, as with noise);
// DetectLikeThePlugin sets up, feeds until the first accepted frame, reads the estimate and releases.

#include "pitchtrack/PitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
// 10 × 48000 = 480,000 samples, ten seconds at the 48 kHz rate above.
constexpr int regionSamples = 10 * 48000;

// The values are used as indices into the static array in region() and as benchmark arguments, so
// their order must match the order the regions are built there.
enum SignalKind
{
    LowSawtooth,
    HighWeakFundamental,
    WhiteNoise,
};

std::vector<float> makeRegion(SignalKind kind)
{
    std::vector<float> region(static_cast<size_t>(regionSamples));
    if (kind == WhiteNoise)
    {
        // A fixed seed gives the same noise region on every run, so timings of the noise case can
        // be compared.
        std::mt19937 generator(42);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        for (auto& v : region)
            v = noise(generator);
        return region;
    }

    const double frequency = kind == LowSawtooth ? 110.0 : 3520.0;
    // This keeps every partial below 0.49 of the rate, under Nyquist: at 110 Hz it gives 213
    // harmonics (highest 23,430 Hz), and at 3520 Hz it gives 6 (highest 21,120 Hz).
    const int harmonics = static_cast<int>(0.49 * sampleRate / frequency);
    for (int i = 0; i < regionSamples; ++i)
    {
        // The phase is recomputed from i for each sample rather than accumulated, so it picks up
        // no accumulated rounding drift over 480,000 steps.
        const double phase = 2.0 * std::numbers::pi * frequency * i / sampleRate;
        double value = 0.0;
        for (int k = 1; k <= harmonics; ++k)
        {
            // The sawtooth weights harmonic k by 1/k; the other signal drops its fundamental to
            // 0.1 and gives k = 2 weight 1, k = 3 weight 1/2, and so on, so its second harmonic is
            // ten times the fundamental.
            const double amplitude = kind == LowSawtooth ? 1.0 / k : (k == 1 ? 0.1 : 1.0 / (k - 1));
            value += amplitude * std::sin(k * phase);
        }
        region[static_cast<size_t>(i)] = static_cast<float>(0.2 * value);
    }
    return region;
}

const std::vector<float>& region(SignalKind kind)
{
    // The static local builds all three regions on the first call, which each benchmark makes
    // before its timed loop, so generation is never timed.
    static const std::vector<float> regions[] = {makeRegion(LowSawtooth), makeRegion(HighWeakFundamental),
                                                 makeRegion(WhiteNoise)};
    return regions[kind];
}

void PlainSum(benchmark::State& state)
{
    const auto& data = region(static_cast<SignalKind>(state.range(0)));
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float v : data)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    // Counting every sample of each pass lets the throughput be compared directly with the
    // detection benchmarks.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * regionSamples);
}

void DetectWholeRegion(benchmark::State& state)
{
    const auto& data = region(static_cast<SignalKind>(state.range(0)));
    pitchtrack::PitchTracker tracker;
    // The tracker is prepared once outside the timed loop; each iteration only resets it, so the
    // setup cost is excluded here.
    tracker.prepare(sampleRate, 50.0f, 20000.0f);
    for (auto _ : state)
    {
        tracker.reset();
        int accepted = 0;
        for (float v : data)
            accepted += tracker.tick(v);
        benchmark::DoNotOptimize(accepted);
        benchmark::DoNotOptimize(tracker.predictFrequency());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * regionSamples);
}

void DetectLikeThePlugin(benchmark::State& state)
{
    const auto& data = region(static_cast<SignalKind>(state.range(0)));
    // This counts the samples actually fed across all iterations, so the items-per-second figure
    // reflects passes that stop at the first accepted frame.
    int64_t fed = 0;
    for (auto _ : state)
    {
        // Construction, prepare and release all fall inside the timed loop, as each use does in
        // the plug-in.
        pitchtrack::PitchTracker tracker;
        tracker.prepare(sampleRate, 50.0f, 20000.0f);
        for (float v : data)
        {
            ++fed;
            if (tracker.tick(v) != 0)
                break;
        }
        benchmark::DoNotOptimize(tracker.predictFrequency());
        tracker.release();
    }
    state.SetItemsProcessed(fed);
}

// This gives each benchmark one run per signal, labelled "signal", reported in milliseconds.
void signalNames(benchmark::internal::Benchmark* b)
{
    b->ArgName("signal")
        ->Arg(LowSawtooth)
        ->Arg(HighWeakFundamental)
        ->Arg(WhiteNoise)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(PlainSum)->Apply(signalNames);
BENCHMARK(DetectWholeRegion)->Apply(signalNames);
BENCHMARK(DetectLikeThePlugin)->Apply(signalNames);
