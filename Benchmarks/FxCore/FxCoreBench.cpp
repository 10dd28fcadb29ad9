// Cost per stereo frame of the reverb and the distortion at 48 kHz in 512-frame blocks.
// The "ns_per_frame" counter is the figure to read.

#include <fxcore/CombReverb.h>
#include <fxcore/DensityDistortion.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct StereoBlock
{
    std::vector<float> left = std::vector<float>(blockSize);
    std::vector<float> right = std::vector<float>(blockSize);

    // Two tones at half scale.
    StereoBlock()
    {
        for (int n = 0; n < blockSize; ++n)
        {
            const double t = double(n) / sampleRate;
            left[size_t(n)] = float(0.5 * std::sin(2.0 * 3.14159265358979 * 220.0 * t));
            right[size_t(n)] = float(0.5 * std::sin(2.0 * 3.14159265358979 * 331.0 * t));
        }
    }
};

void reportPerFrame(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Argument: wet filters on (1) or off (0). The tank keeps ringing on the repeated input block.
void BM_CombReverb(benchmark::State& state)
{
    fxcore::CombReverb reverb;
    reverb.setSampleRate(sampleRate);
    const bool filters = state.range(0) != 0;
    reverb.setParameters(0.5f, 0.3f, 0.2f, filters ? 0.7f : 1.0f, filters ? 0.2f : 0.0f, 0.5f, 0.5f);
    const StereoBlock input;
    StereoBlock output;
    for (auto _ : state)
    {
        reverb.process(input.left.data(), input.right.data(), output.left.data(), output.right.data(),
                       blockSize);
        benchmark::DoNotOptimize(output.left.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state);
}
BENCHMARK(BM_CombReverb)->ArgName("filters")->Arg(0)->Arg(1);

// Argument: density knob x 100 (20 neutral, 40 one clip, 60 four stages, 100 sixteen stages).
void BM_DensityDistortion(benchmark::State& state)
{
    fxcore::DensityDistortion distortion;
    distortion.setSampleRate(sampleRate);
    distortion.setParameters(float(state.range(0)) / 100.0f, 0.3f, 0.8f, 0.9f);
    const StereoBlock input;
    StereoBlock block;
    for (auto _ : state)
    {
        // Fresh input each block (the copy costs well under 1 % of the figure).
        block = input;
        distortion.process(block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state);
}
BENCHMARK(BM_DensityDistortion)->ArgName("density_pct")->Arg(0)->Arg(20)->Arg(40)->Arg(60)->Arg(100);

} // namespace
