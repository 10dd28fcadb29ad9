// Cost of one voice's effects chain: a looping stereo 48 kHz sample played by one voice in 512-frame blocks
// at 48 kHz, with no effect and with all four effects on (after the envelope), side by side; and each effect
// alone on a stereo block.
//
// Counters: "ns_per_voice_frame" is the cost of the voice for one (stereo) frame; "realtime_voices" is how
// many such voices one core renders in real time.
//
//   cmake --build build-fx --target effects_bench && build-fx/Benchmarks/Effects/effects_bench

#include "PluginProcessor.h"
#include "Sampler/BandEQ.h"
#include "Sampler/Chorus.h"
#include "Sampler/Distortion.h"
#include "Sampler/Reverb.h"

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

juce::AudioBuffer<float> stereoSample(int frames)
{
    juce::AudioBuffer<float> sample(2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            sample.setSample(
                ch, i, 0.3f * std::sin(0.031f * (float)i + (float)ch) + 0.2f * std::sin(0.0071f * (float)i));
    return sample;
}

struct Engine
{
    explicit Engine(bool effects)
    {
        auto sample = stereoSample(48000 * 10);
        processor.loadSample(sample, 48000, true, "bench");
        set(PluginParameters::IS_LOOPING, 1.0f);
        for (const auto* id : {&PluginParameters::DISTORTION_ENABLED, &PluginParameters::CHORUS_ENABLED,
                               &PluginParameters::REVERB_ENABLED, &PluginParameters::EQ_ENABLED})
            set(*id, effects ? 1.0f : 0.0f);
        set(PluginParameters::DISTORTION_DENSITY, 0.3f);
        set(PluginParameters::DISTORTION_HIGHPASS, 0.2f);
        set(PluginParameters::EQ_LOW_GAIN, -6.0f);
        set(PluginParameters::EQ_MID_GAIN, 3.0f);
        set(PluginParameters::EQ_HIGH_GAIN, 4.0f);

        auto* sound = synth.addSound(new BlankSynthesizerSound());
        synth.addVoice(new CustomSamplerVoice(processor.samplerParameters, blockSize, true));
        synth.setCurrentPlaybackSampleRate(rate);
        synth.startVoice(synth.getVoice(0), sound, 1, 69, 1.0f);
    }

    void set(const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    TovrelAudioProcessor processor;
    Synth synth;
};

void setCounters(benchmark::State& state, double voiceFrames)
{
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        voiceFrames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_voices"] =
        benchmark::Counter(voiceFrames / rate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Voice(benchmark::State& state)
{
    const bool effects = state.range(0) != 0;
    Engine engine(effects);
    juce::AudioBuffer<float> out(2, blockSize);
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    // The chain starts its effects in the first block; time the steady state.
    engine.synth.renderNextBlock(out, midi, 0, blockSize);
    auto* voice = dynamic_cast<CustomSamplerVoice*>(engine.synth.getVoice(0));
    int running = 0;
    for (const auto& slot : voice->effects)
        running += slot.initialized ? 1 : 0;
    if (running != (effects ? 4 : 0))
    {
        state.SkipWithError("the effects are not in the expected state");
        return;
    }
    for (auto _ : state)
    {
        out.clear();
        engine.synth.renderNextBlock(out, midi, 0, blockSize);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    setCounters(state, blockSize);
    state.SetLabel(effects ? "all four effects" : "no effects");
}

/** One effect alone on a stereo block, parameters from a processor's defaults (the distortion driven a
 * little). */
template <typename MakeEffect>
void runEffect(benchmark::State& state, MakeEffect make)
{
    TovrelAudioProcessor processor;
    auto* density = processor.apvts.getParameter(PluginParameters::DISTORTION_DENSITY);
    density->setValueNotifyingHost(density->convertTo0to1(0.3f));
    std::unique_ptr<Effect> effect = make();
    effect->initialize(2, (int)rate);
    effect->updateParams(processor.samplerParameters, false);
    auto input = stereoSample(blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::ScopedNoDenormals noDenormals;
    int block = 0;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        if (++block % 4 == 0)
            effect->updateParams(processor.samplerParameters, true);
        effect->process(buffer, blockSize, 0);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    setCounters(state, blockSize);
}

void BM_Reverb(benchmark::State& state)
{
    runEffect(state, [] { return std::make_unique<Reverb>(); });
}
void BM_Distortion(benchmark::State& state)
{
    runEffect(state, [] { return std::make_unique<Distortion>(); });
}
void BM_Chorus(benchmark::State& state)
{
    runEffect(state, [] { return std::make_unique<Chorus>(blockSize); });
}
void BM_Equaliser(benchmark::State& state)
{
    runEffect(state, [] { return std::make_unique<BandEQ>(); });
}

BENCHMARK(BM_Voice)->ArgName("effects")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reverb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Distortion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chorus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Equaliser)->Unit(benchmark::kMicrosecond);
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
