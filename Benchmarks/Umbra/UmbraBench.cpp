// The cost of a drop shadow of a 500 x 500 path at radius 16: made from scratch, the same blur through JUCE's
// convolution kernel, and a repaint from the cache. Read the figures side by side:
//   build/Benchmarks/Umbra/umbra_bench

#include <umbra/StackBlur.h>
#include <umbra/Umbra.h>

#include <benchmark/benchmark.h>

#include <cmath>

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

// Everything a first paint does: the mask, its blur, the composite in colour and the draw.
void uncachedDropShadow(benchmark::State& state)
{
    auto image = canvas();
    juce::Graphics g(image);
    const auto path = panel();
    for (auto _ : state)
    {
        umbra::DropShadows shadows{layer};
        shadows.render(g, path);
        benchmark::ClobberMemory();
    }
}

// The blur alone.
void stackBlurOnly(benchmark::State& state)
{
    const auto source = mask();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto image = source.createCopy();
        state.ResumeTiming();
        umbra::stackBlur(image, radius);
        benchmark::ClobberMemory();
    }
}

// The same blur through JUCE's convolution kernel: a Gaussian of the same reach (2 r + 1 taps a side) and
// the stack blur's equivalent sigma, sqrt(r (r + 2) / 6).
void convolutionKernelBlur(benchmark::State& state)
{
    const auto source = mask();
    auto blurred = source.createCopy();
    juce::ImageConvolutionKernel kernel(2 * radius + 1);
    kernel.createGaussianBlur(float(std::sqrt(radius * (radius + 2) / 6.0)));
    for (auto _ : state)
    {
        kernel.applyToImage(blurred, source, source.getBounds());
        benchmark::ClobberMemory();
    }
}

// A repaint that finds everything cached: one image draw.
void cachedRepaint(benchmark::State& state)
{
    auto image = canvas();
    juce::Graphics g(image);
    const auto path = panel();
    umbra::DropShadows shadows{layer};
    shadows.render(g, path);
    for (auto _ : state)
    {
        shadows.render(g, path);
        benchmark::ClobberMemory();
    }
    if (shadows.getBlurCount() != 1)
        state.SkipWithError("the repaint blurred again");
}

BENCHMARK(uncachedDropShadow)->Unit(benchmark::kMicrosecond);
BENCHMARK(stackBlurOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(convolutionKernelBlur)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(cachedRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
