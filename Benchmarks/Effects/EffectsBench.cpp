// Cost of one voice's effects chain: a looping stereo 48 kHz sample played by one voice in 512-frame blocks
// at 48 kHz, with no effect and with all four effects on (after the envelope), side by side; and each effect
// alone on a stereo block.
//
// Counters: "ns_per_voice_frame" is the cost of the voice for one (stereo) frame; "realtime_voices" is how
// many such voices one core renders in real time.
//
//   cmake --build build-fx --target effects_bench && build-fx/Benchmarks/Effects/effects_bench

#include "Sampler/BandEQ.h"
#include "Sampler/Chorus.h"
#include "Sampler/Distortion.h"
#include "Sampler/Reverb.h"
#include "VoiceBench.h"

#include <memory>

namespace
{
using namespace benchsupport;

void BM_Voice(benchmark::State& state)
{
    const bool effects = state.range(0) != 0;
    Rig rig(1,
            [effects](Rig& r)
            {
                for (const auto* id :
                     {&PluginParameters::DISTORTION_ENABLED, &PluginParameters::CHORUS_ENABLED,
                      &PluginParameters::REVERB_ENABLED, &PluginParameters::EQ_ENABLED})
                    r.set(*id, effects ? 1.0f : 0.0f);
                r.set(PluginParameters::DISTORTION_DENSITY, 0.3f);
                r.set(PluginParameters::DISTORTION_HIGHPASS, 0.2f);
                r.set(PluginParameters::EQ_LOW_GAIN, -6.0f);
                r.set(PluginParameters::EQ_MID_GAIN, 3.0f);
                r.set(PluginParameters::EQ_HIGH_GAIN, 4.0f);
            });
    juce::AudioBuffer<float> out(2, blockSize);
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    // The chain starts its effects in the first block; time the steady state.
    rig.synth.renderNextBlock(out, midi, 0, blockSize);
    int running = 0;
    for (const auto& slot : rig.voice().effects)
        running += slot.initialized ? 1 : 0;
    if (running != (effects ? 4 : 0))
    {
        state.SkipWithError("the effects are not in the expected state");
        return;
    }
    for (auto _ : state)
    {
        out.clear();
        rig.synth.renderNextBlock(out, midi, 0, blockSize);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    setVoiceCounters(state, blockSize);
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
    setVoiceCounters(state, blockSize);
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
