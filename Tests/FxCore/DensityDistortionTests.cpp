/*
 * Checks the stereo DensityDistortion processor through setSampleRate, setParameters(density,
 * highpass, output, mix), in-place process, reset and getParameters. Outputs are compared bit for
 * bit wherever the input should pass unchanged: density 0.2 with the high-pass off, mix 0, and DC
 * with the high-pass off. The shaping curve is checked three ways: sine peaks against stacked sine
 * clips, a full-scale bound from density 0.4 up, and oddness and monotonic order over a sorted
 * ramp. The remaining tests cover the high-pass's frequency response and how its state behaves
 * across reset, block lengths and a single buffer passed as both channels.
 */
#include "Signals.h"

#include <fxcore/DensityDistortion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using fxcore::DensityDistortion;
using namespace testsupport;

namespace
{

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

// Takes the channels by value, so callers keep their input. It processes the copies in blocks of
// block frames and returns them as a pair.
Stereo run(DensityDistortion& distortion, std::vector<float> left, std::vector<float> right, int block = 512)
{
    processInBlocks(distortion, left, right, block);
    return {std::move(left), std::move(right)};
}

double peak(const std::vector<float>& x)
{
    // Returns the largest absolute sample, or 0 for an empty vector.
    double m = 0.0;
    for (const float v : x)
        m = std::max(m, double(std::fabs(v)));
    return m;
}

} // namespace

// --- Neutral and dry settings pass the input through ---------------------------------------------------

TEST(DensityDistortionPassthrough, NeutralDensityLeavesTheInputUnchanged)
{
    // The passthrough must hold at each of these rates, not only at the default.
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        DensityDistortion distortion;
        distortion.setSampleRate(rate);
        // Density 0.2 with the high-pass at 0, output 1 and mix 1 is the neutral setting.
        distortion.setParameters(0.2f, 0.0f, 1.0f, 1.0f);
        // Noise peaking at 1.5 goes past full scale, so overs must come out unchanged as well.
        // Blocks of 300 frames leave a shorter last block of 200.
        const auto left = uniformNoise(1.5, 20000, 1);
        const auto right = sine(0.9, 440.0, rate, 20000);
        const auto out = run(distortion, left, right, 300);
        // Vector equality compares every sample exactly, not within a tolerance.
        EXPECT_EQ(out.left, left) << rate;
        EXPECT_EQ(out.right, right) << rate;
    }
}

struct MixZeroCase
{
    float density;
    float highpass;
    float output;
};

class DensityDistortionMixZero : public ::testing::TestWithParam<MixZeroCase>
{
};

TEST_P(DensityDistortionMixZero, GivesTheDryInput)
{
    const auto c = GetParam();
    DensityDistortion distortion;
    distortion.setSampleRate(48000.0);
    // Mix 0 must give exactly the dry input whatever the other three knobs are, including output 0
    // in the last case.
    distortion.setParameters(c.density, c.highpass, c.output, 0.0f);
    const auto left = uniformNoise(1.0, 10000, 2);
    const auto right = uniformNoise(1.0, 10000, 3);
    const auto out = run(distortion, left, right);
    EXPECT_EQ(out.left, left);
    EXPECT_EQ(out.right, right);
}

INSTANTIATE_TEST_SUITE_P(Settings, DensityDistortionMixZero,
                         ::testing::Values(MixZeroCase{0.0f, 0.0f, 1.0f}, MixZeroCase{0.4f, 0.5f, 0.3f},
                                           MixZeroCase{1.0f, 0.9f, 1.0f}, MixZeroCase{0.7f, 0.2f, 0.0f}));

TEST(DensityDistortionMix, BlendsDryAndWetLinearly)
{
    const auto input = uniformNoise(1.0, 5000, 4);
    DensityDistortion wetOnly;
    // No sample rate is set here, so the default rate is used for the wet reference and for every
    // blend alike.
    wetOnly.setParameters(0.7f, 0.3f, 0.8f, 1.0f);
    const auto wet = run(wetOnly, input, input);

    for (const float mix : {0.25f, 0.5f, 0.9f})
    {
        DensityDistortion blended;
        blended.setParameters(0.7f, 0.3f, 0.8f, mix);
        const auto out = run(blended, input, input);
        for (std::size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR(out.left[n], (1.0f - mix) * input[n] + mix * wet.left[n], 1e-6) << mix << " " << n;
    }
}

TEST(DensityDistortionOutput, ScalesBelowOneAndIsUnityFromOneUp)
{
    const auto input = uniformNoise(1.0, 5000, 5);
    DensityDistortion reference;
    reference.setParameters(0.6f, 0.0f, 1.0f, 1.0f);
    const auto full = run(reference, input, input);

    for (const float output : {0.0f, 0.3f, 0.75f, 1.0f, 1.833f})
    {
        DensityDistortion distortion;
        distortion.setParameters(0.6f, 0.0f, output, 1.0f);
        const auto out = run(distortion, input, input);
        // Output acts as a plain gain capped at 1: 0.3 scales the wet signal by 0.3, 0 silences
        // it, and 1.833 gives the same result as 1.
        const float gain = std::min(output, 1.0f);
        for (std::size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR(out.left[n], gain * full.left[n], 1e-6) << output << " " << n;
    }
}

// --- Shaping curve -------------------------------------------------------------------------------------

struct PeakCase
{
    float density;
    double amplitude;
    double expectedPeak;
};

class DensityDistortionPeak : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P(DensityDistortionPeak, SinePeakFollowsTheDensityCurve)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    DensityDistortion distortion;
    distortion.setSampleRate(rate);
    // The high-pass is off and output and mix are at 1, so the peak reflects the shaping curve
    // alone.
    distortion.setParameters(c.density, 0.0f, 1.0f, 1.0f);
    // 1 kHz at 48 kHz puts a sample exactly on every crest.
    const auto input = sine(c.amplitude, 1000.0, rate, 4800);
    // The 4800 input frames are 100 ms, which holds a hundred full cycles, each with a sample at
    // the crest.
    const auto out = run(distortion, input, input);
    EXPECT_NEAR(peak(out.left), c.expectedPeak, 1e-5);
    EXPECT_NEAR(peak(out.right), c.expectedPeak, 1e-5);
}

// Applies x -> sin(x·π/2) stages times; for example, repeatedSine(0.5, 1) is sin(π/4) ≈ 0.7071.
double repeatedSine(double x, int stages)
{
    for (int i = 0; i < stages; ++i)
        x = std::sin(x * pi / 2.0);
    return x;
}

// Expected peaks: density 0.2 keeps 0.9. Density 0.4 gives one clip, sin(0.9·π/2) ≈ 0.9877.
// Density 0 gives the versine 1 - cos(0.5·π/2) ≈ 0.2929. Density 0.3 gives half the input plus
// half a clip, 0.25 + 0.3536 ≈ 0.6036. Densities 0.6 and 1.0 stack four and sixteen clips.
INSTANTIATE_TEST_SUITE_P(
    Densities, DensityDistortionPeak,
    ::testing::Values(PeakCase{0.4f, 0.9, std::sin(0.45 * pi)},                   // one full sine clip
                      PeakCase{0.2f, 0.9, 0.9},                                   // neutral
                      PeakCase{0.0f, 0.5, 1.0 - std::cos(0.25 * pi)},             // full starve
                      PeakCase{0.3f, 0.5, 0.5 * 0.5 + 0.5 * std::sin(0.25 * pi)}, // half a clip
                      PeakCase{0.6f, 0.5, repeatedSine(0.5, 4)},                  // four stacked stages
                      PeakCase{1.0f, 0.2, repeatedSine(0.2, 16)}));               // sixteen stacked stages

struct BoundCase
{
    float density;
    float output;
    float mix;
};

class DensityDistortionBound : public ::testing::TestWithParam<BoundCase>
{
};

// From density 0.4 up, any input within ±1 must stay within ±1, for any output and mix.
TEST_P(DensityDistortionBound, NeverExceedsFullScaleForInputWithinFullScale)
{
    const auto c = GetParam();
    DensityDistortion distortion;
    distortion.setParameters(c.density, 0.0f, c.output, c.mix);
    // Random noise on the left and a full-scale 441 Hz sine on the right.
    auto left = uniformNoise(1.0, 20000, 6);
    auto right = sine(1.0, 441.0, 44100.0, 20000);
    // Every 97th left sample is forced to exactly full scale with alternating sign: n = 0 gets -1
    // and n = 97 gets +1.
    for (std::size_t n = 0; n < left.size(); n += 97)
        left[n] = (n / 97) % 2 ? 1.0f : -1.0f; // full-scale samples too
    const auto out = run(distortion, left, right);
    EXPECT_LE(peak(out.left), 1.0);
    EXPECT_LE(peak(out.right), 1.0);
}

// The cases include output below 1 and mix below 1, where part of the dry signal is blended back
// in.
INSTANTIATE_TEST_SUITE_P(DensityFromPointFour, DensityDistortionBound,
                         ::testing::Values(BoundCase{0.4f, 1.0f, 1.0f}, BoundCase{0.45f, 1.0f, 1.0f},
                                           BoundCase{0.5f, 1.0f, 1.0f}, BoundCase{0.6f, 1.0f, 1.0f},
                                           BoundCase{0.73f, 1.0f, 0.6f}, BoundCase{0.8f, 0.5f, 1.0f},
                                           BoundCase{1.0f, 1.0f, 1.0f}, BoundCase{1.0f, 0.9f, 0.3f}));

// Without the high-pass the distortion is a curve: odd and never decreasing, whatever its settings, so a
// signal's distorted range is the distorted signal's range.
class DensityDistortionCurve : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P(DensityDistortionCurve, IsOddAndNeverDecreasing)
{
    const auto c = GetParam();
    std::vector<float> input;
    // A ramp from -2 to 2 in steps of 0.0001, 80001 points, reaching past full scale.
    for (int i = -40000; i <= 40000; ++i)
        input.push_back(2.0f * float(i) / 40000.0f);
    // and every float in a neighbourhood of full scale, where the clips flatten
    for (float x = 0.999f; x <= 1.001f; x = std::nextafter(x, 2.0f))
        input.push_back(x);
    // Sorting merges the extra near-one floats into the ramp, so the monotonic check sees one
    // ascending sequence.
    std::sort(input.begin(), input.end());
    // The reversed, negated copy is also ascending, and mirrored[n] equals -input[size - 1 - n].
    // Feeding it to the right channel therefore checks oddness point by point.
    std::vector<float> mirrored(input.rbegin(), input.rend());
    for (auto& x : mirrored)
        x = -x;

    DensityDistortion distortion;
    distortion.setParameters(c.density, 0.0f, c.output, c.mix);
    const auto out = run(distortion, input, mirrored);
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        // Exact equality: f(-x) must equal -f(x) to the last bit.
        ASSERT_EQ(out.right[n], -out.left[input.size() - 1 - n]) << input[n];
        if (n > 0)
        {
            // Each output must be at least the previous one, so the curve never decreases.
            ASSERT_LE(out.left[n - 1], out.left[n]) << input[n];
        }
    }
}

// These cases also cover densities below 0.4, down to 0, and mix 0, because oddness and order must
// hold for every setting.
INSTANTIATE_TEST_SUITE_P(Settings, DensityDistortionCurve,
                         ::testing::Values(BoundCase{0.0f, 1.0f, 1.0f}, BoundCase{0.1f, 1.0f, 0.5f},
                                           BoundCase{0.2f, 1.0f, 1.0f}, BoundCase{0.3f, 0.8f, 1.0f},
                                           BoundCase{0.4f, 1.0f, 1.0f}, BoundCase{0.68f, 0.65f, 1.0f},
                                           BoundCase{0.68f, 0.65f, 0.6f}, BoundCase{1.0f, 0.206f, 0.3f},
                                           BoundCase{1.0f, 1.0f, 0.0f}));

// --- High-pass -----------------------------------------------------------------------------------------

class DensityDistortionHighpass : public ::testing::TestWithParam<double>
{
};

TEST_P(DensityDistortionHighpass, AtHalfAttenuatesFiftyHertzAgainstOneKilohertz)
{
    const double rate = GetParam();
    // Builds a fresh processor for each frequency and returns the output-to-input RMS ratio for a
    // one-second sine of amplitude 0.5.
    auto steadyLevel = [&](double frequency)
    {
        DensityDistortion distortion;
        distortion.setSampleRate(rate);
        // Density is neutral, so the high-pass at 0.5 is the only thing changing the signal.
        distortion.setParameters(0.2f, 0.5f, 1.0f, 1.0f);
        const auto input = sine(0.5, frequency, rate, std::size_t(rate));
        const auto out = run(distortion, input, input);
        // Measures only the second half-second, which leaves the filter's start-up out.
        const std::size_t from = std::size_t(rate / 2);
        return rms(out.left, from, out.left.size()) / rms(input, from, input.size());
    };
    // 1 kHz must come through at least 15 dB louder than 50 Hz.
    EXPECT_GT(toDb(steadyLevel(1000.0)) - toDb(steadyLevel(50.0)), 15.0);
    // and it is a high-pass, not an overall cut: 1 kHz comes through within 3 dB
    EXPECT_GT(toDb(steadyLevel(1000.0)), -3.0);
}

// The same attenuation must hold at each of the three rates.
INSTANTIATE_TEST_SUITE_P(Rates, DensityDistortionHighpass, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(DensityDistortionHighpass, OffPassesDirectCurrent)
{
    DensityDistortion distortion;
    distortion.setParameters(0.2f, 0.0f, 1.0f, 1.0f);
    const std::vector<float> dc(4000, 0.25f);
    const auto out = run(distortion, dc, dc);
    // With the high-pass at 0, DC must pass unchanged to the bit.
    EXPECT_EQ(out.left, dc);
}

// --- State ---------------------------------------------------------------------------------------------

TEST(DensityDistortionState, ResetClearsTheFilterAndKeepsTheSettings)
{
    const auto input = uniformNoise(0.8, 4000, 7);

    // A DC input of 0.9 over 3001 samples leaves the high-pass state far from zero before reset.
    DensityDistortion used;
    used.setParameters(0.5f, 0.6f, 0.7f, 0.8f);
    const std::vector<float> dc(3001, 0.9f); // an odd count leaves the alternation mid-way
    run(used, dc, dc);
    used.reset();

    DensityDistortion fresh;
    fresh.setParameters(0.5f, 0.6f, 0.7f, 0.8f);

    // After reset, the used processor must produce the same samples as a fresh one with the same
    // settings.
    const auto a = run(used, input, input);
    const auto b = run(fresh, input, input);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // reset leaves the settings as they were set.
    EXPECT_EQ(used.getParameters().density, 0.5f);
    EXPECT_EQ(used.getParameters().mix, 0.8f);
}

TEST(DensityDistortionState, ALoneChannelFedAsBothSidesIsProcessedOnce)
{
    const auto input = uniformNoise(0.9, 5000, 8);

    DensityDistortion stereo;
    stereo.setParameters(0.7f, 0.4f, 0.6f, 0.9f);
    // Both channels get the same input, so the left output is the target for a channel processed
    // alone.
    const auto expected = run(stereo, input, input);

    DensityDistortion mono;
    mono.setParameters(0.7f, 0.4f, 0.6f, 0.9f);
    auto channel = input;
    // One buffer is passed as both left and right, in the same 512-frame blocks that run uses, so
    // the processor works in place on a single channel.
    for (int start = 0; start < int(channel.size()); start += 512)
        mono.process(channel.data() + start, channel.data() + start,
                     std::min(512, int(channel.size()) - start));

    // The lone channel must come out equal to the stereo left output, shaped once and not twice.
    EXPECT_EQ(channel, expected.left);
}

// A lone channel is shaped once, but the pair's second state follows it, so stereo blocks afterwards go on
// as they would after two equal channels.
TEST(DensityDistortionState, PairBlocksAfterALoneChannelGoOnAsAfterTwoEqualChannels)
{
    const auto lone = uniformNoise(0.9, 1001, 11); // odd: the alternation ends mid-way
    const auto left = uniformNoise(0.9, 2000, 12);
    const auto right = uniformNoise(0.9, 2000, 13);

    DensityDistortion pair;
    pair.setParameters(0.6f, 0.5f, 0.9f, 0.8f);
    // The pair handles the lone signal on both sides first, then the stereo blocks.
    run(pair, lone, lone);
    const auto expected = run(pair, left, right);

    DensityDistortion mono;
    mono.setParameters(0.6f, 0.5f, 0.9f, 0.8f);
    auto channel = lone;
    // The mono processor gets the same lone signal as one block, with both pointers on one buffer,
    // then the same stereo blocks as the pair.
    mono.process(channel.data(), channel.data(), int(channel.size()));
    const auto out = run(mono, left, right);
    EXPECT_EQ(out.left, expected.left);
    EXPECT_EQ(out.right, expected.right);
}

// The high-pass alternates its two states sample by sample, across block boundaries of any length.
TEST(DensityDistortionState, BlockLengthsDoNotChangeTheOutput)
{
    const auto left = uniformNoise(0.9, 3000, 14);
    const auto right = sine(0.8, 97.0, 48000.0, 3000);
    DensityDistortion whole;
    whole.setParameters(0.7f, 0.6f, 0.8f, 0.7f);
    // A single block of 3000 frames is the reference.
    const auto expected = run(whole, left, right, 3000);

    // Lengths of 1, 2 and 3, odd lengths, lengths around 128, and 1000 must all reproduce the
    // reference exactly.
    for (const int block : {1, 2, 3, 63, 127, 128, 129, 511, 1000})
    {
        DensityDistortion blocks;
        blocks.setParameters(0.7f, 0.6f, 0.8f, 0.7f);
        const auto out = run(blocks, left, right, block);
        EXPECT_EQ(out.left, expected.left) << block;
        EXPECT_EQ(out.right, expected.right) << block;
    }
}

TEST(DensityDistortionState, ChannelsAreIndependent)
{
    const auto a = uniformNoise(0.9, 3000, 9);
    const auto b = uniformNoise(0.9, 3000, 10);
    DensityDistortion pair;
    pair.setParameters(0.55f, 0.5f, 1.0f, 1.0f);
    // Input a goes on the left and b on the right.
    const auto out = run(pair, a, b);

    DensityDistortion leftOnly;
    leftOnly.setParameters(0.55f, 0.5f, 1.0f, 1.0f);
    // Input a goes on both sides. If the right input leaked into the left output, the two left
    // outputs would differ.
    const auto same = run(leftOnly, a, a);
    EXPECT_EQ(out.left, same.left);
}

TEST(DensityDistortionParameters, ClampsOutOfRangeAndIgnoresNonFiniteKnobs)
{
    DensityDistortion distortion;
    // Each knob is clamped to 0..1: density 2 becomes 1, highpass -1 and mix -0.5 become 0, and
    // output 3 becomes 1.
    distortion.setParameters(2.0f, -1.0f, 3.0f, -0.5f);
    EXPECT_EQ(distortion.getParameters().density, 1.0f);
    EXPECT_EQ(distortion.getParameters().highpass, 0.0f);
    EXPECT_EQ(distortion.getParameters().output, 1.0f);
    EXPECT_EQ(distortion.getParameters().mix, 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and infinity leave those knobs as they were (density 1, output 1, mix 0), while the
    // finite highpass value 0.5 is applied.
    distortion.setParameters(nan, 0.5f, nan, std::numeric_limits<float>::infinity());
    EXPECT_EQ(distortion.getParameters().density, 1.0f);
    EXPECT_EQ(distortion.getParameters().highpass, 0.5f);
    EXPECT_EQ(distortion.getParameters().output, 1.0f);
    EXPECT_EQ(distortion.getParameters().mix, 0.0f);
}
