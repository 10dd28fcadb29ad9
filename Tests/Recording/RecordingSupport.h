/*
 * Shared helpers for the recorder tests and the processor recording tests. FakeDevice is a
 * stand-alone juce::AudioIODevice that opens, starts and stops without doing anything and answers
 * with fixed values, apart from the sample rate it was given. The recorder can be started from it
 * in audioDeviceAboutToStart with no real hardware. expectSameAudio compares two buffers sample by
 * sample with exact float equality.
 */
#pragma once

// What the recorder's tests and the processor's recording tests share: a device that only reports its rate,
// and an exact comparison of audio.

#include "TestSupport.h"

#include <string>

namespace recordingtests
{
/** Just enough of a device for audioDeviceAboutToStart: it reports a sample rate. */
class FakeDevice : public juce::AudioIODevice
{
public:
    // The rate given here is the only value that varies. getAvailableSampleRates and
    // getCurrentSampleRate both report it, so a recorder started from this device takes its rate.
    explicit FakeDevice(double rate) : juce::AudioIODevice("Fake", "Fake"), rate(rate) {}
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {"1", "2"}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    // Opening succeeds at once with an empty error and ignores the channels, rate and buffer size
    // asked for. Because isOpen and isPlaying are always true, the device looks like it is already
    // running.
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    // The value 3 sets bits 0 and 1, so there are two active inputs, matching the two input names
    // above. No output bits are set.
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
};

// The sizes are checked with ASSERT first, so the loop below never reads past either buffer. A
// fatal failure in this helper returns only from the helper. FAIL stops at the first sample that
// differs, so a test reports one channel and frame, not every mismatch.
inline void expectSameAudio(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                            const std::string& what)
{
    ASSERT_EQ(actual.getNumChannels(), expected.getNumChannels()) << what;
    ASSERT_EQ(actual.getNumSamples(), expected.getNumSamples()) << what;
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (actual.getSample(c, i) != expected.getSample(c, i))
                FAIL() << what << ": channel " << c << " frame " << i;
}
} // namespace recordingtests
