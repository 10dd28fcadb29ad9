/*
 * Checks that both effects make no heap allocation in their realtime calls. Each test first sets
 * the sample rate and builds its noise buffers. It then opens an AllocationCounter and drives
 * setParameters, the process overloads and reset through four settings rows, expecting a count of
 * zero.
 */
#include "AllocationCounter.h"
#include "Signals.h"

#include <fxcore/CombReverb.h>
#include <fxcore/DensityDistortion.h>

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;
using testsupport::AllocationCounter;

TEST(CombReverbRealtime, ProcessSetParametersAndResetAllocateNothing)
{
    fxcore::CombReverb reverb;
    reverb.setSampleRate(96000.0);
    auto left = uniformNoise(1.0, 4096, 1);
    auto right = uniformNoise(1.0, 4096, 2);

    // Opened after setSampleRate and the buffer set-up, so only the calls below are counted.
    AllocationCounter counter;
    // Every setting moves, including the room and predelay lengths and the filters switching on and off.
    const float settings[][7] = {{0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
                                 {1.0f, 0.0f, 1.414f, 0.3f, 0.7f, 1.0f, 0.0f},
                                 {0.0f, 1.0f, 0.2f, 1.0f, 0.0f, 0.0f, 1.0f},
                                 {0.7f, 0.3f, 0.5f, 0.5f, 0.2f, 0.6f, 0.2f}};
    for (const auto& s : settings)
    {
        reverb.setParameters(s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
        for (int start = 0; start < 4096; start += 512)
            reverb.process(left.data() + start, right.data() + start, 512);
        // The left buffer passed as both sides, 1000 frames in one call, covers aliased in-place
        // processing at a length above 512.
        reverb.process(left.data(), left.data(), 1000);
        // The separate-output overload with its outputs aliasing the inputs, at an odd length of
        // 777 frames.
        reverb.process(left.data(), right.data(), left.data(), right.data(), 777);
    }
    reverb.reset();
    EXPECT_EQ(counter.count(), 0u);
}

TEST(DensityDistortionRealtime, ProcessSetParametersAndResetAllocateNothing)
{
    fxcore::DensityDistortion distortion;
    distortion.setSampleRate(48000.0);
    auto left = uniformNoise(1.0, 4096, 3);
    auto right = uniformNoise(1.0, 4096, 4);

    AllocationCounter counter;
    // Every fader moves between rows, including 0 and 1 extremes, so any allocation tied to a
    // particular setting is reached.
    const float settings[][4] = {{0.2f, 0.0f, 1.0f, 1.0f},
                                 {1.0f, 0.9f, 0.2f, 0.5f},
                                 {0.0f, 0.3f, 1.0f, 0.0f},
                                 {0.6f, 0.5f, 0.8f, 0.9f}};
    for (const auto& s : settings)
    {
        distortion.setParameters(s[0], s[1], s[2], s[3]);
        for (int start = 0; start < 4096; start += 512)
            distortion.process(left.data() + start, right.data() + start, 512);
        distortion.process(left.data(), left.data(), 1000);
    }
    distortion.reset();
    // This call is inside the counted scope too, so a rate change must not allocate either.
    distortion.setSampleRate(44100.0);
    EXPECT_EQ(counter.count(), 0u);
}
