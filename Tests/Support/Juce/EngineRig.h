#pragma once

#include "PluginProcessor.h"
#include "Sampler/CustomSamplerVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace testsupport
{
/** A synthesiser whose tests can start a voice directly. */
struct TestSynth : juce::Synthesiser
{
    using juce::Synthesiser::handleMidiEvent;
    using juce::Synthesiser::startVoice;
};

/** Voices of our own over a real processor's parameters, State and sample buffer. */
class EngineRig
{
public:
    explicit EngineRig(double outputRate = 100000.0, int numVoices = 1, int blockSize = 64)
        : rate(outputRate), block(blockSize)
    {
        synth.addSound(new BlankSynthesizerSound());
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice(new CustomSamplerVoice(processor.samplerParameters, blockSize, false));
        // The envelope's defaults would shape every test: start from a flat, instant envelope.
        set(PluginParameters::ATTACK, 0.0f);
        set(PluginParameters::RELEASE, 0.0f);
        set(PluginParameters::RELEASE_SHAPE, 0.0f);
    }

    /** Installs `sample` as the processor does after a load and prepares the voices for it. */
    void load(juce::AudioBuffer<float> sample, int sampleRate)
    {
        processor.loadSample(sample, sampleRate, true, "test");
        for (int i = 0; i < synth.getNumVoices(); ++i)
            voice(i).initializeSample();
        synth.setCurrentPlaybackSampleRate(rate);
    }

    CustomSamplerVoice& voice(int i = 0) { return *dynamic_cast<CustomSamplerVoice*>(synth.getVoice(i)); }

    void set(const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    void setBounds(int sampleStart, int sampleEnd, int loopStart, int loopEnd)
    {
        processor.pluginState.sampleStart.store(sampleStart);
        processor.pluginState.sampleEnd.store(sampleEnd);
        processor.pluginState.loopStart.store(loopStart);
        processor.pluginState.loopEnd.store(loopEnd);
    }

    void noteOn(int note, float velocity = 1.0f, int channel = 1) { synth.noteOn(channel, note, velocity); }
    void noteOff(int note) { synth.noteOff(1, note, 0.0f, true); }
    void wheel(int value) { synth.handleMidiEvent(juce::MidiMessage::pitchWheel(1, value)); }

    /** Renders n frames in blocks of the rig's block size. */
    juce::AudioBuffer<float> render(int n, int outputChannels = 1)
    {
        juce::AudioBuffer<float> out(outputChannels, n);
        out.clear();
        juce::MidiBuffer midi;
        for (int start = 0; start < n; start += block)
            synth.renderNextBlock(out, midi, start, std::min(block, n - start));
        return out;
    }

    TovrelAudioProcessor processor;
    TestSynth synth;
    double rate;
    int block;
};

/** Rates at which note 69 with the wheel centred reads exactly one source sample per frame: the wheel's
    centre is a hair sharp (2^(1 / (12 * 16383))), and this sample rate sits just as far below the output
   rate. One millisecond is 280 frames. */
inline constexpr double UNIT_OUTPUT_RATE = 280000.0;
inline constexpr int UNIT_SAMPLE_RATE = 279999;
inline constexpr int UNIT_NOTE = 69;

/** A sample whose every frame differs: a slow ramp plus a little of a fast sine. */
inline juce::AudioBuffer<float> rampSample(int numChannels, int numSamples)
{
    juce::AudioBuffer<float> b(numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(ch, i,
                        0.5f * (float)i / (float)numSamples + 0.25f * std::sin(0.37f * (float)i + (float)ch) +
                            0.1f * (float)ch);
    return b;
}

inline juce::AudioBuffer<float> constantSample(int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> b(numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), value, numSamples);
    return b;
}

/** The read with the kernel written out tap by tap, as its definition states it (no filter). */
inline float directLanczos(const float* x, int length, long double position)
{
    const int i0 = (int)std::floor(position);
    float sum = 0.0f;
    for (int k = -4; k <= 5; ++k)
    {
        const int j = i0 + k;
        const float v = (j < 0 || j >= length) ? 0.0f : x[j];
        const float d = (float)(position - (long double)i0 - (long double)k);
        const float w = d == 0.0f ? 1.0f
                                  : 5.0f * std::sin(3.14159274f * d) * std::sin(3.14159274f * d / 5.0f) *
                                        0.101321176f / (d * d);
        sum += w * v;
    }
    return sum;
}
} // namespace testsupport
