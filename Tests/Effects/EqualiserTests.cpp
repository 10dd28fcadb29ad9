// The three-band equaliser: what its shelves do to a signal, and that its drawn curve is the curve it plays.

#include "EffectsRig.h"
#include "Sampler/BandEQ.h"

using effectstest::largestDifference;
using effectstest::ParameterRig;
using effectstest::tones;

namespace
{
/** Level in dB of a sine of `frequency` after the equaliser, measured once the filters have settled. */
double measuredGainDb(BandEQ& eq, double rate, double frequency)
{
    // One second of sine; only the second half is measured, after the filters settle.
    const int frames = (int)rate; // one second
    juce::AudioBuffer<float> b(1, frames);
    for (int i = 0; i < frames; ++i)
        b.setSample(0, i,
                    (float)(0.25 * std::sin(juce::MathConstants<double>::twoPi * frequency * i / rate)));
    // Re-initialising clears the filter memories before each measurement; the tests rely on the
    // shelves already designed by updateParams staying in place.
    eq.initialize(1, (int)rate);
    eq.process(b, frames, 0);
    const double out = effectstest::rms(b, 0, frames / 2, frames / 2);
    // The reference is the RMS of a 0.25-amplitude sine, 0.25/sqrt(2), so 0 dB means an unchanged
    // level.
    return juce::Decibels::gainToDecibels(out / (0.25 / std::sqrt(2.0)));
}

double curveDb(const BandEQ& eq, double frequency)
{
    juce::Array<double> f;
    f.add(frequency);
    // Level of the designed response at one frequency, read from the curve function rather than by
    // playing a signal.
    return juce::Decibels::gainToDecibels(eq.getMagnitudeForFrequencyArray(f)[0]);
}

struct ResponseCase
{
    float lowGain, midGain, highGain;
    double frequency; // with cutoffs at 100 Hz and 8000 Hz
    // Expected level in dB, which both the curve and the played signal must meet within 0.3 dB.
    double expectedDb;
};

class EqualiserResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// 894 Hz is the geometric middle of the 100 Hz and 8000 Hz cutoffs, sqrt(100*8000) = 894.4, where
// the mid band reaches its full gain.
TEST_P(EqualiserResponse, BandsGetTheirGains)
{
    const auto c = GetParam();
    BandEQ eq;
    eq.initialize(1, 48000);
    eq.updateParams(100.0f, 8000.0f, c.lowGain, c.midGain, c.highGain);
    EXPECT_NEAR(curveDb(eq, c.frequency), c.expectedDb, 0.3);
    // The same value must hold when a sine is actually played, so the curve and the filters agree.
    EXPECT_NEAR(measuredGainDb(eq, 48000.0, c.frequency), c.expectedDb, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqualiserResponse,
    ::testing::Values(
        // Mid +12: the middle is lifted, the stages cancel well outside it.
        ResponseCase{0.0f, 12.0f, 0.0f, 894.0, 12.0}, ResponseCase{0.0f, 12.0f, 0.0f, 10.0, 0.0},
        ResponseCase{0.0f, 12.0f, 0.0f, 22000.0, 0.0},
        // Low -18 alone.
        ResponseCase{-18.0f, 0.0f, 0.0f, 10.0, -18.0}, ResponseCase{-18.0f, 0.0f, 0.0f, 2000.0, 0.0},
        // High +6 alone.
        ResponseCase{0.0f, 0.0f, 6.0f, 22000.0, 6.0}, ResponseCase{0.0f, 0.0f, 6.0f, 400.0, 0.0},
        // All three.
        ResponseCase{-12.0f, 6.0f, -6.0f, 10.0, -12.0}, ResponseCase{-12.0f, 6.0f, -6.0f, 894.0, 6.0},
        ResponseCase{-12.0f, 6.0f, -6.0f, 22000.0, -6.0}));

TEST(Equaliser, FlatPassesTheSignalUnchanged)
{
    BandEQ eq;
    eq.initialize(3, 44100);
    // All gains 0 dB on three channels at 44.1 kHz: the output must match the input within 1e-5.
    eq.updateParams(120.0f, 4000.0f, 0.0f, 0.0f, 0.0f);
    const auto input = tones(3, 3000, 44100.0);
    auto processed = input;
    eq.process(processed, 3000, 0);
    EXPECT_LT(largestDifference(processed, input), 1.0e-5f);
}

TEST(Equaliser, ParametersReachTheShelves)
{
    ParameterRig rig;
    rig.set(PluginParameters::EQ_LOW_FREQ, 100.0f);
    rig.set(PluginParameters::EQ_HIGH_FREQ, 5000.0f);
    rig.set(PluginParameters::EQ_LOW_GAIN, -18.0f);
    rig.set(PluginParameters::EQ_MID_GAIN, 0.0f);
    rig.set(PluginParameters::EQ_HIGH_GAIN, 12.0f);
    BandEQ eq;
    eq.initialize(1, 48000);
    eq.updateParams(rig.params(), false);
    // With cutoffs at 100 Hz and 5000 Hz, 20 Hz and 20 kHz lie far enough outside to reach the -18
    // dB and +12 dB shelf gains within 0.6 dB.
    EXPECT_NEAR(curveDb(eq, 20.0), -18.0, 0.6);
    EXPECT_NEAR(curveDb(eq, 1000.0), 0.0, 0.6);
    EXPECT_NEAR(curveDb(eq, 20000.0), 12.0, 0.6);
}

class EqualiserCurve : public ::testing::TestWithParam<int>
{
};

TEST_P(EqualiserCurve, DrawnCurveIsThePlayedCurveAtAnyRate)
{
    // The curve's transitions have to sit under the cutoffs at every design rate, not just at 48 kHz.
    const int rate = GetParam();
    BandEQ eq;
    eq.initialize(1, rate);
    eq.updateParams(300.0f, 6000.0f, -9.0f, 7.0f, -4.0f);
    for (const double f : {60.0, 300.0, 1200.0, 6000.0, 14000.0})
        EXPECT_NEAR(curveDb(eq, f), measuredGainDb(eq, rate, f), 0.05) << rate << " Hz, at " << f;
}

INSTANTIATE_TEST_SUITE_P(Rates, EqualiserCurve, ::testing::Values(44100, 48000, 96000));

TEST(Equaliser, CutoffAboveNyquistStaysStable)
{
    // "EQ High Cutoff" reaches 15.5 kHz, above the Nyquist frequency of a 22.05 kHz session.
    for (const float midGain : {0.0f, 6.0f})
    {
        BandEQ eq;
        eq.initialize(1, 22050);
        // 15500 Hz exceeds the 11025 Hz Nyquist limit at 22050 Hz; input peaks stay within 0.6, so
        // a peak above 2 would mean the filters ran away.
        eq.updateParams(200.0f, 15500.0f, 0.0f, midGain, 0.0f);
        auto signal = tones(1, 22050, 22050.0);
        const auto input = signal;
        eq.process(signal, 22050, 0);
        EXPECT_LT(signal.getMagnitude(0, 22050), 2.0f) << midGain;
        if (midGain == 0.0f)
        {
            // With flat gains the out-of-range cutoff must still pass the signal within 1e-4.
            EXPECT_LT(largestDifference(signal, input), 1.0e-4f);
        }
    }
}

TEST(Equaliser, EmptyFrequencyListGivesAnEmptyCurve)
{
    BandEQ eq;
    eq.initialize(1, 48000);
    eq.updateParams(200.0f, 2000.0f, 3.0f, 3.0f, 3.0f);
    EXPECT_TRUE(eq.getMagnitudeForFrequencyArray({}).isEmpty());
}

TEST(Equaliser, CurveKeepsTheOrderOfTheFrequencies)
{
    BandEQ eq;
    eq.initialize(1, 48000);
    eq.updateParams(200.0f, 2000.0f, -12.0f, 0.0f, 0.0f);
    juce::Array<double> f;
    f.add(10000.0);
    f.add(20.0);
    // Results follow the input order: 10 kHz first, near unity, then 20 Hz at the -12 dB low
    // shelf.
    const auto m = eq.getMagnitudeForFrequencyArray(f);
    ASSERT_EQ(m.size(), 2);
    EXPECT_NEAR(m[0], 1.0, 0.05);
    EXPECT_NEAR(m[1], juce::Decibels::decibelsToGain(-12.0), 0.02);
}

TEST(Equaliser, WithoutARateItDesignsAtFortyEightKilohertz)
{
    BandEQ unprepared;
    // updateParams before any initialize must design at 48 kHz and give finite values identical to
    // a prepared equaliser's.
    unprepared.updateParams(200.0f, 2000.0f, 6.0f, 0.0f, 0.0f);
    BandEQ prepared;
    prepared.initialize(1, 48000);
    prepared.updateParams(200.0f, 2000.0f, 6.0f, 0.0f, 0.0f);
    for (const double f : {50.0, 200.0, 5000.0})
    {
        EXPECT_TRUE(std::isfinite(curveDb(unprepared, f)));
        EXPECT_NEAR(curveDb(unprepared, f), curveDb(prepared, f), 1.0e-9);
    }
}

TEST(Equaliser, RedesigningKeepsTheFilterMemories)
{
    // Designing the same shelves again in the middle of a signal is inaudible: the filters keep their state.
    BandEQ once, twice;
    for (auto* eq : {&once, &twice})
    {
        eq->initialize(2, 48000);
        eq->updateParams(250.0f, 2500.0f, 8.0f, -6.0f, 4.0f);
    }
    auto a = tones(2, 2000);
    auto b = a;
    once.process(a, 2000, 0);
    twice.process(b, 1000, 0);
    // The same values designed again after frame 999; the second half must be bit-identical to the
    // uninterrupted run.
    twice.updateParams(250.0f, 2500.0f, 8.0f, -6.0f, 4.0f);
    twice.process(b, 1000, 1000);
    EXPECT_EQ(largestDifference(a, b), 0.0f);
}

TEST(Equaliser, InitialisingAgainClearsTheMemories)
{
    BandEQ eq;
    eq.initialize(1, 48000);
    eq.updateParams(250.0f, 2500.0f, 12.0f, 12.0f, 12.0f);
    auto loud = tones(1, 1000);
    eq.process(loud, 1000, 0);
    // A second initialize without a new updateParams; silence in must give exact silence out, so
    // nothing of the loud tones remains.
    eq.initialize(1, 48000);
    juce::AudioBuffer<float> silence(1, 500);
    silence.clear();
    eq.process(silence, 500, 0);
    EXPECT_EQ(silence.getMagnitude(0, 500), 0.0f);
}
} // namespace
