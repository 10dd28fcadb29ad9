/*
 * Runs a prepared PitchTracker through a noisy weak-fundamental tone, a reset and a second of
 * Gaussian noise. It requires that no allocation is counted across those ticks, the reset and
 * three getter calls.
 */
#include "AllocationCounter.h"
#include "Signals.h"

#include "pitchtrack/PitchTracker.h"

#include <gtest/gtest.h>

namespace
{

using namespace testsupport;

TEST(RealTime, TickAndResetNeverAllocate)
{
    ToneSpec spec;
    spec.frequency = 3520.0;
    spec.sampleRate = 48000.0;
    spec.seconds = 1.0;
    spec.waveform = Waveform::WeakFundamental;
    spec.snrDb = 20.0;
    const std::vector<float> tone = makeTone(spec);
    const std::vector<float> noise = gaussianNoise(0.3, 48000, 5);

    pitchtrack::PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));

    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    testsupport::AllocationCounter counter;
    int accepted = 0;
    for (float sample : tone)
        accepted += tracker.tick(sample);
    tracker.reset();
    for (float sample : noise)
        accepted += tracker.tick(sample);
    // Summing the getters keeps their calls inside the counted span; the sum itself is only
    // checked to be non-negative.
    const float estimate = tracker.predictFrequency() + tracker.getClarity() + tracker.getFrameClarity();
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(accepted, 0);
    EXPECT_GE(estimate, 0.0f);
}

} // namespace
