// Where the stretcher driver's output starts: the pre-roll that starts it exactly at the start position, and
// what of the sound before that position may be heard.

#include "StretcherSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace stretchertests;

//==============================================================================
// Where the output starts

class StartPosition : public ::testing::TestWithParam<double>
{
};

// With pitch 1, speed 1 and equal rates the stretcher passes the sample through unchanged, so the frames it
// hands out can be compared with the sample itself.
TEST_P(StartPosition, FirstPulledFrameIsTheSoundAtTheStartPosition)
{
    const double start = GetParam();
    const auto sample = noise(1, 30000);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize((long double)start, 1.0f, 1.0f);
    const int n = 8000;
    const auto out = pullFrames(s, 1, n);
    EXPECT_LT(largestDifference(out.getReadPointer(0), sample.getReadPointer(0, (int)start), n), 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P(Stretcher, StartPosition, ::testing::Values(0.0, 1.0, 1000.0, 4097.0, 12345.0));

struct LeadInCase
{
    float pitch;
    float speed;
};

class LeadIn : public ::testing::TestWithParam<LeadInCase>
{
};

// Only the pre-roll is fed silence before the start position. The grains after it that still reach back
// across the start hear the sample there, so a note started inside a sound carries on that sound: with
// grains that close together (pitch above 1, or speed below 1) the first grain's worth of output depends on
// what lies before the start.
TEST_P(LeadIn, GrainsAfterThePrerollHearTheSampleBeforeTheStart)
{
    const auto& k = GetParam();
    const int start = 50000;
    const auto whole = sine(1, 4 * rate, 440.0);
    auto leadInSilenced = whole;
    leadInSilenced.clear(0, 0, start);

    // A note start, and the restart of a head that was playing elsewhere (a loop wrap or an end-portion
    // jump).
    for (const bool restart : {false, true})
    {
        juce::AudioBuffer<float> outputs[2];
        const juce::AudioBuffer<float>* samples[2] = {&whole, &leadInSilenced};
        for (int v = 0; v < 2; ++v)
        {
            BungeeStretcher s(*samples[v], rate);
            s.setOutputRate(rate);
            if (restart)
            {
                s.initialize(100000.0L, k.pitch, k.speed);
                pullFrames(s, 1, 3000);
            }
            s.initialize((long double)start, k.pitch, k.speed, !restart);
            outputs[v] = pullFrames(s, 1, 4096);
        }
        EXPECT_GT(largestDifference(outputs[0].getReadPointer(0), outputs[1].getReadPointer(0), 4096), 0.01f)
            << restart;
    }
}

INSTANTIATE_TEST_SUITE_P(Stretcher, LeadIn,
                         ::testing::Values(LeadInCase{2.0f, 0.5f}, LeadInCase{1.5f, 1.0f},
                                           LeadInCase{1.0f, 0.5f}, LeadInCase{3.0f, 1.0f}));

// A voice's stretcher plays note after note: each starts at its own start position, wherever the last one
// was, and in either direction.
TEST(StartPosition, EveryPlaybackStartsAtItsStartPosition)
{
    const auto sample = noise(1, 40000);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    for (const double start : {2000.0, 1000.0, 20000.0, 1500.0, 1500.0, 0.0, 30000.0})
    {
        s.initialize((long double)start, 1.0f, 1.0f);
        const auto out = pullFrames(s, 1, 6000);
        EXPECT_LT(largestDifference(out.getReadPointer(0), sample.getReadPointer(0, (int)start), 6000),
                  1.0e-4f)
            << start;
    }
}

struct NoPrerollSoundCase
{
    float pitch;
    float speed;
    float limit; // largest frame allowed, against noise of magnitude 0.5 before the start
};

class NoPrerollSound : public ::testing::TestWithParam<NoPrerollSoundCase>
{
};

// The pre-roll analyses frames before the start but is fed silence there. With grains as far apart as these,
// no grain after it reaches back across the start, so nothing before the start sounds at all (closer grains
// hear it: see LeadIn).
TEST_P(NoPrerollSound, NothingBeforeTheStartPositionSounds)
{
    const auto& k = GetParam();
    // Loud noise up to frame 1000, silence from there on.
    auto sample = noise(1, 40000);
    sample.clear(0, 1000, 39000);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(1000.0L, k.pitch, k.speed);
    const auto out = pullFrames(s, 1, 20000);
    EXPECT_LE(out.getMagnitude(0, 0, 20000), k.limit);
}

INSTANTIATE_TEST_SUITE_P(Stretcher, NoPrerollSound,
                         ::testing::Values(NoPrerollSoundCase{1.0f, 1.0f, 1.0e-5f},
                                           NoPrerollSoundCase{0.5f, 1.0f, 1.0e-5f},
                                           NoPrerollSoundCase{0.03f, 1.0f, 1.0e-5f}));

// A voice's stretcher plays note after note: what the last note left in the instance never sounds in the
// next.
TEST(NoPrerollSound, NothingOfThePreviousPlaybackSounds)
{
    auto sample = noise(1, 40000);
    sample.clear(0, 20000, 20000);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    for (const float pitch : {1.0f, 0.5f, 2.0f})
    {
        s.initialize(5000.0L, pitch, 1.0f);
        ASSERT_GT(pullFrames(s, 1, 6000).getMagnitude(0, 0, 6000), 0.1f);
        s.initialize(25000.0L, pitch, 1.0f);
        EXPECT_LE(pullFrames(s, 1, 8000).getMagnitude(0, 0, 8000), 1.0e-5f) << pitch;
    }
}

struct AlignmentCase
{
    double start;
    float pitch;
    float speed;
    int sampleRate;
    int outputRate;
};

class StartAlignment : public ::testing::TestWithParam<AlignmentCase>
{
};

// Every chunk says which source positions its frames have (linearly between its two requests); after the
// pre-roll the frame the stretcher hands out next is the one at the start position, to within one frame.
TEST_P(StartAlignment, NextFrameHasTheStartPosition)
{
    const auto& k = GetParam();
    const auto sample = sine(2, 4 * k.sampleRate, 440.0);
    BungeeStretcher s(sample, k.sampleRate);
    s.setOutputRate(k.outputRate);
    s.initialize((long double)k.start, k.pitch, k.speed);

    const auto& chunk = s.getChunk();
    ASSERT_GT(chunk.frameCount, 0);
    const double first = chunk.request[0]->position;
    const double perFrame = (chunk.request[1]->position - first) / (double)chunk.frameCount;
    EXPECT_NEAR(first + s.getOutputIndex() * perFrame, k.start, std::abs(perFrame) + 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P(Stretcher, StartAlignment,
                         ::testing::Values(AlignmentCase{1000.0, 1.0f, 1.0f, rate, rate},
                                           AlignmentCase{1000.0, 1.0f, 0.5f, rate, rate},
                                           AlignmentCase{2000.0, 1.0f, 2.0f, rate, rate},
                                           AlignmentCase{777.25, 1.5f, 1.0f, rate, rate},
                                           AlignmentCase{5000.0, 0.7f, 1.3f, 44100, 96000},
                                           AlignmentCase{30000.0, 0.03f, 1.0f, rate, rate},
                                           AlignmentCase{0.0, 3.0f, 4.0f, 96000, 44100},
                                           AlignmentCase{12345.0, 1.0f, -1.0f, rate, rate}));

// A tone that starts at source frame 3000, played from frame 2000 at half speed, is heard after 2000 frames.
TEST(StretcherTiming, SoundAfterTheStartKeepsItsTiming)
{
    auto sample = sine(1, 60000, 1000.0);
    sample.clear(0, 0, 3000);
    BungeeStretcher s(sample, rate);
    s.setOutputRate(rate);
    s.initialize(2000.0L, 1.0f, 0.5f);
    const auto out = pullFrames(s, 1, 20000);
    EXPECT_NEAR(onsetFrame(out, 0.5f), 2000, 100);
}
