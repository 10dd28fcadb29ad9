/*
 * Measures the comb reverb against a model of twelve combs whose lengths are ratios of a base time
 * set by the room fader and whose feedback comes from damping. Helpers take an impulse response,
 * find its first nonzero sample and turn backward-integrated energy into a decay time. The same
 * decay routine serves the measured response and an echo-train prediction. Tests cover first
 * arrival, decay, rate changes, dry and wet gains, the wet filters, reset and channel layouts,
 * extreme faders, and which fader moves cut a ringing tail.
 */
#include "Signals.h"

#include <fxcore/CombReverb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using fxcore::CombReverb;
using namespace testsupport;

namespace
{

// The network's published constants: comb length ratios and input gains.
constexpr std::array<double, 12> ratios{1.00, 1.09, 1.16, 1.23, 1.32, 1.41,
                                        1.45, 1.56, 1.66, 1.71, 1.80, 1.90};
// Comb k takes the input scaled by gains[k]; predictedDecayTime squares this as the energy of that
// comb's first echo.
constexpr std::array<double, 12> gains{0.49, 0.76, 1.00, 0.91, 0.79, 0.71,
                                       0.59, 0.51, 0.42, 0.38, 0.35, 0.30};

// Base comb length in ms, from 5 at room 0 up to 100 at room 1; room 0.5 gives 5 + 95 * 0.25 =
// 28.75 ms.
double baseMs(float room)
{
    return 5.0 + 95.0 * double(room) * double(room);
}

// Per-echo feedback, capped at 0.95: damping 0.5 gives 0.75, while damping 0.2 gives min(0.96,
// 0.95) = 0.95.
double feedbackFor(float damping)
{
    return std::min(1.0 - double(damping) * double(damping), 0.95);
}

// Inverts the predelay mapping the tests assume, ms = 250 * fader^2: 250 ms gives 1, 500 ms gives
// sqrt 2, about 1.414, and 20 ms about 0.283.
float predelayFader(double ms)
{
    return static_cast<float>(std::sqrt(ms / 250.0));
}

struct Response
{
    std::vector<float> left;
    std::vector<float> right;
};

// Wet-only response (unity wet gain, no dry) to a unit impulse on the left input.
Response impulseResponse(CombReverb& reverb, std::size_t frames)
{
    // The right input stays silent and the buffers are processed in place, so the returned vectors
    // are the output; the gains depend on the faders the caller set.
    Response r{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    r.left[0] = 1.0f;
    processInBlocks(reverb, r.left, r.right, 512);
    return r;
}

// Index of the first sample above 1e-9 in magnitude, or x.size() if none is.
std::size_t firstArrival(const std::vector<float>& x)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > 1e-9f)
            return n;
    return x.size();
}

// Time (s) for a backward-integrated energy curve to fall from -5 dB to -35 dB, doubled: the T60 that the
// decay slope implies.
double decayTimeFromEnergy(const std::vector<double>& energy, double sampleRate)
{
    // One extra trailing zero makes schroeder[n] the energy from n to the end, so the last entry
    // meets any non-negative level and every crossing is found.
    std::vector<double> schroeder(energy.size() + 1, 0.0);
    // Counts n down from size - 1 to 0; testing n-- > 0 stops before the unsigned index wraps.
    for (std::size_t n = energy.size(); n-- > 0;)
        schroeder[n] = schroeder[n + 1] + energy[n];
    const double total = schroeder[0];
    auto crossing = [&](double db)
    {
        // Energy ratio in dB: -5 dB is total * 0.316 and -35 dB is total * 3.16e-4.
        const double level = total * std::pow(10.0, db / 10.0);
        for (std::size_t n = 0; n < schroeder.size(); ++n)
            if (schroeder[n] <= level)
                return double(n);
        return double(schroeder.size());
    };
    // The 30 dB span is doubled to stand for 60 dB and converted from samples to seconds. An
    // all-zero curve crosses both levels at 0 and gives 0.
    return 2.0 * (crossing(-35.0) - crossing(-5.0)) / sampleRate;
}

double measuredDecayTime(const Response& r, double sampleRate)
{
    // Both channels' energies are added per sample, so a decay is measured over the stereo sum.
    std::vector<double> energy(r.left.size());
    for (std::size_t n = 0; n < energy.size(); ++n)
        energy[n] = double(r.left[n]) * r.left[n] + double(r.right[n]) * r.right[n];
    return decayTimeFromEnergy(energy, sampleRate);
}

// What the network predicts: comb k echoes its input every ratio_k * L with amplitude g_k fb^(m-1); the
// combs' echo trains add up in energy, and the same backward integration gives the decay time.
double predictedDecayTime(float room, float damping, double sampleRate, std::size_t frames)
{
    const double fb = feedbackFor(damping);
    std::vector<double> energy(frames, 0.0);
    for (std::size_t k = 0; k < ratios.size(); ++k)
    {
        // Fractional comb period in samples; ratio 1.90 at room 0.5 and 48 kHz is 1.9 * 28.75 * 48
        // = 2622 samples.
        const double period = ratios[k] * baseMs(room) * sampleRate / 1000.0;
        double amplitude = gains[k];
        for (double t = period; t < double(frames); t += period)
        {
            // Each echo's energy lands on the sample its time truncates to; the amplitude falls by
            // fb after each echo, so echo m carries gains[k] * fb^(m-1).
            energy[static_cast<std::size_t>(t)] += amplitude * amplitude;
            amplitude *= fb;
        }
    }
    return decayTimeFromEnergy(energy, sampleRate);
}

// Long enough for the slowest comb to fall well past -35 dB.
std::size_t tailFrames(float room, float damping, double sampleRate)
{
    // Time for the slowest comb (ratio 1.90) to fall 60 dB: 3 decades divided by -log10(fb)
    // decades per period, times the period. Room 0.5 and damping 0.5 give 0.163875 / 0.1249, about
    // 1.31 s.
    const double slowestT60 = 3.0 * ratios.back() * baseMs(room) / 1000.0 / -std::log10(feedbackFor(damping));
    // A 20 % margin plus 4096 frames; that example comes to about 79700 frames at 48 kHz.
    return static_cast<std::size_t>(1.2 * slowestT60 * sampleRate) + 4096;
}

} // namespace

// --- First arrival -------------------------------------------------------------------------------------

struct ArrivalCase
{
    double sampleRate;
    float room;
    double predelayMs;
};

class CombReverbFirstArrival : public ::testing::TestWithParam<ArrivalCase>
{
};

TEST_P(CombReverbFirstArrival, ComesAfterThePredelayPlusTheShortestComb)
{
    const auto c = GetParam();
    CombReverb reverb;
    reverb.setSampleRate(c.sampleRate);
    // Damping 0.5 and filters off; wet 0.5 and dry 0 leave only the wet path, so the first nonzero
    // output is the first echo.
    reverb.setParameters(c.room, 0.5f, predelayFader(c.predelayMs), 1.0f, 0.0f, 0.5f, 0.0f);

    const double predelaySamples = c.predelayMs * c.sampleRate / 1000.0;
    // A predelay of 1.5 samples or less adds nothing to the expectation. For example, 48 kHz, room
    // 1 and 20 ms give 960 + 100 * 48 = 5760 samples.
    const double expected =
        (predelaySamples > 1.5 ? predelaySamples : 0.0) + ratios[0] * baseMs(c.room) * c.sampleRate / 1000.0;
    // 2048 frames past the expected arrival leave room to find it.
    const auto response = impulseResponse(reverb, static_cast<std::size_t>(expected) + 2048);

    // Two lengths rounded to whole samples: at most one sample off, far inside 10 %.
    EXPECT_NEAR(double(firstArrival(response.left)), expected, 1.0);
    EXPECT_NEAR(double(firstArrival(response.right)), expected, 1.0);
}

// Covers room 0 to 1, predelays from 0 up to 500 ms (fader sqrt 2), and rates from 44.1 to 96 kHz.
INSTANTIATE_TEST_SUITE_P(RoomsRatesAndPredelays, CombReverbFirstArrival,
                         ::testing::Values(ArrivalCase{44100.0, 0.0f, 0.0}, ArrivalCase{48000.0, 0.5f, 0.0},
                                           ArrivalCase{48000.0, 1.0f, 20.0},
                                           ArrivalCase{96000.0, 0.3f, 100.0},
                                           ArrivalCase{44100.0, 0.7f, 250.0},
                                           ArrivalCase{48000.0, 0.2f, 500.0}));

// --- Decay time ----------------------------------------------------------------------------------------

struct DecayCase
{
    float room;
    float damping;
};

class CombReverbDecay : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(CombReverbDecay, MatchesTheCombFeedbackWithinTenPercent)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    CombReverb reverb;
    reverb.setSampleRate(rate);
    // Predelay 0 and filters out, so only the combs and their feedback shape the decay.
    reverb.setParameters(c.room, c.damping, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f);

    const std::size_t frames = tailFrames(c.room, c.damping, rate);
    const double measured = measuredDecayTime(impulseResponse(reverb, frames), rate);
    // The prediction uses the same frame count, so both energy curves are integrated over the same
    // span.
    const double predicted = predictedDecayTime(c.room, c.damping, rate, frames);

    EXPECT_NEAR(measured, predicted, 0.1 * predicted);

    // And it lies between the decay times of the shortest and the longest comb.
    const double perUnitRatio = 3.0 * baseMs(c.room) / 1000.0 / -std::log10(feedbackFor(c.damping));
    EXPECT_GT(measured, 0.9 * ratios.front() * perUnitRatio);
    EXPECT_LT(measured, 1.1 * ratios.back() * perUnitRatio);
}

// Settings whose tails last well beyond the diffusers' own ringing (tens of milliseconds), so the combs set
// the decay.
INSTANTIATE_TEST_SUITE_P(RoomsAndDamping, CombReverbDecay,
                         ::testing::Values(DecayCase{0.5f, 0.5f}, DecayCase{0.0f, 0.3f},
                                           DecayCase{0.8f, 0.7f}, DecayCase{0.3f, 0.6f},
                                           DecayCase{1.0f, 0.2f}));

// --- Sample-rate changes -------------------------------------------------------------------------------

struct RateChangeCase
{
    double firstRate;
    double secondRate;
    float room;
    double predelayMs;
};

class CombReverbRateChange : public ::testing::TestWithParam<RateChangeCase>
{
};

TEST_P(CombReverbRateChange, KeepsArrivalAndDecayInSeconds)
{
    const auto c = GetParam();
    constexpr float damping = 0.6f;
    CombReverb reverb;
    reverb.setSampleRate(c.firstRate);
    reverb.setParameters(c.room, damping, predelayFader(c.predelayMs), 1.0f, 0.0f, 0.5f, 0.0f);

    // The tail length plus the predelay in samples at the first rate.
    const auto before = impulseResponse(reverb, tailFrames(c.room, damping, c.firstRate) +
                                                    std::size_t(c.predelayMs * c.firstRate / 1000.0));

    // Only the rate changes: no new parameters.
    reverb.setSampleRate(c.secondRate);
    // The stored faders must carry over to the new rate with no further setParameters call.
    const auto after = impulseResponse(reverb, tailFrames(c.room, damping, c.secondRate) +
                                                   std::size_t(c.predelayMs * c.secondRate / 1000.0));

    // In seconds, with ratios[0] = 1 so the shortest comb equals the base length; 500 ms and room
    // 1 give 0.5 + 0.1 = 0.6 s.
    const double expectedArrival = c.predelayMs / 1000.0 + baseMs(c.room) / 1000.0;
    // The tolerance is one sample at each rate.
    EXPECT_NEAR(double(firstArrival(before.left)) / c.firstRate, expectedArrival, 1.0 / c.firstRate);
    EXPECT_NEAR(double(firstArrival(after.left)) / c.secondRate, expectedArrival, 1.0 / c.secondRate);

    const double decayBefore = measuredDecayTime(before, c.firstRate);
    const double decayAfter = measuredDecayTime(after, c.secondRate);
    EXPECT_NEAR(decayAfter, decayBefore, 0.05 * decayBefore);
}

// Rates step up and down by factors of about 2.2 and 4.4, with predelays of 0, 30 and 500 ms.
INSTANTIATE_TEST_SUITE_P(UpAndDown, CombReverbRateChange,
                         ::testing::Values(RateChangeCase{44100.0, 96000.0, 0.5f, 0.0},
                                           RateChangeCase{96000.0, 44100.0, 0.5f, 30.0},
                                           RateChangeCase{22050.0, 96000.0, 1.0f, 500.0},
                                           RateChangeCase{96000.0, 22050.0, 1.0f, 500.0}));

// --- Dry path ------------------------------------------------------------------------------------------

struct PassthroughCase
{
    float room;
    float damping;
    float predelay;
    float lowpass;
    float highpass;
};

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

    // Wet 0 and dry 0.5 make the dry gain 2 * 0.5 = 1, so the output must equal the input exactly,
    // with none of the warm-up tail left.
    reverb.setParameters(c.room, c.damping, c.predelay, c.lowpass, c.highpass, 0.0f, 0.5f);
    const auto inLeft = uniformNoise(1.0, 48000, 3);
    const auto inRight = uniformNoise(1.0, 48000, 4);
    auto left = inLeft;
    auto right = inRight;
    // 48000 frames in blocks of 333 end with a partial block of 48 frames.
    processInBlocks(reverb, left, right, 333);

    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);
}

INSTANTIATE_TEST_SUITE_P(Settings, CombReverbDryOnly,
                         ::testing::Values(PassthroughCase{0.5f, 0.5f, 0.0f, 1.0f, 0.0f},
                                           PassthroughCase{1.0f, 0.0f, 1.0f, 0.4f, 0.3f},
                                           PassthroughCase{0.0f, 1.0f, 0.3f, 1.0f, 0.9f}));

TEST(CombReverbLevels, DryGainIsTwiceTheFader)
{
    for (const float dry : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        CombReverb reverb;
        // Wet 0, so only the dry path reaches the output; only the left channel is checked.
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
    // Each sample of the doubled response must be exactly twice the unity one, as the instances
    // differ only in the wet fader.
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
        // Room 0 and damping 0.9 give 5 ms combs with feedback 0.19, so the tone settles within
        // the 1 s run.
        reverb.setParameters(0.0f, 0.9f, 0.0f, lowpass, highpass, 0.5f, 0.0f);
        auto left = sine(0.5, c.frequency, rate, 48000);
        auto right = left;
        processInBlocks(reverb, left, right, 512);
        // Measured over frames 24000 to 48000, past the start-up transient.
        return rms(left, 24000, 48000);
    };

    auto onePoleLowpass = [&](double cutoff)
    {
        const double p = std::exp(-2.0 * pi * cutoff / rate);
        const double w = 2.0 * pi * c.frequency / rate;
        const double re = 1.0 - p * std::cos(w);
        const double im = p * std::sin(w);
        // Gives the lowpass magnitude, then the real and imaginary parts of its denominator 1 - p
        // e^-jw for the highpass branch.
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
        // The highpass fader 0.2 gives a cutoff of 24000 * 0.008 = 192 Hz; the numerator is |1 -
        // e^-jw| and the denominator is rebuilt from lp.
        expected *= p * std::hypot(1.0 - std::cos(w), std::sin(w)) / std::hypot(lp[1], lp[2]);
    }
    if (c.lowpass < 1.0f)
        expected *= onePoleLowpass(24000.0 * std::pow(double(c.lowpass), 3.0))[0];

    // The unfiltered run cancels the comb network's own gain at that frequency, leaving only the
    // filters.
    const double ratio = runTone(c.lowpass, c.highpass) / runTone(1.0f, 0.0f);
    EXPECT_NEAR(toDb(ratio), toDb(expected), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, CombReverbWetFilters,
                         ::testing::Values(FilterCase{0.5f, 0.0f, 300.0}, FilterCase{0.5f, 0.0f, 9000.0},
                                           FilterCase{1.0f, 0.2f, 40.0}, FilterCase{1.0f, 0.2f, 3000.0},
                                           FilterCase{0.6f, 0.3f, 100.0}));

// --- State ---------------------------------------------------------------------------------------------

TEST(CombReverbState, ResetClearsTheTailAndKeepsTheSettings)
{
    CombReverb used;
    used.setSampleRate(48000.0);
    used.setParameters(0.6f, 0.2f, 0.3f, 0.8f, 0.1f, 0.5f, 0.0f);
    auto left = uniformNoise(1.0, 9600, 6);
    auto right = uniformNoise(1.0, 9600, 7);
    processInBlocks(used, left, right, 512);
    // Called after 0.2 s of noise, so delays and filters all hold state when reset runs.
    used.reset();

    CombReverb fresh;
    fresh.setSampleRate(48000.0);
    fresh.setParameters(0.6f, 0.2f, 0.3f, 0.8f, 0.1f, 0.5f, 0.0f);

    const auto a = impulseResponse(used, 30000);
    const auto b = impulseResponse(fresh, 30000);
    // Bitwise equality with a fresh instance requires reset to clear all state while keeping the
    // rate and parameters.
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
    // The same buffer as input and output of both sides must end up matching the stereo run's
    // right channel; 6000 frames leave a final block of 112, hence the std::min.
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
    // A single in-place call of 3000 frames that the separate-output overload must match bit for
    // bit.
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
    // One second of noise at each of a low and a high rate.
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
            // A bound of 1000 against full-scale input catches runaway feedback as well as
            // infinities.
            ASSERT_LT(std::fabs(left[n]), 1000.0f) << n;
            ASSERT_LT(std::fabs(right[n]), 1000.0f) << n;
        }
        const auto& p = reverb.getParameters();
        // A stored NaN would fail these range checks, since comparisons with NaN are false.
        EXPECT_TRUE(p.roomSize >= 0.0f && p.roomSize <= 1.0f);
        EXPECT_TRUE(p.damping >= 0.0f && p.damping <= 1.0f);
        EXPECT_TRUE(p.predelay >= 0.0f && p.predelay <= std::sqrt(2.0f));
    }
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Cases are every fader at its top, values out of range both ways, NaN and infinities, and all
// zero with the highpass fully up.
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
    // Room 0.5 and damping 0.3 give a 28.75 ms base and feedback 0.91 for the 0.2 s warm-up.
    reverb.setParameters(0.5f, 0.3f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f);
    auto left = uniformNoise(1.0, 9600, 13);
    auto right = uniformNoise(1.0, 9600, 14);
    processInBlocks(reverb, left, right, 512);

    reverb.setParameters(c.room, c.damping, c.predelay, c.lowpass, c.highpass, 0.5f, 0.0f);
    std::vector<float> silentLeft(24000, 0.0f), silentRight(24000, 0.0f);
    // Half a second of silence; the level is read over its last 0.1 s.
    processInBlocks(reverb, silentLeft, silentRight, 512);

    // After a flush only the diffusers ring on, and they fall by more than 200 dB in 0.4 s.
    const double lateLevel = rms(silentLeft, 19200, 24000);
    if (c.tailSurvives)
        EXPECT_GT(lateLevel, 1e-3) << c.name;
    else
        EXPECT_LT(lateLevel, 1e-6) << c.name;
}

// Only room 0.6 (base 39.2 ms) changes the comb lengths. Room 0.5000001 shifts the base by about
// 1e-5 ms, well under a sample, so its tail must ring on.
INSTANTIATE_TEST_SUITE_P(Faders, CombReverbFaderMove,
                         ::testing::Values(FaderMoveCase{"room", 0.6f, 0.3f, 0.0f, 1.0f, 0.0f, false},
                                           FaderMoveCase{"damping", 0.5f, 0.2f, 0.0f, 1.0f, 0.0f, true},
                                           FaderMoveCase{"predelay", 0.5f, 0.3f, 0.2f, 1.0f, 0.0f, true},
                                           FaderMoveCase{"filters", 0.5f, 0.3f, 0.0f, 0.8f, 0.1f, true},
                                           FaderMoveCase{"room within a sample", 0.5000001f, 0.3f, 0.0f, 1.0f,
                                                         0.0f, true}));
