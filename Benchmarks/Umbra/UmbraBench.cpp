// The cost of a drop shadow of a 500 x 500 path at radius 16: made from scratch, the same blur through JUCE's
// convolution kernel, and a repaint from the cache; after the run, how they compare.
//   build/Benchmarks/Umbra/umbra_bench --benchmark_repetitions=5

#include <umbra/StackBlur.h>
#include <umbra/Umbra.h>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace
{

constexpr int side = 500;
constexpr int radius = 16;
constexpr int canvasSide = side + 4 * radius;

juce::Path panel()
{
    juce::Path path;
    path.addRoundedRectangle(2.0f * radius, 2.0f * radius, float(side), float(side), 12.0f);
    return path;
}

juce::Image canvas()
{
    juce::Image image(juce::Image::ARGB, canvasSide, canvasSide, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), juce::Colours::white);
    return image;
}

// The coverage of the path over the area the shadow needs: what gets blurred.
juce::Image mask()
{
    juce::Image image(juce::Image::SingleChannel, side + 2 * radius, side + 2 * radius, true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.fillPath(panel(), juce::AffineTransform::translation(-float(radius), -float(radius)));
    return image;
}

const umbra::ShadowLayer layer{juce::Colours::black.withAlpha(0.5f), radius, {2, 2}};

// Processor time per iteration of each benchmark, in microseconds, for the comparison (on a shared machine
// the wall clock also counts other programs): the best of its runs when the run is repeated
// (--benchmark_repetitions), as a busy machine only ever adds time.
std::map<std::string, double>& means()
{
    static std::map<std::string, double> byName;
    return byName;
}

// Times the benchmark's loop, running `body` once per iteration.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body&& body)
{
    const auto start = std::clock();
    for (auto _ : state)
    {
        body();
        benchmark::ClobberMemory();
    }
    const double elapsed = 1.0e6 * double(std::clock() - start) / CLOCKS_PER_SEC;
    if (state.iterations() == 0)
        return;
    const double mean = elapsed / double(state.iterations());
    auto& kept = means()[name];
    kept = kept > 0.0 ? std::min(kept, mean) : mean;
}

// Everything a first paint does: the mask, its blur, the composite in colour and the draw.
void uncachedDropShadow(benchmark::State& state)
{
    auto image = canvas();
    juce::Graphics g(image);
    const auto path = panel();
    timed(state, "uncached",
          [&]
          {
              umbra::DropShadows shadows{layer};
              shadows.render(g, path);
          });
}

// The blur alone (its cost does not depend on what the image holds, so it blurs the same image again).
void stackBlurOnly(benchmark::State& state)
{
    auto image = mask();
    timed(state, "blur", [&] { umbra::stackBlur(image, radius); });
}

// The same blur through JUCE's convolution kernel: a Gaussian of the same reach (2 r + 1 taps a side) and
// the stack blur's equivalent sigma, sqrt(r (r + 2) / 6).
void convolutionKernelBlur(benchmark::State& state)
{
    const auto source = mask();
    auto blurred = source.createCopy();
    juce::ImageConvolutionKernel kernel(2 * radius + 1);
    kernel.createGaussianBlur(float(std::sqrt(radius * (radius + 2) / 6.0)));
    timed(state, "kernel", [&] { kernel.applyToImage(blurred, source, source.getBounds()); });
}

// A repaint that finds everything cached: the composite in colour drawn onto the canvas, blended straight
// into its pixels.
void cachedRepaint(benchmark::State& state)
{
    auto image = canvas();
    juce::Graphics g(image);
    const auto path = panel();
    umbra::DropShadows shadows{layer};
    shadows.render(g, path);
    timed(state, "cached", [&] { shadows.render(g, path); });
    if (shadows.getBlurCount() != 1)
        state.SkipWithError("the repaint blurred again");
}

BENCHMARK(uncachedDropShadow)->Unit(benchmark::kMicrosecond);
BENCHMARK(stackBlurOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(convolutionKernelBlur)->Unit(benchmark::kMicrosecond);
BENCHMARK(cachedRepaint)->Unit(benchmark::kMicrosecond);

const bool comparison = benchsupport::reportAfterRun(
    []
    {
        auto& m = means();
        if (m.count("uncached") == 0)
            return;
        const double uncached = m["uncached"];
        std::printf("\nUncached drop shadow: %.0f us (goal: at most 1000 us)\n", uncached);
        if (m.count("kernel") != 0)
            std::printf(
                "The same blur alone through juce::ImageConvolutionKernel: %.0f us, %.0f times the uncached "
                "shadow (goal: at least 10)\n",
                m["kernel"], m["kernel"] / uncached);
        if (m.count("cached") != 0)
            std::printf("Cached repaint: %.1f us, %.1f times cheaper than uncached (goal: at least 20)\n",
                        m["cached"], uncached / m["cached"]);
    });

} // namespace
