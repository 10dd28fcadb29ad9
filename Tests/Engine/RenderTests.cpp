// Rendering: the playback state machine, crossfades, gains and runs of frames without events.

#include "EngineRig.h"

using namespace testsupport;
namespace PP = PluginParameters;

namespace
{
/** A rig at the exact unit-speed rates with a ramp sample of `length` frames loaded. */
struct UnitRig : EngineRig
{
    explicit UnitRig(int length = 60000, int channels = 1) : EngineRig(UNIT_OUTPUT_RATE, 1, 64)
    {
        sample = rampSample(channels, length);
        load(sample, UNIT_SAMPLE_RATE);
    }

    void play(float velocity = 1.0f)
    {
        noteOn(UNIT_NOTE, velocity);
        ASSERT_EQ(voice().speed, 1.0f);
        ASSERT_FALSE(voice().isWaveform);
    }

    float x(int i, int ch = 0) const { return sample.getSample(ch, i); }

    juce::AudioBuffer<float> sample;
};

// Regions shorter than a twentieth of the sample rate play as waveforms; the regions here are longer.
constexpr int R = 20000; // region length
constexpr int E = R - 1; // last sample of a region starting at 0
constexpr int REL = 280; // a one-millisecond release, in frames

float equalPowerIn(float d, float length)
{
    return std::sqrt(0.5f + 0.5f * std::cos(3.14159274f + d * 3.14159274f / length));
}

float equalPowerOut(float d, float length)
{
    return std::sqrt(0.5f + 0.5f * std::cos(d * 3.14159274f / length));
}

//==============================================================================
// A note without loop

TEST(PlainNote, ReleasesAutomaticallySoThatTheReleaseEndsAtTheRegionEnd)
{
    UnitRig rig;
    rig.setBounds(0, E, 0, E);
    rig.set(PP::RELEASE, 1.0f);
    rig.play();
    const auto out = rig.render(R + 100);

    // The release starts in frame E - REL, whose advanced position exceeds E - REL; the next frame still has
    // gain 1 (release counter 0), the one after is the first below it.
    const int lastFull = E - REL + 1;
    for (int i = 0; i <= lastFull; ++i)
        ASSERT_FLOAT_EQ(out.getSample(0, i), rig.x(i)) << i;
    for (int i = lastFull + 1; i <= E; ++i)
    {
        const float e = 1.0f - (float)(i - lastFull) / (float)REL;
        ASSERT_NEAR(out.getSample(0, i), rig.x(i) * e, 1e-5f) << i;
    }
    // The frame whose advanced position exceeds the region's end is the last one written.
    EXPECT_GT(std::abs(out.getSample(0, E)), 0.0f);
    for (int i = E + 1; i < R + 100; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f) << i;
    EXPECT_EQ(rig.voice().context.state, STOPPED);
    EXPECT_FALSE(rig.voice().isVoiceActive());
}

TEST(PlainNote, WithoutReleaseStopsRightAfterTheRegionEnd)
{
    UnitRig rig;
    rig.setBounds(100, E, 0, E);
    rig.play();
    const auto out = rig.render(R);
    for (int i = 0; i < R - 100; ++i)
        ASSERT_FLOAT_EQ(out.getSample(0, i), rig.x(100 + i)) << i;
    for (int i = R - 100; i < R; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f) << i;
}

TEST(PlainNote, NoteOffReleasesEarlier)
{
    UnitRig rig;
    rig.set(PP::RELEASE, 1.0f);
    rig.play();
    rig.render(640);
    rig.noteOff(UNIT_NOTE);
    const auto out = rig.render(640);
    EXPECT_FLOAT_EQ(out.getSample(0, 1), rig.x(641)); // release counter still 0
    EXPECT_NEAR(out.getSample(0, 2), rig.x(642) * (1.0f - 1.0f / (float)REL), 1e-6f);
    EXPECT_GT(std::abs(out.getSample(0, REL)), 0.0f);
    EXPECT_EQ(out.getMagnitude(0, REL + 1, 640 - REL - 1), 0.0f);
    EXPECT_EQ(rig.voice().context.state, STOPPED);
}

//==============================================================================
// Loops

TEST(Loop, WrapsWithAnEqualPowerCrossfade)
{
    UnitRig rig;
    rig.setBounds(0, E, 0, E);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, 100.0f);
    rig.play();
    const int period = R - 100;
    const auto out = rig.render(3 * period);
    ASSERT_FLOAT_EQ(rig.voice().crossfadeLength, 100.0f);

    // The region plays until the head advances to E - 100, which wraps it to -1.
    for (int i = 0; i <= period - 2; ++i)
        ASSERT_FLOAT_EQ(out.getSample(0, i), rig.x(i)) << i;
    // Next frame: the head at -1 reads silence, the tail carries on where the head would have been.
    EXPECT_NEAR(out.getSample(0, period - 1), equalPowerOut(-1.0f, 100.0f) * rig.x(period - 1), 1e-6f);
    // Then the head at 0..99 fades in while the tail fades out, the squares of the gains adding to 1.
    for (int k = 0; k < 100; ++k)
    {
        const float gin = equalPowerIn((float)k, 100.0f);
        const float gout = equalPowerOut((float)k, 100.0f);
        ASSERT_NEAR(gin * gin + gout * gout, 1.0f, 1e-6f);
        ASSERT_NEAR(out.getSample(0, period + k), gin * rig.x(k) + gout * rig.x(period + k), 1e-5f) << k;
    }
    EXPECT_NEAR(out.getSample(0, period + 50), 0.70710678f * (rig.x(50) + rig.x(period + 50)), 1e-5f);
    // The head alone again, and the loop repeats every `period` frames.
    for (int i = period + 100; i < 2 * period - 2; ++i)
        ASSERT_FLOAT_EQ(out.getSample(0, i), rig.x(i - period)) << i;
    for (int i = period + 100; i < 2 * period; ++i)
        ASSERT_NEAR(out.getSample(0, i + period), out.getSample(0, i), 1e-6f) << i;
    EXPECT_EQ(rig.voice().context.state, PLAYING);
}

float largestStepOfALoopedSine(int crossfade)
{
    // A sine whose region does not hold a whole number of periods: a plain cut jumps by about 0.84 here.
    EngineRig rig(UNIT_OUTPUT_RATE);
    juce::AudioBuffer<float> sine(1, 30000);
    for (int i = 0; i < 30000; ++i)
        sine.setSample(0, i, std::sin(0.05f * (float)i));
    rig.load(sine, UNIT_SAMPLE_RATE);
    rig.setBounds(500, 500 + R, 500, 500 + R);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, (float)crossfade);
    rig.noteOn(UNIT_NOTE);
    const auto out = rig.render(3 * R);
    float largest = 0.0f;
    for (int i = 1; i < 3 * R; ++i)
        largest = std::max(largest, std::abs(out.getSample(0, i) - out.getSample(0, i - 1)));
    return largest;
}

TEST(Loop, HasNoDiscontinuityAtTheWrap)
{
    // The sine's own steps reach 0.05 (up to about 0.08 while two phases mix at equal power).
    EXPECT_LT(largestStepOfALoopedSine(400), 0.1f);
    EXPECT_GT(largestStepOfALoopedSine(0), 0.5f);
}

TEST(Loop, ZeroCrossfadeWrapsAtTheRegionEndWithoutATail)
{
    UnitRig rig;
    rig.setBounds(0, E, 0, E);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, 0.0f);
    rig.play();
    const auto out = rig.render(2 * R + 500);
    for (int i = 0; i <= E - 1; ++i)
        ASSERT_FLOAT_EQ(out.getSample(0, i), rig.x(i)) << i;
    // Advancing to the region's end wraps the head to -1 (silence for one frame), then the region repeats
    // unmixed.
    EXPECT_EQ(out.getSample(0, E), 0.0f);
    for (int i = R; i <= R + E - 1; ++i)
        ASSERT_FLOAT_EQ(out.getSample(0, i), rig.x(i - R)) << i;
    EXPECT_EQ(out.getSample(0, R + E), 0.0f);
    EXPECT_FALSE(rig.voice().context.isLoopCrossfading);
}

TEST(Loop, StartPortionPlaysOnceBeforeTheLoop)
{
    UnitRig rig;
    rig.setBounds(200, E, 0, E);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::LOOPING_HAS_START, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, 0.0f);
    rig.play();
    const auto out = rig.render(2 * R);
    for (int i = 0; i <= E - 1; ++i)
        ASSERT_FLOAT_EQ(out.getSample(0, i), rig.x(i)) << i;
    // The loop then restarts one before "Sample Start" and covers R - 200 frames.
    for (int m = 0; m < R - 200; ++m)
        ASSERT_FLOAT_EQ(out.getSample(0, E + m), rig.x(199 + m)) << m;
}

TEST(Loop, NoteOffWithoutEndPortionKeepsLoopingThroughTheRelease)
{
    UnitRig rig;
    rig.setBounds(0, E, 0, E);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, 50.0f);
    rig.set(PP::RELEASE, 2.0f);
    rig.play();
    rig.render(E - 300);
    rig.noteOff(UNIT_NOTE);
    const auto out = rig.render(700);
    // The release runs its 2 * REL frames (after the frame of the note-off) while the loop wraps underneath.
    for (int i = 0; i < 2 * REL - 1; ++i)
        ASSERT_GT(std::abs(out.getSample(0, i)) + std::abs(out.getSample(0, i + 1)), 0.0f) << i;
    EXPECT_EQ(out.getMagnitude(0, 2 * REL + 1, 700 - 2 * REL - 1), 0.0f);
    EXPECT_EQ(rig.voice().context.state, STOPPED);
    EXPECT_LT(rig.voice().context.position, 1000.0L); // it wrapped
}

TEST(Loop, NoteOffJumpsIntoTheEndPortionAndPlaysItOut)
{
    UnitRig rig;
    rig.setBounds(100, E, 0, E + 500);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::LOOPING_HAS_END, 1.0f);
    rig.set(PP::CROSSFADE_SAMPLES, 50.0f);
    rig.set(PP::RELEASE, 1.0f); // REL frames, within the 500-sample end portion
    rig.play();
    rig.render(1500);
    const long double before = rig.voice().context.position;
    ASSERT_EQ(before, 1600.0L);
    rig.noteOff(UNIT_NOTE);
    const auto out = rig.render(700);
    auto& v = rig.voice();
    ASSERT_FLOAT_EQ(v.releaseSamples, (float)REL);

    // Frame 0 still plays the loop; its transition jumps the head to E + 1.
    ASSERT_FLOAT_EQ(out.getSample(0, 0), rig.x(1600));
    // The crossfade's offset counts from "Sample End": 1 at the head's first frame in the end portion.
    for (int k = 0; k < 49; ++k)
    {
        const float expected = equalPowerIn((float)(k + 1), 50.0f) * rig.x(R + k) +
                               equalPowerOut((float)(k + 1), 50.0f) * rig.x(1601 + k);
        ASSERT_NEAR(out.getSample(0, 1 + k), expected, 1e-5f) << k;
    }
    // Head alone from R + 49; the release starts once the head passes E + 500 - REL.
    const int lastFull = 500 - REL;
    for (int k = 49; k <= lastFull; ++k)
        ASSERT_FLOAT_EQ(out.getSample(0, 1 + k), rig.x(R + k)) << k;
    for (int k = lastFull + 1; k < 500; ++k)
        ASSERT_NEAR(out.getSample(0, 1 + k), rig.x(R + k) * (1.0f - (float)(k - lastFull) / (float)REL),
                    1e-5f)
            << k;
    // The end portion ends when the head passes E + 500.
    for (int k = 500; k < 699; ++k)
        ASSERT_EQ(out.getSample(0, 1 + k), 0.0f) << k;
    EXPECT_EQ(v.context.state, STOPPED);
}

//==============================================================================
// Gains

struct VelocityCase
{
    float velocity;
    float expectedGain;
};

class VelocityGain : public ::testing::TestWithParam<VelocityCase>
{
};

TEST_P(VelocityGain, IsTheSquareAboveMinus100Decibels)
{
    UnitRig rig;
    rig.play(GetParam().velocity);
    const auto out = rig.render(100);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(out.getSample(0, i), rig.x(i) * GetParam().expectedGain, 1e-7f) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, VelocityGain,
                         ::testing::Values(VelocityCase{1.0f, 1.0f}, VelocityCase{0.5f, 0.25f},
                                           VelocityCase{0.0032f, 0.0032f * 0.0032f},
                                           VelocityCase{0.003f, 0.0f}, VelocityCase{0.0f, 0.0f}));

TEST(SampleGain, AppliesInDecibelsWithAFloor)
{
    UnitRig rig;
    rig.set(PP::SAMPLE_GAIN, -6.0f);
    rig.play();
    auto out = rig.render(64);
    EXPECT_NEAR(out.getSample(0, 10), rig.x(10) * 0.50118723f, 1e-6f);
    rig.set(PP::SAMPLE_GAIN, 12.0f);
    out = rig.render(64);
    EXPECT_NEAR(out.getSample(0, 10), rig.x(74) * 3.9810717f, 1e-5f);
}

//==============================================================================

TEST(Context, IsStoredOncePerBlockForTheViews)
{
    UnitRig rig;
    rig.play();
    rig.render(64);
    EXPECT_EQ(rig.voice().context.position, 64.0L);
    EXPECT_EQ(rig.voice().context.state, PLAYING);
    EXPECT_EQ(rig.voice().getEnvelopeGain(), 1.0f);
}

//==============================================================================
// Runs of frames without events take a tight loop; it must render exactly what the frame-by-frame path does.

struct WholeNoteCase
{
    const char* name;
    int note;          // 69 reads at unit speed, 76 about 1.5 (low-pass on), 57 about 0.6
    bool loop;         // loop the region
    bool startPortion; // loop start before the region start
    bool endPortion;   // loop end after the region end
    float crossfade;   // samples
    float attackMs;
    float releaseMs;
    int noteOffAt; // frames after the note-on; the whole length for notes that end by themselves
    int channels;
};

class QuietRuns : public ::testing::TestWithParam<WholeNoteCase>
{
};

constexpr int WHOLE_NOTE_FRAMES = 60000;

TEST_P(QuietRuns, RenderAWholeNoteExactlyAsFrameByFrame)
{
    const auto& p = GetParam();
    constexpr int TOTAL = WHOLE_NOTE_FRAMES;
    std::vector<juce::AudioBuffer<float>> outputs;
    std::vector<long double> positions;
    for (const bool fast : {true, false})
    {
        EngineRig rig(UNIT_OUTPUT_RATE, 1, 500);
        rig.load(rampSample(p.channels, 30000), UNIT_SAMPLE_RATE);
        rig.setBounds(2000, 21999, p.startPortion ? 500 : 2000, p.endPortion ? 26000 : 21999);
        rig.set(PP::IS_LOOPING, p.loop ? 1.0f : 0.0f);
        rig.set(PP::LOOPING_HAS_START, p.startPortion ? 1.0f : 0.0f);
        rig.set(PP::LOOPING_HAS_END, p.endPortion ? 1.0f : 0.0f);
        rig.set(PP::CROSSFADE_SAMPLES, p.crossfade);
        rig.set(PP::ATTACK, p.attackMs);
        rig.set(PP::ATTACK_SHAPE, 2.0f);
        rig.set(PP::RELEASE, p.releaseMs);
        rig.set(PP::RELEASE_SHAPE, -3.0f);
        rig.voice().useFastRuns = fast;
        rig.noteOn(p.note, 0.7f);
        ASSERT_FALSE(rig.voice().isWaveform);
        ASSERT_EQ(rig.voice().lowpassActive, p.note > 69);
        auto out = rig.render(p.noteOffAt, p.channels);
        rig.noteOff(p.note);
        out.setSize(p.channels, TOTAL, true, true, false);
        if (p.noteOffAt < TOTAL)
        {
            const auto rest = rig.render(TOTAL - p.noteOffAt, p.channels);
            for (int ch = 0; ch < p.channels; ++ch)
                out.copyFrom(ch, p.noteOffAt, rest, ch, 0, TOTAL - p.noteOffAt);
        }
        outputs.push_back(out);
        positions.push_back(rig.voice().context.position);
        ASSERT_EQ(rig.voice().context.state, STOPPED);
    }

    EXPECT_EQ(positions[0], positions[1]);
    for (int ch = 0; ch < p.channels; ++ch)
        for (int i = 0; i < TOTAL; ++i)
            ASSERT_EQ(outputs[0].getSample(ch, i), outputs[1].getSample(ch, i))
                << "channel " << ch << " frame " << i;
    EXPECT_GT(outputs[0].getMagnitude(0, 0, TOTAL), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuietRuns,
    ::testing::Values(
        WholeNoteCase{"PlainUnitSpeed", 69, false, false, false, 0.0f, 0.0f, 0.0f, WHOLE_NOTE_FRAMES, 1},
        WholeNoteCase{"PlainWithEnvelope", 76, false, false, false, 0.0f, 5.0f, 3.0f, WHOLE_NOTE_FRAMES, 2},
        WholeNoteCase{"PlainNoteOff", 57, false, false, false, 0.0f, 2.0f, 4.0f, 17000, 2},
        WholeNoteCase{"LoopFastReleased", 76, true, false, false, 300.0f, 1.0f, 20.0f, 45000, 2},
        WholeNoteCase{"LoopSlowNoCrossfade", 57, true, false, false, 0.0f, 0.0f, 2.0f, 50000, 1},
        WholeNoteCase{"LoopWithPortions", 76, true, true, true, 500.0f, 3.0f, 10.0f, 30000, 2},
        // Three octaves up: the filtered stretches of a block come in several pieces.
        WholeNoteCase{"LoopFarUpStereo", 105, true, false, false, 200.0f, 1.0f, 5.0f, 40000, 2},
        WholeNoteCase{"LoopLongCrossfadeThreeChannels", 69, true, true, false, 3000.0f, 10.0f, 1.0f, 50000,
                      3}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
