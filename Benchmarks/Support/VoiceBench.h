#pragma once

// A processor's sample played by sampler voices in a bare synthesiser, for benchmarks of the voices' render:
// a looping stereo 48 kHz sample, 512-frame blocks at 48 kHz.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

namespace benchsupport
{
inline constexpr double rate = 48000.0;
inline constexpr int blockSize = 512;

/** Two sines per channel, a different phase on each. */
inline juce::AudioBuffer<float> stereoSample(int frames)
{
    juce::AudioBuffer<float> sample(2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            sample.setSample(
                ch, i, 0.3f * std::sin(0.031f * (float)i + (float)ch) + 0.2f * std::sin(0.0071f * (float)i));
    return sample;
}

struct Synth : juce::Synthesiser
{
    using juce::Synthesiser::startVoice;
};

/** Loads a 10-second sample with "Loop" on, lets `configure` set further parameters, then starts note 69 on
    `numVoices` voices (MIDI channels 1 to 16 in turn). */
struct Rig
{
    Rig(int numVoices, const std::function<void(Rig&)>& configure)
    {
        auto sample = stereoSample(48000 * 10);
        processor.loadSample(sample, 48000, true, "bench");
        set(PluginParameters::IS_LOOPING, 1.0f);
        configure(*this);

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

    CustomSamplerVoice& voice(int i = 0) { return *dynamic_cast<CustomSamplerVoice*>(synth.getVoice(i)); }

    TovrelAudioProcessor processor;
    Synth synth;
};

/** "ns_per_voice_frame": the cost of one voice for one (stereo) frame; "realtime_voices": how many such
   voices one core renders in real time. `voiceFrames` is what one iteration renders. */
inline void setVoiceCounters(benchmark::State& state, double voiceFrames)
{
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        voiceFrames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_voices"] =
        benchmark::Counter(voiceFrames / rate, benchmark::Counter::kIsIterationInvariantRate);
}
/** Starts `count` notes on the processor, one on each MIDI channel in turn, and renders twenty blocks so that
    every voice is well into its note. */
inline void startNotes(TovrelAudioProcessor& processor, int count)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        midi.addEvent(juce::MidiMessage::noteOn(1 + i % 16, 36 + i, 0.8f), i);
    juce::AudioBuffer<float> out(2, blockSize);
    for (int block = 0; block < 20; ++block)
    {
        processor.processBlock(out, midi);
        midi.clear();
    }
}
} // namespace benchsupport
