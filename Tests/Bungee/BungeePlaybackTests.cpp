// "Bungee" playback heard through the built module as a host plays it: pitch and speed set apart, and the
// hand-overs at loop wraps and at the jump into the end portion.

#include "TestSupport.h"

#include <cmath>

using testsupport::TempFolder;

namespace playbacktests
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double twoPi = 6.283185307179586;

juce::AudioBuffer<float> tone(int channels, int frames, double frequency, double amplitude = 0.5)
{
    juce::AudioBuffer<float> audio(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample(c, i, (float)(amplitude * std::sin(twoPi * frequency * i / rate)));
    return audio;
}

/** Mean frequency from the rising zero crossings of a stretch of a channel. */
double frequencyOf(const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    return testsupport::zeroCrossingFrequency(audio, channel, start, length, rate);
}

/** First and last frame at which the level, taken over a few milliseconds, reaches half of `level`. */
std::pair<int, int> audibleSpan(const juce::AudioBuffer<float>& audio, float level)
{
    const int window = 192;
    int first = -1, last = -1;
    for (int i = 0; i + window <= audio.getNumSamples(); i += 16)
        if (audio.getMagnitude(0, i, window) >= 0.5f * level)
        {
            if (first < 0)
                first = i + window / 2;
            last = i + window / 2;
        }
    return {first, last};
}

class BungeePlayback : public ::testing::Test
{
protected:
    void load(const juce::AudioBuffer<float>& audio,
              std::initializer_list<std::pair<const char*, juce::var>> properties = {})
    {
        plugin = testsupport::loadBuiltModuleWithSample(audio, rate, block, temp, properties);
        ASSERT_NE(plugin, nullptr);
        set("Playback Mode", "Bungee");
        set("Attack Time", "0");
        set("Release Time", "10");
    }

    void set(const char* name, const juce::String& text)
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

struct PitchSpeedCase
{
    int note;
    const char* speed;
    double pitchRatio;  // of the heard tone to the sample's
    double durationSec; // of the one-second sample
    double edgeSec;     // how far the heard start and end may lie from the note's: a grain's length
};

class PitchAndSpeed : public BungeePlayback, public ::testing::WithParamInterface<PitchSpeedCase>
{
};

// Note 69 plays the sample at its own pitch; "Playback Speed" changes only the duration, the note only the
// pitch, down to notes more than four octaves below (note 9 is five octaves down).
TEST_P(PitchAndSpeed, NoteSetsThePitchAndPlaybackSpeedTheDuration)
{
    const auto& k = GetParam();
    const double toneHz = 1600.0;
    load(tone(2, (int)rate, toneHz));
    set("Playback Speed", k.speed);

    const int frames = (int)(rate * (k.durationSec + 0.5));
    const auto audio = play({{0, juce::MidiMessage::noteOn(1, k.note, 1.0f)}}, frames);

    const auto [first, last] = audibleSpan(audio, 0.5f);
    EXPECT_NEAR(first / rate, 0.0, k.edgeSec);
    EXPECT_NEAR(last / rate, k.durationSec, k.edgeSec);
    EXPECT_EQ(audio.getMagnitude(0, std::min(frames - 1, (int)(rate * (k.durationSec + 0.02))), 2000), 0.0f);

    const int middle = (int)(rate * k.durationSec * 0.5);
    const int span = (int)(rate * std::min(0.4, k.durationSec * 0.6));
    const double expected = toneHz * k.pitchRatio;
    EXPECT_NEAR(frequencyOf(audio, 0, middle - span / 2, span), expected, 0.005 * expected);
    EXPECT_NEAR(frequencyOf(audio, 1, middle - span / 2, span), expected, 0.005 * expected);
}

INSTANTIATE_TEST_SUITE_P(Bungee, PitchAndSpeed,
                         ::testing::Values(
                             // A one-second tone at half speed lasts two seconds at the same pitch.
                             PitchSpeedCase{69, "0.5", 1.0, 2.0, 0.04},
                             // An octave up at speed 1 keeps the duration and doubles the pitch.
                             PitchSpeedCase{81, "1", 2.0, 1.0, 0.04},
                             PitchSpeedCase{62, "2", std::pow(2.0, -7.0 / 12.0), 0.5, 0.04},
                             // Five octaves down a grain spans about 0.17 s of output.
                             PitchSpeedCase{9, "1", 1.0 / 32.0, 1.0, 0.2}));

struct HandOverCase
{
    int note;
    const char* speed;
};

class LoopHandOver : public BungeePlayback, public ::testing::WithParamInterface<HandOverCase>
{
};

// Every wrap hands the running playback to the loop tail and restarts the head at the region's start; the
// equal-power crossfade between them must not step: no frame-to-frame step beyond what the tone itself (and
// the sum of two crossfaded copies of it) has.
TEST_P(LoopHandOver, LoopWrapsHandOverWithoutClicks)
{
    const auto& k = GetParam();
    const double toneHz = 480.0;
    const int loopLength = 24000;
    load(tone(2, 2 * loopLength, toneHz), {{"Sample Start", 0}, {"Sample End", loopLength - 1}});
    set("Loop", "On");
    set("Crossfade Samples", "2000");
    set("Playback Speed", k.speed);

    const int frames = 4 * loopLength;
    const auto audio = play({{0, juce::MidiMessage::noteOn(1, k.note, 1.0f)}}, frames);

    const double pitch = std::pow(2.0, (k.note - 69) / 12.0);
    const float natural = (float)(0.5 * twoPi * toneHz * pitch / rate);
    const float level = audio.getRMSLevel(0, 4000, 8000);
    ASSERT_GT(level, 0.2f);
    EXPECT_LT(testsupport::largestStep(audio, 0, 4000, frames), 1.5f * natural);
    EXPECT_LT(testsupport::largestStep(audio, 1, 4000, frames), 1.5f * natural);
    // The note keeps sounding through the wraps.
    for (int start = 4000; start + 4800 <= frames; start += 4800)
        EXPECT_GT(audio.getRMSLevel(0, start, 4800), 0.4f * level) << "at frame " << start;
}

INSTANTIATE_TEST_SUITE_P(Bungee, LoopHandOver,
                         ::testing::Values(HandOverCase{69, "1"}, HandOverCase{64, "0.7"},
                                           HandOverCase{76, "1.5"}));

// Note-off jumps into the end portion: the end tail continues the loop while the head starts after "Sample
// End"; the end portion then plays out.
TEST_F(BungeePlayback, EndPortionJumpHandsOverWithoutClicks)
{
    const double toneHz = 480.0;
    const int loopLength = 24000;
    load(tone(2, 3 * loopLength, toneHz),
         {{"Sample Start", 0}, {"Sample End", loopLength - 1}, {"Loop End", 3 * loopLength - 1}});
    set("Loop", "On");
    set("Loop With End", "On");
    set("Crossfade Samples", "500");

    const int noteOff = 57600; // 1.2 s, in the third pass of the loop
    const int frames = 3 * (int)rate;
    const auto audio = play(
        {{0, juce::MidiMessage::noteOn(1, 69, 1.0f)}, {noteOff, juce::MidiMessage::noteOff(1, 69, 0.0f)}},
        frames);

    const float natural = (float)(0.5 * twoPi * toneHz / rate);
    const float level = audio.getRMSLevel(0, 4000, 8000);
    ASSERT_GT(level, 0.2f);
    EXPECT_LT(testsupport::largestStep(audio, 0, 4000, frames), 1.5f * natural);
    // The end portion is two loop lengths long: it sounds on after the note-off and ends with it.
    EXPECT_GT(audio.getRMSLevel(0, noteOff + 2000, 40000), 0.7f * level);
    const auto [first, last] = audibleSpan(audio, 0.5f);
    EXPECT_NEAR(last, noteOff + 2 * loopLength, 0.04 * rate);
    (void)first;
}
} // namespace playbacktests
