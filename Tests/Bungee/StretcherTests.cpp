// The time-stretcher driver at its edges: silence outside the sample, the stash, the hand-over between
// stretchers and the speeds it must survive.

#include "StretcherSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace stretchertests;

//==============================================================================
// Silence outside the sample

class SampleEdges : public ::testing::TestWithParam<double>
{
};

TEST_P(SampleEdges, GrainsReachingOutsideTheSampleArePaddedWithSilence)
{
    const double start = GetParam();
    const int length = 6000;
    const auto sample = noise(1, length);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize((long double)start, 1.0f, 1.0f);
    const int n = 16000;
    const auto out = pullFrames(s, 1, n);
    const float* y = out.getReadPointer(0);
    const float* x = sample.getReadPointer(0);
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const double source = start + i;
        const float expected = source >= 0.0 && source < length ? x[(int)source] : 0.0f;
        worst = std::max(worst, std::abs(y[i] - expected));
    }
    EXPECT_LT(worst, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P(Stretcher, SampleEdges, ::testing::Values(0.0, -500.0, -5000.0, 5000.0, 5999.0));

//==============================================================================
// Channels after the first

TEST(StretcherStash, FurtherChannelsAreStashedFromChannelZerosPull)
{
    // Channel 1 is channel 0 times -0.5, channel 2 times 0.25: every grain treats the channels alike, so the
    // stashed frames keep those ratios to the returned one, frame for frame.
    const auto base = sine(1, 48000, 330.0);
    juce::AudioBuffer<float> sample(3, 48000);
    for (int c = 0; c < 3; ++c)
    {
        sample.copyFrom(c, 0, base, 0, 0, 48000);
        sample.applyGain(c, 0, 48000, c == 0 ? 1.0f : (c == 1 ? -0.5f : 0.25f));
    }
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(500.0L, 1.5f, 0.7f);
    const int n = 12000;
    const auto out = pullFrames(s, 3, n);
    ASSERT_GT(out.getMagnitude(0, 0, n), 0.2f);
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        worst = std::max(worst, std::abs(out.getSample(1, i) + 0.5f * out.getSample(0, i)));
        worst = std::max(worst, std::abs(out.getSample(2, i) - 0.25f * out.getSample(0, i)));
    }
    EXPECT_LT(worst, 1.0e-5f);
}

TEST(StretcherStash, IdentityStashesTheSamplesOwnChannels)
{
    const auto sample = noise(2, 20000, 3);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(2500.0L, 1.0f, 1.0f);
    const int n = 6000;
    const auto out = pullFrames(s, 2, n);
    EXPECT_LT(largestDifference(out.getReadPointer(1), sample.getReadPointer(1, 2500), n), 1.0e-4f);
}

//==============================================================================
// Hand-over

class HandOver : public ::testing::TestWithParam<int>
{
};

// Exchanging two stretchers moves the whole playback: the one that takes over continues exactly where the
// other was, frame for frame, as a stretcher that was never exchanged.
TEST_P(HandOver, ExchangedStretcherContinuesSeamlessly)
{
    const int before = GetParam();
    const auto sample = sine(2, 96000, 523.0);
    BungeeStretcher reference(sample, rate), head(sample, rate), tail(sample, rate);
    for (auto* s : {&reference, &head, &tail})
        s->setOutputRate(44100);
    reference.initialize(3000.0L, 1.25f, 0.8f);
    head.initialize(3000.0L, 1.25f, 0.8f);
    tail.initialize(40000.0L, 0.5f, 2.0f);
    pullFrames(tail, 2, 333);

    const auto first = pullFrames(reference, 2, before);
    pullFrames(head, 2, before);
    head.exchangeWith(tail);
    head.initialize(20000.0L, 1.25f, 0.8f);

    const int after = 5000;
    const auto expected = pullFrames(reference, 2, after);
    const auto continued = pullFrames(tail, 2, after);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(largestDifference(expected.getReadPointer(c), continued.getReadPointer(c), after), 0.0f);
    EXPECT_GT(first.getMagnitude(0, 0, before), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Stretcher, HandOver, ::testing::Values(1, 200, 511, 512, 513, 4000));

//==============================================================================
// Speeds and pitches at and beyond the ends of the range

struct ExtremeCase
{
    float pitch;
    float speed;
};

class ExtremeSettings : public ::testing::TestWithParam<ExtremeCase>
{
};

// Speed 0 would divide by zero when the start frame is looked up, and in reverse the chunk's first position
// is the larger one; neither may hang the pre-roll or produce anything but finite, bounded frames.
TEST_P(ExtremeSettings, PrerollEndsAndFramesStayFinite)
{
    const auto& k = GetParam();
    const auto sample = sine(2, 96000, 440.0);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(48000.0L, k.pitch, k.speed);
    EXPECT_GE(s.getOutputIndex(), 0);
    EXPECT_LE(s.getOutputIndex(), s.getChunk().frameCount);
    // At the highest pitch a grain yields only a few frames: fewer frames keep the test quick.
    const int n = k.pitch > 100.0f ? 3000 : 30000;
    const auto out = pullFrames(s, 2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float v = out.getSample(c, i);
            ASSERT_TRUE(std::isfinite(v)) << "frame " << i;
            ASSERT_LT(std::abs(v), 4.0f) << "frame " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(Stretcher, ExtremeSettings,
                         ::testing::Values(ExtremeCase{1.0f, 0.0f}, ExtremeCase{1.0f, -1.0f},
                                           ExtremeCase{0.5f, -2.5f}, ExtremeCase{1.0f, 1.0e-4f},
                                           ExtremeCase{0.03f, 30.0f}, ExtremeCase{0.004f, 5.0f},
                                           ExtremeCase{128.0f, 1.0f}, ExtremeCase{400.0f, 40.0f}));

TEST(StretcherReverse, ReversePlaysBackwardsFromTheStart)
{
    // Silence after the start position: played backwards from there, the noise before it is heard, and
    // nothing of what lies after it.
    auto sample = noise(1, 40000);
    sample.clear(0, 20001, 19999);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(20000.0L, 1.0f, -1.0f);
    const auto out = pullFrames(s, 1, 10000);
    EXPECT_GT(out.getRMSLevel(0, 2000, 6000), 0.1f);
    // Played without the pre-roll's guard, the frames after the start would sound as a quiet pre-echo of
    // silence: nothing to hear either way, so the content itself is compared.
    float worst = 0.0f;
    for (int i = 2000; i < 8000; ++i)
        worst = std::max(worst, std::abs(out.getSample(0, i) - sample.getSample(0, 20000 - i)));
    EXPECT_LT(worst, 0.05f);
}
