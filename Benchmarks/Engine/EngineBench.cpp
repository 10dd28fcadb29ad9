// Rendering cost of N voices of a stereo 48 kHz sample in "Basic" mode, 512-frame blocks at 48 kHz, with the
// anti-aliasing low-pass off (unit speed) and on (speed 1.5).
//
// Counters: "ns_per_voice_frame" is the cost of one voice for one (stereo) frame; "realtime_voices" is how
// many such voices one core renders in real time (48000 frames a second each).
//
//   cmake --build build-engine --target engine_bench && build-engine/Benchmarks/Engine/engine_bench

#include "VoiceBench.h"

namespace
{
using namespace benchsupport;

void renderVoices(benchmark::State& state, bool lowpass)
{
    const int numVoices = (int)state.range(0);
    Rig rig(numVoices,
            [lowpass](Rig& r)
            {
                if (lowpass)
                {
                    // 7.02 semitones up: speed 1.5.
                    r.set(PluginParameters::SEMITONE_TUNING, 7.0f);
                    r.set(PluginParameters::CENT_TUNING, 2.0f);
                }
            });
    if (rig.voice().lowpassActive != lowpass)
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
        rig.synth.renderNextBlock(out, midi, 0, blockSize);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }

    setVoiceCounters(state, (double)numVoices * blockSize);
    state.counters["speed"] = rig.voice().speed;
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
