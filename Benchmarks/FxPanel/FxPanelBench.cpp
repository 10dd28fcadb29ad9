// The effects panel's drawing work: the reverb response render and one repaint of each visualiser at its
// size in the panel.

#include "Components/ReverbResponseThread.h"
#include "PluginParameters.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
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
} // namespace
