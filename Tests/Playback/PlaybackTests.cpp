// Basic playback heard through the built module, the way a host plays it: a sample restored with a project,
// MIDI in, audio out.

#include "TestSupport.h"

using testsupport::TempFolder;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** The sample as the module holds it after a project restore: 16-bit. */
juce::AudioBuffer<float> quantised(const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> out(audio);
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample(c, i,
                          (float)juce::roundToInt(juce::jlimit(-1.0f, 1.0f, out.getSample(c, i)) * 32767.0f) /
                              32768.0f);
    return out;
}

juce::AudioBuffer<float> tone(int channels, int frames,
                              std::initializer_list<std::pair<double, double>> partials)
{
    juce::AudioBuffer<float> audio(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            double v = 0.0;
            for (const auto& [frequency, gain] : partials)
                v += gain * std::sin(juce::MathConstants<double>::twoPi * frequency * i / rate);
            audio.setSample(c, i, (float)v);
        }
    return audio;
}

/** Energy of one frequency in a stretch of a channel (Goertzel). */
double energyAt(const juce::AudioBuffer<float>& audio, int channel, int start, int length, double frequency)
{
    const double w = juce::MathConstants<double>::twoPi * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double s0 = audio.getSample(channel, i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (length * length);
}

class Playback : public ::testing::Test
{
protected:
    /** Loads `audio` into the built module as a project would, then applies the tree edits. */
    void load(const juce::AudioBuffer<float>& audio,
              std::initializer_list<std::pair<const char*, juce::var>> properties = {})
    {
        plugin = testsupport::loadBuiltModuleWithSample(audio, rate, block, temp, properties);
        ASSERT_NE(plugin, nullptr);
    }

    void set(const char* name, const char* text)
    {
        ASSERT_TRUE(hostkit::setParameterText(*plugin, name, text)) << name;
    }

    juce::AudioBuffer<float> play(std::vector<hostkit::TimedMidi> events, int frames)
    {
        return hostkit::render(*plugin, events, frames, block);
    }

    TempFolder temp;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F(Playback, RootNoteReproducesTheSampleTimesTheGains)
{
    const auto sample = tone(2, 24000, {{220.0, 0.5}, {1310.0, 0.2}});
    load(sample);
    const auto audio = play({{0, juce::MidiMessage::noteOn(1, 69, 0.5f)}}, 12000);
    const auto expected = quantised(sample);

    // Velocity 0.5 travels as the MIDI byte 64 and gives a gain of (64/127)^2; past the 1 ms attack every
    // frame is the sample's own. (The centred wheel is a hair sharp, so the reading drifts off the integer
    // positions by a few thousandths of a frame over the stretch compared.)
    const float gain = juce::square(64.0f / 127.0f);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 200; i < 3000; ++i)
            worst = juce::jmax(worst, std::abs(audio.getSample(c, i) - gain * expected.getSample(c, i)));
    EXPECT_LT(worst, 2.0e-4f);
    EXPECT_GT(audio.getMagnitude(0, 200, 11000), 0.1f);
}

TEST_F(Playback, SampleGainIsApplied)
{
    const auto sample = tone(1, 24000, {{220.0, 0.5}});
    load(sample);
    set("Sample Gain", "-6");
    const auto audio = play({{0, juce::MidiMessage::noteOn(1, 69, 1.0f)}}, 6000);
    EXPECT_NEAR(audio.getMagnitude(0, 1000, 4000), 0.5f * juce::Decibels::decibelsToGain(-6.0f), 5.0e-3f);
    // A mono sample sounds on both sides alike.
    EXPECT_NEAR(audio.getMagnitude(1, 1000, 4000), audio.getMagnitude(0, 1000, 4000), 1.0e-4f);
}

TEST_F(Playback, OctaveUpPlaysTwiceAsFastWithTheLowPassOn)
{
    // A 20 kHz partial read twice as fast folds back to 8 kHz unless the anti-aliasing low-pass removes it.
    const auto sample = tone(1, 48000, {{300.0, 0.5}, {20000.0, 0.2}});
    load(sample);
    const auto audio = play({{0, juce::MidiMessage::noteOn(1, 81, 1.0f)}}, 20000);

    const double fundamental = energyAt(audio, 0, 2000, 16000, 600.0);
    EXPECT_GT(fundamental, 0.01);
    EXPECT_LT(energyAt(audio, 0, 2000, 16000, 300.0), fundamental * 1.0e-4);

    // Lo-fi reading skips the low-pass: the fold-back is far louder.
    load(sample);
    set("Lo-fi Resampling", "On");
    const auto lofi = play({{0, juce::MidiMessage::noteOn(1, 81, 1.0f)}}, 20000);
    EXPECT_GT(energyAt(lofi, 0, 2000, 16000, 8000.0), 100.0 * energyAt(audio, 0, 2000, 16000, 8000.0));
}

TEST_F(Playback, LoopWrapsWithoutAClick)
{
    // 220.5 cycles in the loop: a wrap without a crossfade would jump by the whole signal.
    const int loopLength = 48000;
    const auto sample = tone(1, loopLength + 10, {{220.5, 0.5}});
    load(sample, {{"Sample Start", 0}, {"Sample End", loopLength - 1}});
    set("Loop", "On");
    set("Crossfade Samples", "2000");
    const auto audio = play({{0, juce::MidiMessage::noteOn(1, 69, 1.0f)}}, 3 * loopLength);

    const float ownStep = testsupport::largestStep(audio, 0, 1000, loopLength - 3000);
    const float worst = testsupport::largestStep(audio, 0, 1000, 3 * loopLength - 10);
    EXPECT_GT(audio.getMagnitude(0, 2 * loopLength, loopLength - 10), 0.3f); // still sounding
    EXPECT_LT(worst, ownStep * 1.2f);
}

TEST_F(Playback, NoteOffOnALoopWithAnEndPortionPlaysTheEndPortionOut)
{
    // The loop holds 300 Hz; the end portion after it holds 1200 Hz.
    const int loopEnd = 24000, total = 36000;
    auto sample = tone(1, total, {{300.0, 0.5}});
    const auto ending = tone(1, total, {{1200.0, 0.5}});
    sample.copyFrom(0, loopEnd, ending, 0, loopEnd, total - loopEnd);
    load(sample, {{"Sample Start", 0}, {"Sample End", loopEnd - 1}, {"Loop End", total - 1}});
    set("Loop", "On");
    set("Loop With End", "On");
    set("Crossfade Samples", "500");
    set("Release Time", "5000");

    const int noteOff = 30000;
    const auto audio =
        play({{0, juce::MidiMessage::noteOn(1, 69, 1.0f)}, {noteOff, juce::MidiMessage::noteOff(1, 69)}},
             noteOff + 20000);

    // Before the note-off: the loop only. After it: the end portion, once, then silence.
    EXPECT_GT(energyAt(audio, 0, 26000, 4000, 300.0), 100.0 * energyAt(audio, 0, 26000, 4000, 1200.0));
    EXPECT_GT(energyAt(audio, 0, noteOff + 2000, 6000, 1200.0),
              100.0 * energyAt(audio, 0, noteOff + 2000, 6000, 300.0));
    EXPECT_LT(audio.getMagnitude(0, noteOff + 14000, 5000), 1.0e-4f);
}
