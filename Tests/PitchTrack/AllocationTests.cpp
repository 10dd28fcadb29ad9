#include "TestSignals.h"

#include "pitchtrack/PitchTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> allocations{0};
} // namespace

// Counts every allocation of this test program, so that the per-sample path can be checked to make none.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using namespace pitchtrack::testing;

TEST(RealTime, TickAndResetNeverAllocate)
{
    ToneSpec spec;
    spec.frequency = 3520.0;
    spec.sampleRate = 48000.0;
    spec.seconds = 1.0;
    spec.waveform = Waveform::WeakFundamental;
    spec.snrDb = 20.0;
    const std::vector<float> tone = makeTone(spec);
    const std::vector<float> noise = makeWhiteNoise(48000, 0.3, 5);

    pitchtrack::PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));

    const long before = allocations.load();
    int accepted = 0;
    for (float sample : tone)
        accepted += tracker.tick(sample);
    tracker.reset();
    for (float sample : noise)
        accepted += tracker.tick(sample);
    const float estimate = tracker.predictFrequency() + tracker.getClarity() + tracker.getFrameClarity();
    const long after = allocations.load();

    EXPECT_EQ(after, before);
    EXPECT_GT(accepted, 0);
    EXPECT_GE(estimate, 0.0f);
}

} // namespace
