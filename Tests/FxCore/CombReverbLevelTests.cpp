// The comb reverb's levels: the dry path, the wet and dry gains, and the wet filters.

#include "CombReverbSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace combreverbtests;

// --- Dry path ------------------------------------------------------------------------------------------

struct PassthroughCase
{
    float room;
    float damping;
    float predelay;
    float lowpass;
    float highpass;
};

// Parameterised over room, damping, predelay and filter settings; the wet and dry faders are set
// by the test body.
class CombReverbDryOnly : public ::testing::TestWithParam<PassthroughCase>
{
};

TEST_P(CombReverbDryOnly, WetZeroDryHalfPassesTheInputUnchanged)
{
    const auto c = GetParam();
    CombReverb reverb;
    reverb.setSampleRate(48000.0);

    // Let a tail build up first: switching the wet off must silence it at once.
    reverb.setParameters(c.room, c.damping, c.predelay, c.lowpass, c.highpass, 0.5f, 0.5f);
    auto warmLeft = uniformNoise(0.8, 4800, 1);
    auto warmRight = uniformNoise(0.8, 4800, 2);
    processInBlocks(reverb, warmLeft, warmRight, 512);

    // Wet 0 and dry 0.5 give a dry gain of 2 * 0.5 = 1, so the output must equal the input bit for
    // bit, with nothing left of the tail built above.
    reverb.setParameters(c.room, c.damping, c.predelay, c.lowpass, c.highpass, 0.0f, 0.5f);
    const auto inLeft = uniformNoise(1.0, 48000, 3);
    const auto inRight = uniformNoise(1.0, 48000, 4);
    auto left = inLeft;
    auto right = inRight;
    // 333 does not divide 48000: 144 full blocks cover 47952 frames, so the 145th call is a
    // partial block of 48.
    processInBlocks(reverb, left, right, 333);

    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);
}

// The first case has both filters out, the second has room, damping and predelay at extremes with
// both filters in, and the third has room 0, damping 1 and a high highpass.
INSTANTIATE_TEST_SUITE_P(Settings, CombReverbDryOnly,
                         ::testing::Values(PassthroughCase{0.5f, 0.5f, 0.0f, 1.0f, 0.0f},
                                           PassthroughCase{1.0f, 0.0f, 1.0f, 0.4f, 0.3f},
                                           PassthroughCase{0.0f, 1.0f, 0.3f, 1.0f, 0.9f}));

TEST(CombReverbLevels, DryGainIsTwiceTheFader)
{
    for (const float dry : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        CombReverb reverb;
        // Wet 0 leaves only the dry path; dry 0.25, for example, must scale each sample by 0.5.
        // Only the left channel is checked.
        reverb.setParameters(0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, dry);
        const auto input = uniformNoise(0.5, 1000, 5);
        auto left = input;
        auto right = input;
        reverb.process(left.data(), right.data(), int(left.size()));
        for (std::size_t n = 0; n < input.size(); ++n)
            ASSERT_FLOAT_EQ(left[n], 2.0f * dry * input[n]) << "dry " << dry << " at " << n;
    }
}

TEST(CombReverbLevels, WetGainIsTwiceTheFader)
{
    CombReverb unity;
    unity.setParameters(0.4f, 0.5f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f);
    CombReverb doubled;
    doubled.setParameters(0.4f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    // Both instances share every other setting, so each sample of the doubled response must be
    // exactly twice the unity one.
    const auto a = impulseResponse(unity, 20000);
    const auto b = impulseResponse(doubled, 20000);
    for (std::size_t n = 0; n < a.left.size(); ++n)
        ASSERT_FLOAT_EQ(b.left[n], 2.0f * a.left[n]) << n;
}

// --- Wet filters ---------------------------------------------------------------------------------------

struct FilterCase
{
    float lowpass;
    float highpass;
    double frequency;
};

class CombReverbWetFilters : public ::testing::TestWithParam<FilterCase>
{
};

// A steady tone through the reverb: in the steady state the filters scale the wet tone by their one-pole
// magnitude at that frequency, with cutoffs at 24000 * fader^3 Hz.
TEST_P(CombReverbWetFilters, ScaleASteadyToneByTheirOnePoleResponse)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    auto runTone = [&](float lowpass, float highpass)
    {
        CombReverb reverb;
        reverb.setSampleRate(rate);
        // Room 0 and damping 0.9 give 5 ms combs with feedback 1 - 0.81 = 0.19, so the tail dies
        // out quickly and a steady tone settles well within the 1 s run.
        reverb.setParameters(0.0f, 0.9f, 0.0f, lowpass, highpass, 0.5f, 0.0f);
        auto left = sine(0.5, c.frequency, rate, 48000);
        auto right = left;
        processInBlocks(reverb, left, right, 512);
        // Only the second half, frames 24000 to 48000, is measured, past the start-up transient.
        return rms(left, 24000, 48000);
    };

    auto onePoleLowpass = [&](double cutoff)
    {
        // One-pole coefficient from the cutoff; a lowpass fader of 0.5 puts the cutoff at 24000 *
        // 0.125 = 3000 Hz, giving p = exp(-0.3927), about 0.675.
        const double p = std::exp(-2.0 * pi * cutoff / rate);
        const double w = 2.0 * pi * c.frequency / rate;
        const double re = 1.0 - p * std::cos(w);
        const double im = p * std::sin(w);
        // Returns the lowpass magnitude (1 - p) / |1 - p e^-jw>| followed by the real and
        // imaginary parts of that denominator, which the highpass branch reuses.
        return std::array<double, 3>{(1.0 - p) / std::hypot(re, im), re, im};
    };

    double expected = 1.0;
    if (c.highpass > 0.0f)
    {
        // x - lowpass(x) = x * (1 - (1 - p) / (1 - p e^-jw)) = x * p (1 - e^-jw) / (1 - p e^-jw)
        const double cutoff = 24000.0 * std::pow(double(c.highpass), 3.0);
        const double p = std::exp(-2.0 * pi * cutoff / rate);
        const double w = 2.0 * pi * c.frequency / rate;
        const auto lp = onePoleLowpass(cutoff);
        // The numerator |1 - e^-jw| is hypot(1 - cos w, sin w) and the denominator is rebuilt from
        // lp; a highpass fader of 0.2 puts the cutoff at 24000 * 0.008 = 192 Hz.
        expected *= p * std::hypot(1.0 - std::cos(w), std::sin(w)) / std::hypot(lp[1], lp[2]);
    }
    // The model has no lowpass factor at fader 1 and no highpass factor at 0, matching the
    // unfiltered reference run.
    if (c.lowpass < 1.0f)
        expected *= onePoleLowpass(24000.0 * std::pow(double(c.lowpass), 3.0))[0];

    // Dividing by the unfiltered run cancels the comb network's own gain at the tone's frequency,
    // leaving only the filters' effect.
    const double ratio = runTone(c.lowpass, c.highpass) / runTone(1.0f, 0.0f);
    EXPECT_NEAR(toDb(ratio), toDb(expected), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, CombReverbWetFilters,
                         ::testing::Values(FilterCase{0.5f, 0.0f, 300.0}, FilterCase{0.5f, 0.0f, 9000.0},
                                           FilterCase{1.0f, 0.2f, 40.0}, FilterCase{1.0f, 0.2f, 3000.0},
                                           FilterCase{0.6f, 0.3f, 100.0}));
