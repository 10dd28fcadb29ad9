// The comb reverb over time: reset and channel layouts, extreme settings, and faders moved during a tail.

#include "CombReverbSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace combreverbtests;

// --- State ---------------------------------------------------------------------------------------------

TEST(CombReverbState, ResetClearsTheTailAndKeepsTheSettings)
{
    CombReverb used;
    used.setSampleRate(48000.0);
    used.setParameters(0.6f, 0.2f, 0.3f, 0.8f, 0.1f, 0.5f, 0.0f);
    auto left = uniformNoise(1.0, 9600, 6);
    auto right = uniformNoise(1.0, 9600, 7);
    processInBlocks(used, left, right, 512);
    // Called after 0.2 s of noise has filled the delays, predelay and filters.
    used.reset();

    CombReverb fresh;
    fresh.setSampleRate(48000.0);
    fresh.setParameters(0.6f, 0.2f, 0.3f, 0.8f, 0.1f, 0.5f, 0.0f);

    // Bitwise comparison with a fresh instance at the same rate and settings, so any state left
    // after reset fails the test and any setting lost by reset fails it too.
    const auto a = impulseResponse(used, 30000);
    const auto b = impulseResponse(fresh, 30000);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(CombReverbState, ALoneChannelFedAsBothSidesGetsTheRightSide)
{
    const auto input = uniformNoise(0.7, 6000, 8);

    CombReverb stereo;
    stereo.setParameters(0.3f, 0.4f, 0.2f, 0.9f, 0.1f, 0.5f, 0.25f);
    auto left = input;
    auto right = input;
    processInBlocks(stereo, left, right, 256);

    CombReverb mono;
    mono.setParameters(0.3f, 0.4f, 0.2f, 0.9f, 0.1f, 0.5f, 0.25f);
    auto channel = input;
    // One buffer serves as both input and output of both sides. It must end up holding what the
    // stereo instance writes to its right channel when fed identical sides. 6000 frames give 23
    // full blocks of 256 and a last one of 112, hence the std::min.
    for (int start = 0; start < int(channel.size()); start += 256)
        mono.process(channel.data() + start, channel.data() + start,
                     std::min(256, int(channel.size()) - start));

    EXPECT_EQ(channel, right);
}

TEST(CombReverbState, SeparateOutputsMatchInPlace)
{
    const auto inLeft = uniformNoise(0.7, 3000, 9);
    const auto inRight = uniformNoise(0.7, 3000, 10);

    CombReverb inPlace;
    inPlace.setParameters(0.4f, 0.4f, 0.1f, 0.9f, 0.0f, 0.5f, 0.5f);
    auto left = inLeft;
    auto right = inRight;
    // One 3000-frame in-place call; the separate-output call below must produce the same samples
    // bit for bit.
    inPlace.process(left.data(), right.data(), int(left.size()));

    CombReverb separate;
    separate.setParameters(0.4f, 0.4f, 0.1f, 0.9f, 0.0f, 0.5f, 0.5f);
    std::vector<float> outLeft(inLeft.size()), outRight(inRight.size());
    separate.process(inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), int(inLeft.size()));

    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
}

// --- Robustness ----------------------------------------------------------------------------------------

struct ExtremeCase
{
    float room, damping, predelay, lowpass, highpass, wet, dry;
};

class CombReverbExtremes : public ::testing::TestWithParam<ExtremeCase>
{
};

TEST_P(CombReverbExtremes, StaysFiniteAndBounded)
{
    const auto c = GetParam();
    // Each case runs at a low and a high rate, with one second of noise, rate frames long, per
    // channel.
    for (const double rate : {22050.0, 96000.0})
    {
        CombReverb reverb;
        reverb.setSampleRate(rate);
        reverb.setParameters(c.room, c.damping, c.predelay, c.lowpass, c.highpass, c.wet, c.dry);
        auto left = uniformNoise(1.0, std::size_t(rate), 11);
        auto right = uniformNoise(1.0, std::size_t(rate), 12);
        processInBlocks(reverb, left, right, 512);
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n])) << n;
            // Besides finiteness, a bound of 1000 against full-scale noise catches runaway
            // feedback.
            ASSERT_LT(std::fabs(left[n]), 1000.0f) << n;
            ASSERT_LT(std::fabs(right[n]), 1000.0f) << n;
        }
        const auto& p = reverb.getParameters();
        // The stored parameters must lie in range whatever was passed. A NaN kept as is would fail
        // these checks, since every comparison with NaN is false.
        EXPECT_TRUE(p.roomSize >= 0.0f && p.roomSize <= 1.0f);
        EXPECT_TRUE(p.damping >= 0.0f && p.damping <= 1.0f);
        EXPECT_TRUE(p.predelay >= 0.0f && p.predelay <= std::sqrt(2.0f));
    }
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Cases are every fader at its top (predelay 1.414, about sqrt 2), values out of range on both
// sides, NaN and infinities, and every fader at zero except the highpass fully up.
INSTANTIATE_TEST_SUITE_P(Faders, CombReverbExtremes,
                         ::testing::Values(ExtremeCase{1.0f, 0.0f, 1.414f, 1.0f, 0.0f, 1.0f, 1.0f},
                                           ExtremeCase{5.0f, -3.0f, 9.0f, 2.0f, -1.0f, 1.0f, 0.5f},
                                           ExtremeCase{notANumber, notANumber, infinity, notANumber, infinity,
                                                       notANumber, -infinity},
                                           ExtremeCase{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}));

// --- Moving faders during a tail -----------------------------------------------------------------------

struct FaderMoveCase
{
    const char* name;
    float room, damping, predelay, lowpass, highpass;
    bool tailSurvives;
};

class CombReverbFaderMove : public ::testing::TestWithParam<FaderMoveCase>
{
};

// A room change that alters the comb lengths restarts the tail; every other fader leaves it ringing.
TEST_P(CombReverbFaderMove, RoomRestartsTheTailOthersKeepIt)
{
    const auto c = GetParam();
    CombReverb reverb;
    reverb.setSampleRate(48000.0);
    // Warm-up at room 0.5 (base 28.75 ms) and damping 0.3 (feedback 0.91) for 9600 frames, 0.2 s.
    reverb.setParameters(0.5f, 0.3f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f);
    auto left = uniformNoise(1.0, 9600, 13);
    auto right = uniformNoise(1.0, 9600, 14);
    processInBlocks(reverb, left, right, 512);

    reverb.setParameters(c.room, c.damping, c.predelay, c.lowpass, c.highpass, 0.5f, 0.0f);
    std::vector<float> silentLeft(24000, 0.0f), silentRight(24000, 0.0f);
    // 0.5 s of silence after the change; the level is read over its last 4800 frames, from 0.4 s
    // to 0.5 s.
    processInBlocks(reverb, silentLeft, silentRight, 512);

    // After a flush only the diffusers ring on, and they fall by more than 200 dB in 0.4 s.
    const double lateLevel = rms(silentLeft, 19200, 24000);
    if (c.tailSurvives)
        EXPECT_GT(lateLevel, 1e-3) << c.name;
    else
        EXPECT_LT(lateLevel, 1e-6) << c.name;
}

// Only the first case changes the comb lengths: room 0.6 gives a base of 5 + 95 * 0.36 = 39.2 ms.
// Room 0.5000001 moves the base by about 1e-5 ms, far below one sample at 48 kHz, so its tail must
// survive. Damping 0.2 raises feedback to 0.95.
INSTANTIATE_TEST_SUITE_P(Faders, CombReverbFaderMove,
                         ::testing::Values(FaderMoveCase{"room", 0.6f, 0.3f, 0.0f, 1.0f, 0.0f, false},
                                           FaderMoveCase{"damping", 0.5f, 0.2f, 0.0f, 1.0f, 0.0f, true},
                                           FaderMoveCase{"predelay", 0.5f, 0.3f, 0.2f, 1.0f, 0.0f, true},
                                           FaderMoveCase{"filters", 0.5f, 0.3f, 0.0f, 0.8f, 0.1f, true},
                                           FaderMoveCase{"room within a sample", 0.5000001f, 0.3f, 0.0f, 1.0f,
                                                         0.0f, true}));
