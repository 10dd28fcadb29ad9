// The comb reverb in time: first arrival, decay time, and both kept in seconds across sample rates.

#include "CombReverbSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace combreverbtests;

// --- First arrival -------------------------------------------------------------------------------------

struct ArrivalCase
{
    double sampleRate;
    float room;
    double predelayMs;
};

// Each case runs one reverb at one rate, room and predelay and checks when the impulse first shows
// up on both outputs.
class CombReverbFirstArrival : public ::testing::TestWithParam<ArrivalCase>
{
};

TEST_P(CombReverbFirstArrival, ComesAfterThePredelayPlusTheShortestComb)
{
    const auto c = GetParam();
    CombReverb reverb;
    reverb.setSampleRate(c.sampleRate);
    reverb.setParameters(c.room, 0.5f, predelayFader(c.predelayMs), 1.0f, 0.0f, 0.5f, 0.0f);

    // Predelay in samples: 20 ms at 48 kHz is 960 samples.
    const double predelaySamples = c.predelayMs * c.sampleRate / 1000.0;
    // A predelay of up to 1.5 samples counts as none, so the 0 ms cases expect only the shortest
    // comb's delay, ratios[0] times baseMs(room) in milliseconds, converted to samples. Otherwise
    // the two delays add: 100 ms at 96 kHz adds 9600 samples.
    const double expected =
        (predelaySamples > 1.5 ? predelaySamples : 0.0) + ratios[0] * baseMs(c.room) * c.sampleRate / 1000.0;
    // The response runs 2048 frames past the expected arrival, so the first non-silent sample lies
    // inside it.
    const auto response = impulseResponse(reverb, static_cast<std::size_t>(expected) + 2048);

    // Two lengths rounded to whole samples: at most one sample off, far inside 10 %.
    EXPECT_NEAR(double(firstArrival(response.left)), expected, 1.0);
    EXPECT_NEAR(double(firstArrival(response.right)), expected, 1.0);
}

// Rates from 44.1 to 96 kHz, rooms from 0 to 1 and predelays from 0 to 500 ms, so the comb delay
// is checked both alone and added to a predelay.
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

// Each case fixes room and damping at 48 kHz and compares the measured decay time with the one
// predicted from the comb feedback.
class CombReverbDecay : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(CombReverbDecay, MatchesTheCombFeedbackWithinTenPercent)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    CombReverb reverb;
    reverb.setSampleRate(rate);
    reverb.setParameters(c.room, c.damping, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f);

    // The same frame count goes to the response and to the prediction, so both cover the same
    // stretch of tail.
    const std::size_t frames = tailFrames(c.room, c.damping, rate);
    const double measured = measuredDecayTime(impulseResponse(reverb, frames), rate);
    const double predicted = predictedDecayTime(c.room, c.damping, rate, frames);

    EXPECT_NEAR(measured, predicted, 0.1 * predicted);

    // And it lies between the decay times of the shortest and the longest comb.
    const double perUnitRatio = 3.0 * baseMs(c.room) / 1000.0 / -std::log10(feedbackFor(c.damping));
    // There is ten percent of slack on each side, the same tolerance as the prediction check
    // above.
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

// Each case renders at one rate, switches to another without touching the parameters, and renders
// again. Arrival and decay must stay the same in seconds.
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

    // The predelay's length in samples is added to the tail length, so a long predelay does not
    // push the tail out of the buffer: 500 ms is 11025 frames at 22050 Hz.
    const auto before = impulseResponse(reverb, tailFrames(c.room, damping, c.firstRate) +
                                                    std::size_t(c.predelayMs * c.firstRate / 1000.0));

    // Only the rate changes: no new parameters.
    reverb.setSampleRate(c.secondRate);
    const auto after = impulseResponse(reverb, tailFrames(c.room, damping, c.secondRate) +
                                                   std::size_t(c.predelayMs * c.secondRate / 1000.0));

    // The expected arrival is in seconds and independent of the rate, so one value serves both
    // responses.
    const double expectedArrival = c.predelayMs / 1000.0 + baseMs(c.room) / 1000.0;
    // One sample of slack at each rate: about 22.7 µs at 44.1 kHz and 10.4 µs at 96 kHz.
    EXPECT_NEAR(double(firstArrival(before.left)) / c.firstRate, expectedArrival, 1.0 / c.firstRate);
    EXPECT_NEAR(double(firstArrival(after.left)) / c.secondRate, expectedArrival, 1.0 / c.secondRate);

    const double decayBefore = measuredDecayTime(before, c.firstRate);
    const double decayAfter = measuredDecayTime(after, c.secondRate);
    // The decay after the switch must stay within 5 % of the decay before it.
    EXPECT_NEAR(decayAfter, decayBefore, 0.05 * decayBefore);
}

// Each pair is run in both directions. Going from 22050 to 96000 Hz more than quadruples every
// delay length in samples.
INSTANTIATE_TEST_SUITE_P(UpAndDown, CombReverbRateChange,
                         ::testing::Values(RateChangeCase{44100.0, 96000.0, 0.5f, 0.0},
                                           RateChangeCase{96000.0, 44100.0, 0.5f, 30.0},
                                           RateChangeCase{22050.0, 96000.0, 1.0f, 500.0},
                                           RateChangeCase{96000.0, 22050.0, 1.0f, 500.0}));
