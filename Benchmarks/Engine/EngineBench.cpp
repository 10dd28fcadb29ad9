// Rendering cost of N voices of a stereo 48 kHz sample in "Basic" mode, 512-frame blocks at 48 kHz, with the
// anti-aliasing low-pass off (unit speed) and on (speed 1.5).
//
// Counters: "ns_per_voice_frame" is the cost of one voice for one (stereo) frame; "realtime_voices" is how
// many such voices one core renders in real time (48000 frames a second each).
//
//   cmake --build build-engine --target engine_bench && build-engine/Benchmarks/Engine/engine_bench

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Synth : juce::Synthesiser
{
    using juce::Synthesiser::startVoice;
};

struct Engine
{
    Engine(int numVoices, bool lowpass)
    {
        juce::AudioBuffer<float> sample(2, 48000 * 10);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sample.getNumSamples(); ++i)
                sample.setSample(ch, i,
                                 0.3f * std::sin(0.031f * (float)i + (float)ch) +
                                     0.2f * std::sin(0.0071f * (float)i));
        processor.loadSample(sample, 48000, true, "bench");
        set(PluginParameters::IS_LOOPING, 1.0f);
        if (lowpass)
        {
            // 7.02 semitones up: speed 1.5.
            set(PluginParameters::SEMITONE_TUNING, 7.0f);
            set(PluginParameters::CENT_TUNING, 2.0f);
        }

        auto* sound = synth.addSound(new BlankSynthesizerSound());
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice(new CustomSamplerVoice(processor.samplerParameters, blockSize, true));
        synth.setCurrentPlaybackSampleRate(rate);
        for (int i = 0; i < numVoices; ++i)
            synth.startVoice(synth.getVoice(i), sound, 1 + i % 16, 69, 1.0f);
    }

    void set(const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    TovrelAudioProcessor processor;
    Synth synth;
};

void renderVoices(benchmark::State& state, bool lowpass)
{
    const int numVoices = (int)state.range(0);
    Engine engine(numVoices, lowpass);
    auto* voice = dynamic_cast<CustomSamplerVoice*>(engine.synth.getVoice(0));
    if (voice->lowpassActive != lowpass)
    {
        state.SkipWithError("the low-pass is not in the expected state");
        return;
    }

    juce::AudioBuffer<float> out(2, blockSize);
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        out.clear();
        engine.synth.renderNextBlock(out, midi, 0, blockSize);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }

    const double voiceFrames = (double)numVoices * blockSize;
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        voiceFrames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_voices"] =
        benchmark::Counter(voiceFrames / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["speed"] = voice->speed;
}

void BM_LowpassOff(benchmark::State& state)
{
    renderVoices(state, false);
}

void BM_LowpassOn(benchmark::State& state)
{
    renderVoices(state, true);
}

BENCHMARK(BM_LowpassOff)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowpassOn)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
