// A voice in "Bungee" playback: its stretchers over the loaded sample, the further channels read from the
// stash, and blocks that stay off the heap through wraps, jumps and pitch changes.

#include "AllocationCounter.h"
#include "EngineRig.h"
#include "TestSupport.h"

#include <cmath>

namespace PP = PluginParameters;
using testsupport::EngineRig;

namespace voicetests
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> stereoTone(int frames, double frequency, float rightGain)
{
    juce::AudioBuffer<float> b(2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const float v = 0.5f * (float)std::sin(6.283185307179586 * frequency * i / rate);
        b.setSample(0, i, v);
        b.setSample(1, i, rightGain * v);
    }
    return b;
}

BungeeStretcher* stretchersOf(CustomSamplerVoice& v, int k)
{
    return k == 0 ? &v.mainStretcher : (k == 1 ? &v.loopTailStretcher : &v.endTailStretcher);
}

TEST(BungeeVoice, RateSetUpMakesTheStretchersInBungeePlaybackAndZeroIsIgnored)
{
    EngineRig rig(rate, 1, 256);
    rig.set(PP::PLAYBACK_MODE, 1.0f);
    rig.load(stereoTone(48000, 440.0, 1.0f), 44100);
    auto& v = rig.voice();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(stretchersOf(v, k)->hasInstance()) << k;
        EXPECT_EQ(stretchersOf(v, k)->getOutputRate(), 48000);
        EXPECT_EQ(stretchersOf(v, k)->getInstanceInputRate(), 44100);
    }
    {
        // The synthesiser hands the rate again to every voice it takes in, on the audio thread: the
        // stretchers made for it are kept.
        testsupport::AllocationCounter counter;
        v.setCurrentPlaybackSampleRate(rate);
        EXPECT_EQ(counter.count(), 0u);
    }
    v.setCurrentPlaybackSampleRate(0.0);
    EXPECT_EQ(v.getSampleRate(), rate);
    EXPECT_EQ(v.mainStretcher.getOutputRate(), 48000);
    EXPECT_TRUE(v.mainStretcher.hasInstance());

    // A new sample resets them; the rate set-up that follows every load (the processor's, done here by hand)
    // makes them again.
    rig.load(stereoTone(24000, 440.0, 1.0f), 48000);
    EXPECT_FALSE(v.mainStretcher.hasInstance());
    v.setCurrentPlaybackSampleRate(rate);
    EXPECT_EQ(v.mainStretcher.getInstanceInputRate(), 48000);
}

TEST(BungeeVoice, BasicPlaybackAlsoMakesTheStretchersSoTheFirstBungeeNoteAllocatesNothing)
{
    EngineRig rig(rate, 1, 256);
    rig.load(stereoTone(3 * 9600, 440.0, 1.0f), 48000);
    auto& v = rig.voice();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(stretchersOf(v, k)->hasInstance()) << k;
        EXPECT_EQ(stretchersOf(v, k)->getInstanceInputRate(), 48000) << k;
    }

    // Switched to "Bungee" after the load, the note plays on the stretchers made at the rate set-up: its
    // blocks allocate nothing, through a wrap and the jump into the end portion.
    rig.set(PP::PLAYBACK_MODE, 1.0f);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::LOOPING_HAS_END, 1.0f);
    rig.set(PP::RELEASE, 200.0f);
    rig.setBounds(0, 9599, 0, 3 * 9600 - 1);
    juce::AudioBuffer<float> out(2, 4 * 9600);
    out.clear();
    juce::MidiBuffer midi;
    {
        SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
        rig.noteOn(69);
        testsupport::AllocationCounter counter;
        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            if (start == 2 * 9600)
                rig.noteOff(69);
            rig.synth.renderNextBlock(out, midi, start, 256);
        }
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_GT(out.getMagnitude(0, 1000, 3000), 0.2f);
    EXPECT_GT(out.getMagnitude(0, 2 * 9600, 9600), 0.2f);
}

TEST(BungeeVoice, FurtherChannelsPlayTheStashedFrames)
{
    // The right channel is the left one times -0.5; through the stretcher and the stash it stays so.
    EngineRig rig(rate, 1, 256);
    rig.set(PP::PLAYBACK_MODE, 1.0f);
    rig.set(PP::SPEED_FACTOR, 0.8f);
    rig.load(stereoTone(48000, 440.0, -0.5f), 48000);
    rig.noteOn(64);
    const auto out = rig.render(12000, 2);
    ASSERT_GT(out.getMagnitude(0, 2000, 8000), 0.2f);
    float worst = 0.0f;
    for (int i = 0; i < 12000; ++i)
        worst = std::max(worst, std::abs(out.getSample(1, i) + 0.5f * out.getSample(0, i)));
    EXPECT_LT(worst, 1.0e-5f);
}

struct BelowReachCase
{
    const char* parameter; // moved during the note
    float value;
    double heardRatio; // pitch ratio after the wrap
};

class PitchBelowReach : public ::testing::TestWithParam<BelowReachCase>
{
};

// Note 21 plays the sample four octaves down, the lowest its stretcher's instance reaches. The tuning or the
// wheel then takes the note further down: until the next loop wrap the pitch holds at that lowest ratio;
// from the wrap on, the head plays on an instance that reaches the new pitch (made ahead, at the rate
// set-up), so the note sounds where it was taken, and the blocks allocate nothing.
TEST_P(PitchBelowReach, APlayingNoteTakenBelowItsInstancesReachGetsThereAtTheNextWrap)
{
    const auto& k = GetParam();
    const double toneHz = 4400.0;
    EngineRig rig(rate, 1, 512);
    rig.set(PP::PLAYBACK_MODE, 1.0f);
    rig.load(stereoTone(48000, toneHz, 1.0f), 48000);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, 1000.0f);
    rig.setBounds(0, 47999, 0, 47999);
    rig.noteOn(21);
    rig.render(2048, 1);
    if (juce::String(k.parameter) == "wheel")
        rig.wheel((int)k.value);
    else
        rig.set(k.parameter, k.value);

    // The head advances one source frame per output frame: the loop wraps after about 47000 frames.
    juce::AudioBuffer<float> out(1, 70000);
    out.clear();
    juce::MidiBuffer midi;
    testsupport::AllocationCounter counter;
    for (int start = 0; start < out.getNumSamples(); start += 512)
        rig.synth.renderNextBlock(out, midi, start, std::min(512, out.getNumSamples() - start));
    EXPECT_EQ(counter.count(), 0u);

    const double lowest = toneHz / 16.0;
    EXPECT_NEAR(testsupport::zeroCrossingFrequency(out, 0, 10000, 30000, rate), lowest, 0.01 * lowest);
    const double expected = toneHz / 16.0 * k.heardRatio;
    EXPECT_NEAR(testsupport::zeroCrossingFrequency(out, 0, 52000, 18000, rate), expected, 0.01 * expected);
}

INSTANTIATE_TEST_SUITE_P(Bungee, PitchBelowReach,
                         ::testing::Values(BelowReachCase{"Semitone Tuning", -12.0f, 0.5},
                                           BelowReachCase{"Cent Tuning", -50.0f, 0.9715319411536059},
                                           // The wheel's bottom: one semitone down.
                                           BelowReachCase{"wheel", 0.0f, 0.9438743126816935}));

struct AllocationCase
{
    int note;
    int wheelDuringNote; // moved after the note starts
};

class BungeeAllocation : public ::testing::TestWithParam<AllocationCase>
{
};

// After the note start, blocks allocate nothing: not at loop wraps, not at the jump into the end portion, not
// when the wheel takes the pitch across four octaves down during the note.
TEST_P(BungeeAllocation, BlocksThroughWrapsAndJumpsAllocateNothing)
{
    const auto& k = GetParam();
    EngineRig rig(rate, 1, 256);
    rig.set(PP::PLAYBACK_MODE, 1.0f);
    rig.load(stereoTone(3 * 9600, 440.0, 0.7f), 48000);
    // A load switches the loops off: they are set after it.
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::LOOPING_HAS_END, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, 1000.0f);
    rig.set(PP::RELEASE, 20.0f);
    rig.setBounds(0, 9599, 0, 3 * 9600 - 1);
    rig.noteOn(k.note);
    rig.render(256, 2);

    // The rig's own render makes its output buffer: these blocks go into buffers made beforehand.
    juce::AudioBuffer<float> looping(2, 5 * 9600), ending(2, 3 * 9600);
    looping.clear();
    ending.clear();
    juce::MidiBuffer midi;
    const auto renderInto = [&](juce::AudioBuffer<float>& out)
    {
        for (int start = 0; start < out.getNumSamples(); start += 256)
            rig.synth.renderNextBlock(out, midi, start, std::min(256, out.getNumSamples() - start));
    };

    testsupport::AllocationCounter counter;
    rig.wheel(k.wheelDuringNote);
    renderInto(looping);
    rig.noteOff(k.note);
    renderInto(ending);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(looping.getMagnitude(0, 0, 5 * 9600), 0.05f);
    EXPECT_GT(ending.getMagnitude(0, 0, 9600), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Bungee, BungeeAllocation,
                         ::testing::Values(AllocationCase{69, 8192}, AllocationCase{76, 12000},
                                           // Note 21 is exactly four octaves down: the wheel goes below it.
                                           AllocationCase{21, 0},
                                           // Note 20 starts below it: the wheel brings it above.
                                           AllocationCase{20, 16383}));

TEST(BungeeVoice, ProcessorLoadGivesEveryPoolVoiceItsStretchersInBungeePlayback)
{
    auto processor = testsupport::makeProcessor(48000.0, 512);
    auto* mode = processor->apvts.getParameter(PP::PLAYBACK_MODE);
    mode->setValueNotifyingHost(mode->convertTo0to1(1.0f));
    auto sample = stereoTone(24000, 440.0, 1.0f);
    processor->loadSample(sample, 48000, true, "bungee");
    for (auto* voice : processor->samplerVoices)
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(stretchersOf(*voice, k)->hasInstance()) << k;

    juce::AudioBuffer<float> out(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 69, 1.0f), 0);
    for (int b = 0; b < 8; ++b)
    {
        out.clear();
        processor->processBlock(out, midi);
        midi.clear();
    }
    EXPECT_GT(out.getMagnitude(0, 0, 512), 0.2f);
}
} // namespace voicetests
