// Cost of "Bungee" playback for one stereo voice at 48 kHz.
//
// "Stretcher": the driver alone, channel 0 pulling frame by frame and stashing channel 1, at several pitch
// ratios and speeds (no wraps). "Voice": one looping voice rendered in 512-frame blocks, with a wrap (a
// hand-over and a pre-roll) every 0.5 s of the sample.
//
// Counter "core_percent" is the share of one core that one stereo voice takes in real time.
//
//   cmake --build build-bungee --target bungee_bench && build-bungee/Benchmarks/Bungee/bungee_bench

#include "PluginProcessor.h"
#include "Sampler/Stretcher.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> material(int frames)
{
    // A sustained harmonic tone with a slow beat, different in each channel.
    juce::AudioBuffer<float> sample(2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += 0.3 / h * std::sin(6.283185307179586 * 220.0 * h * t + ch);
            sample.setSample(ch, i, (float)(v * (0.8 + 0.2 * std::sin(6.283185307179586 * 0.5 * t))));
        }
    return sample;
}

void setCoreShare(benchmark::State& state, std::int64_t frames)
{
    state.SetItemsProcessed(frames);
    state.counters["core_percent"] = benchmark::Counter(
        (double)frames / (100.0 * rate), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: pitch in cents, speed in percent.
void Stretcher(benchmark::State& state)
{
    const float pitch = (float)std::pow(2.0, (double)state.range(0) / 1200.0);
    const float speed = (float)state.range(1) / 100.0f;
    static const auto sample = material(48000 * 60);
    BungeeStretcher stretcher(sample, 48000);
    stretcher.setOutputRate(48000);
    stretcher.initialize(1000.0L, pitch, speed);
    juce::AudioBuffer<float> stash(1, blockSize);
    float sink = 0.0f;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            sink += stretcher.pull(stash, i) + stash.getSample(0, i);
        frames += blockSize;
        // Stay inside the sample: start again well before its end.
        if (stretcher.getChunk().request[0] != nullptr &&
            stretcher.getChunk().request[0]->position > 40.0 * rate)
        {
            state.PauseTiming();
            stretcher.initialize(1000.0L, pitch, speed);
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(sink);
    setCoreShare(state, frames);
}
BENCHMARK(Stretcher)
    ->ArgNames({"cents", "speed%"})
    ->Args({0, 100})
    ->Args({0, 50})
    ->Args({0, 200})
    ->Args({700, 100})
    ->Args({-700, 100})
    ->Args({-1200, 100})
    ->Args({1200, 100});

struct Synth : juce::Synthesiser
{
    using juce::Synthesiser::startVoice;
};

void Voice(benchmark::State& state)
{
    TovrelAudioProcessor processor;
    auto sample = material(48000 * 2);
    processor.loadSample(sample, 48000, true, "bench");
    const auto set = [&](const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    };
    set(PluginParameters::PLAYBACK_MODE, 1.0f);
    set(PluginParameters::IS_LOOPING, 1.0f);
    set(PluginParameters::SPEED_FACTOR, 0.8f);
    processor.pluginState.sampleStart.store(0);
    processor.pluginState.sampleEnd.store(24000 - 1);

    Synth synth;
    auto* sound = synth.addSound(new BlankSynthesizerSound());
    synth.addVoice(new CustomSamplerVoice(processor.samplerParameters, blockSize, true));
    synth.setCurrentPlaybackSampleRate(rate);
    synth.startVoice(synth.getVoice(0), sound, 1, (int)state.range(0), 1.0f);

    juce::AudioBuffer<float> out(2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        out.clear();
        synth.renderNextBlock(out, midi, 0, blockSize);
        frames += blockSize;
    }
    benchmark::DoNotOptimize(out.getSample(0, 0));
    setCoreShare(state, frames);
}
BENCHMARK(Voice)->ArgName("note")->Arg(69)->Arg(76)->Arg(57)->Arg(20);
} // namespace
