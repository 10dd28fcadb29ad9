// The time-stretcher driver on its own: declared rates for the lowest notes, the pre-roll that starts the
// output exactly at the start position, silence outside the sample, the stash, the hand-over between
// stretchers and the speeds the driver must survive.

#include "AllocationCounter.h"
#include "Sampler/Stretcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr double twoPi = 6.283185307179586;

juce::AudioBuffer<float> sine(int channels, int frames, double frequency, double amplitude = 0.5)
{
    juce::AudioBuffer<float> b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i, (float)(amplitude * std::sin(twoPi * frequency * i / rate + 0.3 * c)));
    return b;
}

juce::AudioBuffer<float> noise(int channels, int frames, juce::uint32 seed = 7)
{
    juce::Random random((juce::int64)seed);
    juce::AudioBuffer<float> b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i, random.nextFloat() - 0.5f);
    return b;
}

/** Pulls n frames: channel 0 as returned, the further channels from the stash, frame by frame. */
juce::AudioBuffer<float> pullFrames(BungeeStretcher& s, int channels, int n)
{
    juce::AudioBuffer<float> stash(std::max(1, channels - 1), n);
    stash.clear();
    juce::AudioBuffer<float> out(channels, n);
    for (int i = 0; i < n; ++i)
        out.setSample(0, i, s.pull(stash, i));
    for (int c = 1; c < channels; ++c)
        out.copyFrom(c, 0, stash, c - 1, 0, n);
    return out;
}

float largestDifference(const float* a, const float* b, int n)
{
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

/** First frame at which the signal's magnitude, smoothed over a few periods, reaches half of `level`. */
int onsetFrame(const juce::AudioBuffer<float>& audio, float level)
{
    const int window = 96;
    for (int i = 0; i + window < audio.getNumSamples(); ++i)
        if (audio.getMagnitude(0, i, window) >= 0.5f * level)
            return i + window / 2;
    return -1;
}

/** Mean frequency from the zero crossings of a stretch of channel 0. */
double zeroCrossingFrequency(const juce::AudioBuffer<float>& audio, int start, int length, int outputRate)
{
    return testsupport::zeroCrossingFrequency(audio, 0, start, length, outputRate);
}
} // namespace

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
