// The block in which a ten-note chord starts with all four effects on, through the processor prepared for
// 128-frame blocks at 48 kHz: in this one block ten voices start, each builds its effects chain and sets the
// four effects up (the reverb makes its delay lines), and all of it renders. Only that block is timed; the
// chord is halted between iterations.
//
// Counters: "block_ms" is the block's duration (128 frames at 48 kHz); "share_of_block" is the block's CPU
// time against that duration (1 = the block's whole time budget on one core).
//
//   cmake --build build --target effects_bench && build/Benchmarks/Effects/effects_bench
//   --benchmark_filter=ChordStart

#include "VoiceBench.h"

namespace
{
using namespace benchsupport;

void BM_ChordStartBlock(benchmark::State& state)
{
    constexpr int frames = 128;
    TovrelAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(rate, frames);
    processor.prepareToPlay(rate, frames);
    auto sample = stereoSample(48000 * 10);
    processor.loadSample(sample, 48000, true, "bench");
    for (const auto* id : {&PluginParameters::IS_LOOPING, &PluginParameters::DISTORTION_ENABLED,
                           &PluginParameters::CHORUS_ENABLED, &PluginParameters::REVERB_ENABLED,
                           &PluginParameters::EQ_ENABLED})
    {
        auto* parameter = processor.apvts.getParameter(*id);
        parameter->setValueNotifyingHost(1.0f);
    }

    juce::AudioBuffer<float> out(2, frames);
    juce::MidiBuffer chord, none;
    for (int i = 0; i < 10; ++i)
        chord.addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * i, 0.8f), 0);
    juce::ScopedNoDenormals noDenormals;
    processor.processBlock(out, none); // the voices join the synthesiser

    // Once untimed: the chord starts ten voices, each with its four effects running.
    processor.processBlock(out, chord);
    int started = 0, effects = 0;
    for (auto* voice : processor.samplerVoices)
        if (voice->getCurrentlyPlayingSound() != nullptr)
        {
            ++started;
            for (const auto& slot : voice->effects)
                effects += slot.initialized ? 1 : 0;
        }
    processor.haltVoices();
    if (started != 10 || effects != 40)
    {
        state.SkipWithError("the chord did not start ten voices with four effects each");
        return;
    }

    for (auto _ : state)
    {
        processor.processBlock(out, chord);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        state.PauseTiming();
        processor.haltVoices();
        state.ResumeTiming();
    }

    const double blockSeconds = frames / rate;
    state.counters["block_ms"] = blockSeconds * 1000.0;
    state.counters["share_of_block"] = benchmark::Counter(
        blockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ChordStartBlock)->Unit(benchmark::kMicrosecond);
} // namespace
