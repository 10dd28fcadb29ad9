// Set-up, release, reset and odd input.

#include "Signals.h"
#include "TrackerDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using pitchtrack::PitchTracker;
using namespace pitchtests;
using namespace testsupport;

// ---------------------------------------------------------------------------------------------------------
// Set-up, release and odd input.

TEST(Lifecycle, UnusableSetUpIsRefusedAndLeavesADetectorThatReportsNothing)
{
    struct Case
    {
        double rate;
        float lowest;
        float highest;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case must be refused. The list covers a zero, negative or NaN rate, a zero, negative or
    // NaN lowest frequency, an inverted or empty range and an infinite highest frequency. It also
    // has a 1e-3 Hz lowest frequency, whose period at 44100 Hz would span 44,100,000 samples.
    const std::vector<Case> cases = {
        {0.0, 50.0f, 20000.0f},      {-44100.0, 50.0f, 20000.0f}, {44100.0, 0.0f, 20000.0f},
        {44100.0, -50.0f, 20000.0f}, {44100.0, 500.0f, 400.0f},   {44100.0, 50.0f, 50.0f},
        {44100.0, nan, 20000.0f},    {44100.0, 50.0f, inf},       {static_cast<double>(nan), 50.0f, 20000.0f},
        {44100.0, 1.0e-3f, 20000.0f}};
    ToneSpec spec;
    spec.sampleRate = 44100.0;
    const std::vector<float> tone = makeTone(spec);
    for (const auto& c : cases)
    {
        PitchTracker tracker;
        EXPECT_FALSE(tracker.prepare(c.rate, c.lowest, c.highest))
            << c.rate << " Hz, " << c.lowest << ".." << c.highest;
        EXPECT_FALSE(tracker.isPrepared());
        // A refused detector must stay inert: every tick returns 0 and the estimate stays 0.
        for (float sample : tone)
            ASSERT_EQ(tracker.tick(sample), 0);
        EXPECT_EQ(tracker.predictFrequency(), 0.0f);
    }
}

TEST(Lifecycle, ReleasedDetectorReportsNothingAndCanBeSetUpAgain)
{
    ToneSpec spec;
    spec.frequency = 523.25;
    spec.sampleRate = 44100.0;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    runThrough(tracker, makeTone(spec));
    ASSERT_GT(tracker.predictFrequency(), 0.0f);

    // Releasing after a successful run must drop the estimate and the window size to 0 and stop
    // tick from accepting anything.
    tracker.release();
    EXPECT_FALSE(tracker.isPrepared());
    EXPECT_EQ(tracker.predictFrequency(), 0.0f);
    EXPECT_EQ(tracker.getWindowSize(), 0);
    for (float sample : makeTone(spec))
        ASSERT_EQ(tracker.tick(sample), 0);

    // The same object is prepared again at 96000 Hz and must find the same note within 5 cents, so
    // it stays usable after release at a new rate.
    spec.sampleRate = 96000.0;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    runThrough(tracker, makeTone(spec));
    EXPECT_LT(std::abs(centsBetween(tracker.predictFrequency(), spec.frequency)), 5.0);
}

TEST(Lifecycle, ResetForgetsThePitchAndTheAudioHistory)
{
    ToneSpec spec;
    spec.frequency = 98.0;
    spec.sampleRate = 48000.0;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    runThrough(tracker, makeTone(spec));
    ASSERT_GT(tracker.getFrequency(), 0.0f);

    tracker.reset();
    EXPECT_EQ(tracker.getFrequency(), 0.0f);
    // A different note right after the reset is acquired as quickly as from a fresh start, untouched by the
    // old one.
    spec.frequency = 1318.5;
    const Trace trace = runThrough(tracker, makeTone(spec));
    size_t first = 0;
    while (first < trace.accepted.size() && trace.accepted[first] == 0)
        ++first;
    // first + 1 is the number of samples fed up to the first accepted frame. It must equal one
    // full window plus one hop per confirming frame after the first.
    EXPECT_EQ(first + 1, static_cast<size_t>(tracker.getWindowSize() +
                                             (PitchTracker::acquireFrames - 1) * tracker.getHopSize()));
    EXPECT_LT(std::abs(centsBetween(tracker.getFrequency(), spec.frequency)), 5.0);
}

TEST(Lifecycle, HighestFrequencyAboveNyquistIsLimitedToTheSampleRate)
{
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(22050.0, 50.0f, 20000.0f));
    // At 22050 Hz the requested 20000 Hz lies above Nyquist, and 22050 / 20000 is only 1.1
    // samples, yet the shortest period must be at least 2. A 3000 Hz sawtooth, about 7.35 samples
    // per period, must still be found within 5 cents.
    EXPECT_GE(tracker.getMinimumPeriod(), 2);
    ToneSpec spec;
    spec.frequency = 3000.0;
    spec.sampleRate = 22050.0;
    spec.waveform = Waveform::Sawtooth;
    EXPECT_LT(std::abs(centsBetween(detectLikeThePlugin(makeTone(spec), 22050.0), 3000.0)), 5.0);
}

TEST(Lifecycle, PeriodRangeCoversTheLowestFrequency)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        PitchTracker tracker;
        ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
        // Example at 44100 Hz: the longest period must exceed 882 samples, the window must hold
        // two such periods and the shortest period may be at most 2 + 2 = 4 samples.
        EXPECT_GT(tracker.getMaximumPeriod(), rate / 50.0) << rate;
        EXPECT_GE(tracker.getWindowSize(), 2 * tracker.getMaximumPeriod()) << rate;
        EXPECT_LE(tracker.getMinimumPeriod(), static_cast<int>(rate / 20000.0) + 2) << rate;
    }
}

TEST(Robustness, NonFiniteSamplesDoNotPoisonTheDetector)
{
    const double rate = 48000.0;
    std::vector<float> junk(3000, std::numeric_limits<float>::quiet_NaN());
    // Indices 0, 3, 6, … alternate between +infinity and −infinity (0 even, 3 odd, 6 even), and
    // all other samples stay NaN.
    for (size_t i = 0; i < junk.size(); i += 3)
        junk[i] =
            i % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    ToneSpec spec;
    spec.frequency = 277.18;
    spec.sampleRate = rate;
    spec.seconds = 0.5;

    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
    const Trace trace = runThrough(tracker, concatenate(junk, makeTone(spec)));
    // Every per-sample frequency, during and after the junk, must be finite, and the tone that
    // follows must still be tracked within 5 cents.
    for (float f : trace.frequency)
        ASSERT_TRUE(std::isfinite(f));
    EXPECT_LT(std::abs(centsBetween(tracker.getFrequency(), spec.frequency)), 5.0);
}

} // namespace
