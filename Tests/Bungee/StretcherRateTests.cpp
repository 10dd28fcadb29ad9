// The time-stretcher driver's rates: the rate it declares for the lowest notes, the instance it takes back
// after a reset, and a pitch that crosses the lowest ratio during a note.

#include "AllocationCounter.h"
#include "StretcherSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace stretchertests;

//==============================================================================
// Pitch and declared rate

struct DeclaredRateCase
{
    int sampleRate;
    float pitch;
    float speed;
    float askedPitch;
    float extraRatio;
    int declaredRate;
    double askedSpeed;
};

class DeclaredRate : public ::testing::TestWithParam<DeclaredRateCase>
{
};

TEST_P(DeclaredRate, LowPitchesLowerTheDeclaredRateAndRaiseTheSpeed)
{
    const auto& k = GetParam();
    const auto sample = sine(1, 4 * k.sampleRate, 440.0);
    BungeeStretcher s(sample, k.sampleRate);
    s.setOutputRate(rate);
    s.initialize(1000.0L, k.pitch, k.speed);

    ASSERT_TRUE(s.hasInstance());
    EXPECT_FLOAT_EQ(s.getPitch(), k.askedPitch);
    EXPECT_NEAR(s.getExtraRatio(), k.extraRatio, 1e-4);
    EXPECT_EQ(s.getInstanceInputRate(), k.declaredRate);
    EXPECT_NEAR(s.getRequest().speed, k.askedSpeed, 1e-4);
    EXPECT_NEAR(s.getRequest().pitch, k.askedPitch, 1e-7);
    EXPECT_NEAR(s.getInputFramesPerOutput(), k.speed * (float)k.sampleRate / (float)rate, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Stretcher, DeclaredRate,
                         ::testing::Values(
                             // 0.0625 / 0.03 = 2.0833: the sample's rate is declared 2.0833 times lower,
                             // truncated (the single-precision quotient lies just below 23040 and 21168).
                             DeclaredRateCase{48000, 0.03f, 1.0f, 0.0625f, 2.083333f, 23039, 2.083333},
                             DeclaredRateCase{44100, 0.03f, 0.5f, 0.0625f, 2.083333f, 21167, 1.041667},
                             DeclaredRateCase{48000, 0.01f, 2.0f, 0.0625f, 6.25f, 7680, 12.5},
                             // At and above four octaves down the instance does all of it.
                             DeclaredRateCase{48000, 0.0625f, 1.0f, 0.0625f, 1.0f, 48000, 1.0},
                             DeclaredRateCase{48000, 0.5f, 3.0f, 0.5f, 1.0f, 48000, 3.0},
                             DeclaredRateCase{96000, 2.0f, 0.25f, 2.0f, 1.0f, 96000, 0.25}));

TEST(StretcherRates, FreshStretcherIsSilentAndRateSetUpSizesTheGrainInput)
{
    const auto sample = sine(2, 20000, 440.0);
    BungeeStretcher s(sample, rate);
    s.initialize(0.0L, 1.0f, 1.0f);
    EXPECT_FALSE(s.hasInstance());
    const auto silent = pullFrames(s, 2, 600);
    EXPECT_EQ(silent.getMagnitude(0, 600), 0.0f);

    s.setOutputRate(44100);
    ASSERT_TRUE(s.hasInstance());
    EXPECT_EQ(s.getInstanceInputRate(), rate);
    EXPECT_EQ(s.getOutputRate(), 44100);
    const auto table = grainstretch::Stretcher({rate, 44100}, 2);
    EXPECT_EQ(s.getInputCapacity(), 2 * table.maxInputFrameCount());

    s.reset(rate);
    EXPECT_FALSE(s.hasInstance());
    EXPECT_EQ(s.getOutputRate(), 0);
    s.setOutputRate(0);
    EXPECT_FALSE(s.hasInstance());
}

// A sample load resets the stretcher and sets its rate again: an instance that fits the new sample's rates
// and channels is taken back without allocating, and it plays the new sample exactly from its start.
TEST(StretcherRates, RateSetUpAfterAResetTakesBackAFittingInstance)
{
    juce::AudioBuffer<float> sample = noise(2, 30000, 1);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(2000.0L, 1.0f, 1.0f);
    pullFrames(s, 2, 5000);

    sample.makeCopyOf(noise(2, 30000, 2));
    s.reset(rate);
    EXPECT_FALSE(s.hasInstance());
    {
        SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
        testsupport::AllocationCounter counter;
        s.setOutputRate(rate);
        EXPECT_EQ(counter.count(), 0u);
    }
    ASSERT_TRUE(s.hasInstance());
    const int capacity = s.getInputCapacity();
    s.initialize(1000.0L, 1.0f, 1.0f);
    auto out = pullFrames(s, 2, 8000);
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(largestDifference(out.getReadPointer(c), sample.getReadPointer(c, 1000), 8000), 1.0e-4f)
            << c;

    // Another channel count or rate needs another instance.
    sample.makeCopyOf(noise(1, 30000, 3));
    s.reset(rate);
    s.setOutputRate(rate);
    ASSERT_TRUE(s.hasInstance());
    EXPECT_EQ(s.getInputCapacity(), capacity / 2);
    s.initialize(1000.0L, 1.0f, 1.0f);
    out = pullFrames(s, 1, 8000);
    EXPECT_LT(largestDifference(out.getReadPointer(0), sample.getReadPointer(0, 1000), 8000), 1.0e-4f);

    s.reset(44100);
    s.setOutputRate(rate);
    EXPECT_EQ(s.getInstanceInputRate(), 44100);
    EXPECT_EQ(s.getOutputRate(), rate);
}

//==============================================================================
// Pitch crossing the lowest ratio during a note

struct CrossingCase
{
    float startPitch;
    float newPitch;
    float heardPitch;
};

class PitchCrossing : public ::testing::TestWithParam<CrossingCase>
{
};

// The instance keeps the declared rate it was made with until the next initialisation; the grains are asked
// relative to that rate, so the playback keeps its speed and the sound reaches the new pitch, or holds at the
// lowest pitch that instance can reach.
TEST_P(PitchCrossing, NewPitchAndSpeedHoldWithTheRunningInstance)
{
    const auto& k = GetParam();
    const double toneHz = 4400.0;
    const auto sample = sine(1, 5 * rate, toneHz);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(1000.0L, k.startPitch, 1.0f);
    const int declared = s.getInstanceInputRate();
    pullFrames(s, 1, 4000);

    s.setPitchAndSpeed(k.newPitch, 1.0f);
    const auto out = pullFrames(s, 1, 3 * rate);
    EXPECT_EQ(s.getInstanceInputRate(), declared);
    EXPECT_NEAR(zeroCrossingFrequency(out, rate, rate, rate), toneHz * k.heardPitch,
                0.01 * toneHz * k.heardPitch);

    // The source position of the frames handed out advances one source frame per output frame.
    const auto& chunk = s.getChunk();
    const double first = chunk.request[0]->position;
    const double position =
        first + s.getOutputIndex() * (chunk.request[1]->position - first) / (double)chunk.frameCount;
    // Within about one grain of the lowest notes: when the grain size changes, the stretcher's output shifts
    // by a part of a grain once.
    EXPECT_NEAR(position, 1000.0 + 4000.0 + 3.0 * rate, 6000.0);
}

INSTANTIATE_TEST_SUITE_P(Stretcher, PitchCrossing,
                         ::testing::Values(
                             // Up across 0.0625: the lowered declared rate stays, the pitch is reached.
                             CrossingCase{0.05f, 0.1f, 0.1f}, CrossingCase{0.04f, 0.05f, 0.05f},
                             // Down beyond what the instance reaches: held at its lowest pitch.
                             CrossingCase{0.1f, 0.05f, 0.0625f}, CrossingCase{0.05f, 0.04f, 0.05f}));
