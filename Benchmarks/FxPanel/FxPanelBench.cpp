// The effects panel's drawing work: the reverb response render and one repaint of each visualiser at its
// size in the panel at the editor's design width (498 x 103 pixels).

#include "Components/ChorusVisualizer.h"
#include "Components/DistortionVisualizer.h"
#include "Components/FilterResponse.h"
#include "Components/ReverbResponse.h"
#include "Components/ReverbResponseThread.h"
#include "PluginParameters.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr int viewWidth = 498;
constexpr int viewHeight = 103;

void setParameter(TovrelAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** Ten seconds of response to the chirp at a tenth of 48 kHz: what every change of the reverb's shape costs
    the render thread. */
void reverbResponseRender(benchmark::State& state)
{
    TovrelAudioProcessor processor;
    setParameter(processor, PluginParameters::REVERB_SIZE, 80.0f);
    setParameter(processor, PluginParameters::REVERB_PREDELAY, 100.0f);
    ReverbResponseThread renderer(processor.apvts);
    for (auto _ : state)
    {
        renderer.render();
        benchmark::DoNotOptimize(renderer.impulse.getReadPointer(0));
    }
}
BENCHMARK(reverbResponseRender)->Unit(benchmark::kMillisecond);

/** One repaint of a view's own drawing into an image, with the software renderer a host window uses. */
void repaint(benchmark::State& state, juce::Component& view)
{
    view.setSize(viewWidth, viewHeight);
    juce::Image image(juce::Image::ARGB, viewWidth, viewHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        view.paint(g);
    }
}

void distortionRepaint(benchmark::State& state)
{
    TovrelAudioProcessor processor;
    setParameter(processor, PluginParameters::DISTORTION_DENSITY, 0.6f);
    DistortionVisualizer view(processor.apvts, 48000);
    repaint(state, view);
}
BENCHMARK(distortionRepaint)->Unit(benchmark::kMicrosecond);

/** A repaint after "Distortion Density" moved: the test wave is distorted again first. */
void distortionChangeAndRepaint(benchmark::State& state)
{
    TovrelAudioProcessor processor;
    DistortionVisualizer view(processor.apvts, 48000);
    view.setSize(viewWidth, viewHeight);
    juce::Image image(juce::Image::ARGB, viewWidth, viewHeight, true);
    bool flip = false;
    for (auto _ : state)
    {
        setParameter(processor, PluginParameters::DISTORTION_DENSITY, (flip = !flip) ? 0.6f : 1.0f);
        juce::Graphics g(image);
        view.paint(g);
    }
}
BENCHMARK(distortionChangeAndRepaint)->Unit(benchmark::kMicrosecond);

void chorusRepaint(benchmark::State& state)
{
    TovrelAudioProcessor processor;
    ChorusVisualizer view(processor.apvts, 48000);
    repaint(state, view);
}
BENCHMARK(chorusRepaint)->Unit(benchmark::kMicrosecond);

void equaliserRepaint(benchmark::State& state)
{
    TovrelAudioProcessor processor;
    setParameter(processor, PluginParameters::EQ_LOW_GAIN, -9.0f);
    setParameter(processor, PluginParameters::EQ_HIGH_GAIN, 6.0f);
    FilterResponse view(processor.apvts, 48000);
    repaint(state, view);
}
BENCHMARK(equaliserRepaint)->Unit(benchmark::kMicrosecond);

void reverbRepaint(benchmark::State& state)
{
    TovrelAudioProcessor processor;
    ReverbResponse view(processor.apvts);
    // With a rendered response on display.
    for (int i = 0; i < 5000 && view.getDisplayBuffer().hasBeenCleared(); ++i)
    {
        view.timerCallback();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    repaint(state, view);
}
BENCHMARK(reverbRepaint)->Unit(benchmark::kMicrosecond);
} // namespace
