// The reverb, distortion and chorus of a voice's effects chain: channel pairs, the parameter mappings and how
// blocks reach the processors.

#include "EffectsRig.h"
#include "Sampler/Chorus.h"
#include "Sampler/Distortion.h"
#include "Sampler/Reverb.h"

#include <utility>
#include <vector>

using effectstest::largestDifference;
using effectstest::ParameterRig;
using effectstest::tones;

namespace effecttests
{
// Tests the Reverb, Distortion and Chorus effects on their own, without a voice, checking each
// against its underlying fxcore or JUCE processor set up by hand. Reverb and Distortion keep one
// stereo processor per channel pair, and an odd last channel feeds both inputs of its own
// processor; the tests compare against that layout sample for sample. process(buffer, frames,
// start) touches only frames start to start+frames-1. Each test calls initialize first, which
// sizes the processor list and restarts any tail, and parameter mappings are pinned by tables of
// plain values and the settings they must produce.
constexpr int rate = 48000;

struct PairCase
{
    int channels;
    // Expected processor count, one per channel pair rounded up, so 5 channels give 3.
    size_t objects;
};

class ChannelPairs : public ::testing::TestWithParam<PairCase>
{
};

TEST_P(ChannelPairs, OneProcessorPerPairAndOneForAnOddLastChannel)
{
    Reverb reverb;
    reverb.initialize(GetParam().channels, rate);
    EXPECT_EQ(reverb.reverbs.size(), GetParam().objects);

    Distortion distortion;
    distortion.initialize(GetParam().channels, rate);
    EXPECT_EQ(distortion.distortions.size(), GetParam().objects);
}

INSTANTIATE_TEST_SUITE_P(Counts, ChannelPairs,
                         ::testing::Values(PairCase{1, 1}, PairCase{2, 1}, PairCase{3, 2}, PairCase{4, 2},
                                           PairCase{5, 3}));

TEST(ChannelPairs, ReinitialisingForFewerChannelsDropsProcessors)
{
    Reverb reverb;
    reverb.initialize(5, rate);
    // Shrinking from 5 channels to 2 leaves a single processor: initialize does not keep the extra
    // ones from the earlier call.
    reverb.initialize(2, rate);
    EXPECT_EQ(reverb.reverbs.size(), 1u);
}

TEST(ChannelPairs, ReverbFeedsAnOddLastChannelAsBothSides)
{
    Reverb reverb;
    reverb.initialize(3, rate);
    // Arguments are size, damping, predelay, lows, highs and mix in plain parameter units; the
    // hand-built settings below trace them through the mapping.
    reverb.updateParams(60.0f, 40.0f, 20.0f, 0.7f, 0.6f, 0.5f);

    const auto input = tones(3, 4000);
    auto processed = input;
    reverb.process(processed, 4000, 0);

    // The same settings by hand: a stereo reverb for channels 0 and 1, and one that hears channel 2 on both
    // sides, with its right output (the last written) left in the channel.
    auto expected = input;
    fxcore::CombReverb pair, lone;
    for (auto* r : {&pair, &lone})
    {
        r->setSampleRate(rate);
        // Traced mapping: room (60-5)/95, damping 40/95, predelay sqrt(20/250), lowpass from highs
        // as 0.3+0.7*0.6 = 0.72, highpass from lows as 1-(0.3+0.7*0.7) = 0.21, wet 0.5 and dry
        // half of (1-0.5) = 0.25.
        r->setParameters(55.0f / 95.0f, 40.0f / 95.0f, std::sqrt(20.0f / 250.0f), 0.3f + 0.7f * 0.6f,
                         1.0f - (0.3f + 0.7f * 0.7f), 0.5f, 0.25f);
    }
    pair.process(expected.getWritePointer(0), expected.getWritePointer(1), 4000);
    lone.process(expected.getWritePointer(2), expected.getWritePointer(2), 4000);

    // Exact equality, so Reverb must use this same mapping and processing layout; the second check
    // makes sure the reverb really altered the signal.
    EXPECT_EQ(largestDifference(processed, expected), 0.0f);
    EXPECT_GT(largestDifference(processed, input), 0.01f);
}

TEST(ChannelPairs, DistortionFeedsAnOddLastChannelAsBothSides)
{
    Distortion distortion;
    distortion.initialize(3, rate);
    distortion.updateParams(0.6f, 0.3f, 0.8f);

    const auto input = tones(3, 3000);
    auto processed = input;
    distortion.process(processed, 3000, 0);

    // mapSettings yields the shaper settings plus a make-up gain that Distortion applies to the
    // whole buffer after the shapers, as applyGain does below.
    const auto s = Distortion::mapSettings(0.6f, 0.3f, 0.8f);
    auto expected = input;
    fxcore::DensityDistortion pair, lone;
    for (auto* d : {&pair, &lone})
    {
        d->setSampleRate(rate);
        d->setParameters(s.density, s.highpass, s.output, s.mix);
    }
    pair.process(expected.getWritePointer(0), expected.getWritePointer(1), 3000);
    lone.process(expected.getWritePointer(2), expected.getWritePointer(2), 3000);
    expected.applyGain(s.outputGain);

    EXPECT_EQ(largestDifference(processed, expected), 0.0f);
}

TEST(ChannelPairs, OnlyTheFramesAskedForChange)
{
    Reverb reverb;
    reverb.initialize(2, rate);
    // Mix 1 and density -0.5 make both effects change the middle frames audibly, so the untouched
    // frames prove the range limits.
    reverb.updateParams(50.0f, 30.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    Distortion distortion;
    distortion.initialize(2, rate);
    distortion.updateParams(-0.5f, 0.0f, 1.0f);

    const auto input = tones(2, 600);
    for (Effect* effect : std::initializer_list<Effect*>{&reverb, &distortion})
    {
        auto processed = input;
        // Only frames 300 to 499: frame 299 just before and 500 just after must be unchanged.
        effect->process(processed, 200, 300);
        for (int c = 0; c < 2; ++c)
        {
            for (int i : {0, 299, 500, 599})
                EXPECT_EQ(processed.getSample(c, i), input.getSample(c, i)) << c << " " << i;
        }
        EXPECT_GT(largestDifference(processed, input), 0.01f);
    }
}

//==============================================================================
struct DensityCase
{
    // Density parameter, from -0.5 up to 1 in the cases.
    float density;
    // Expected shaper density: the table rises from 0 at -0.5 through 0.2 at 0 to 1 at 1.
    float setting;
    // Expected output level before any cap; the shaper itself receives it capped at 1.
    float outputLevel;
    // Make-up gain: 1/0.2 = 5 at -0.5, 1/0.6 at -0.25, and 1 from 0 upward.
    float outputGain;
};

class DistortionDensity : public ::testing::TestWithParam<DensityCase>
{
};

TEST_P(DistortionDensity, MapsToShaperSettingsAndMakeUpGain)
{
    const auto c = GetParam();
    const auto s = Distortion::mapSettings(c.density, 0.25f, 0.75f);
    EXPECT_NEAR(s.density, c.setting, 1.0e-6f);
    EXPECT_NEAR(s.output, c.outputLevel, 1.0e-3f);
    EXPECT_NEAR(s.outputGain, c.outputGain, 1.0e-5f);
    EXPECT_EQ(s.highpass, 0.25f);
    EXPECT_EQ(s.mix, 0.75f);

    // The same reaches every shaper and the gain after them.
    Distortion distortion;
    distortion.initialize(3, rate);
    distortion.updateParams(c.density, 0.25f, 0.75f);
    // Exact equality with mapSettings: updateParams must pass its result through unchanged, to
    // each of the two shapers that 3 channels need.
    EXPECT_EQ(distortion.outputGain, s.outputGain);
    for (const auto& shaper : distortion.distortions)
    {
        EXPECT_EQ(shaper->getParameters().density, s.density);
        EXPECT_EQ(shaper->getParameters().highpass, 0.25f);
        // The shaper's output setting is capped at 1, so 1.8332 at density 0 arrives as 1.
        EXPECT_EQ(shaper->getParameters().output, std::min(1.0f, s.output));
        EXPECT_EQ(shaper->getParameters().mix, 0.75f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DistortionDensity,
                         ::testing::Values(DensityCase{-0.5f, 0.0f, 1.0f, 5.0f},
                                           DensityCase{-0.25f, 0.1f, 1.0f, 1.0f / 0.6f},
                                           DensityCase{0.0f, 0.2f, 1.8332f, 1.0f},
                                           DensityCase{1.0f, 1.0f, 0.20604f, 1.0f}));

TEST(DistortionDensity, ZeroPassesTheSignalUnchanged)
{
    Distortion distortion;
    distortion.initialize(2, rate);
    // Arguments are density, highpass and mix; density 0 gives gain 1, and even fully wet the
    // output must match the input within 1e-6.
    distortion.updateParams(0.0f, 0.0f, 1.0f);
    const auto input = tones(2, 2000);
    auto processed = input;
    distortion.process(processed, 2000, 0);
    EXPECT_LT(largestDifference(processed, input), 1.0e-6f);
}

TEST(DistortionDensity, GainIsZeroUntilTheFirstUpdate)
{
    Distortion distortion;
    // Gain starts at 0 and the shaper list empty until initialize and updateParams run.
    EXPECT_EQ(distortion.outputGain, 0.0f);
    EXPECT_TRUE(distortion.distortions.empty());
}

TEST(DistortionDensity, ParametersReachTheShapers)
{
    ParameterRig rig;
    rig.set(PluginParameters::DISTORTION_DENSITY, -0.5f);
    rig.set(PluginParameters::DISTORTION_HIGHPASS, 0.5f);
    rig.set(PluginParameters::DISTORTION_MIX, 0.3f);
    Distortion distortion;
    distortion.initialize(2, rate);
    // Reads density, highpass and mix from the processor's parameter set; -0.5 gives the 5x
    // make-up gain of the table above.
    distortion.updateParams(rig.params(), false);
    EXPECT_NEAR(distortion.outputGain, 5.0f, 1.0e-5f);
    EXPECT_NEAR(distortion.distortions[0]->getParameters().highpass, 0.5f, 1.0e-6f);
    EXPECT_NEAR(distortion.distortions[0]->getParameters().mix, 0.3f, 1.0e-6f);
}

//==============================================================================
struct ReverbCase
{
    // Plain parameter values, as updateParams takes them.
    float size, damping, predelay, lows, highs, mix;
    // Settings every reverb in the list must end up with.
    fxcore::CombReverb::Parameters expected;
};

class ReverbMapping : public ::testing::TestWithParam<ReverbCase>
{
};

// The cases pin the mapping: room (size-5)/95, damping/95, predelay sqrt(ms/250) so 250 ms gives
// 1, lowpass 0.3+0.7*highs, highpass 1-(0.3+0.7*lows), wet equal to mix and dry half of 1-mix; the
// third case traces 52.5, 47.5, 250, 0.5, 0.5, 0.5 to 0.5, 0.5, 1, 0.65, 0.35, 0.5, 0.25.
TEST_P(ReverbMapping, ParametersBecomeFaders)
{
    const auto c = GetParam();
    Reverb reverb;
    // Three channels give two processors; the loop checks both get the same settings.
    reverb.initialize(3, rate);
    reverb.updateParams(c.size, c.damping, c.predelay, c.lows, c.highs, c.mix);
    for (const auto& r : reverb.reverbs)
    {
        const auto& p = r->getParameters();
        EXPECT_NEAR(p.roomSize, c.expected.roomSize, 1.0e-6f);
        EXPECT_NEAR(p.damping, c.expected.damping, 1.0e-6f);
        EXPECT_NEAR(p.predelay, c.expected.predelay, 1.0e-6f);
        EXPECT_NEAR(p.lowpass, c.expected.lowpass, 1.0e-6f);
        EXPECT_NEAR(p.highpass, c.expected.highpass, 1.0e-6f);
        EXPECT_NEAR(p.wetLevel, c.expected.wetLevel, 1.0e-6f);
        EXPECT_NEAR(p.dryLevel, c.expected.dryLevel, 1.0e-6f);
    }
}

// Fields: room, damping, predelay, lowpass, highpass, wet, dry.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReverbMapping,
    ::testing::Values(
        ReverbCase{5.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f}},
        ReverbCase{
            100.0f, 95.0f, 500.0f, 0.0f, 0.0f, 1.0f, {1.0f, 1.0f, 1.41421354f, 0.3f, 0.7f, 1.0f, 0.0f}},
        ReverbCase{52.5f, 47.5f, 250.0f, 0.5f, 0.5f, 0.5f, {0.5f, 0.5f, 1.0f, 0.65f, 0.35f, 0.5f, 0.25f}},
        ReverbCase{
            50.0f, 19.0f, 62.5f, 1.0f, 0.0f, 0.25f, {45.0f / 95.0f, 0.2f, 0.5f, 0.3f, 0.0f, 0.25f, 0.375f}}));

TEST(ReverbMapping, ExtremeLowsAndHighsAreExactlyOff)
{
    Reverb reverb;
    reverb.initialize(2, rate);
    // Lows 1 and highs 1 are the ends of the mapping, so highpass must be exactly 0 and lowpass
    // exactly 1, with no rounding.
    reverb.updateParams(50.0f, 50.0f, 10.0f, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(reverb.reverbs[0]->getParameters().lowpass, 1.0f);
    EXPECT_EQ(reverb.reverbs[0]->getParameters().highpass, 0.0f);
}

TEST(ReverbMapping, MixZeroPassesTheInputUnchanged)
{
    Reverb reverb;
    reverb.initialize(2, rate);
    // Mix 0 gives wet 0 and dry 0.5 in the settings, yet the signal must come out as it went in.
    reverb.updateParams(80.0f, 10.0f, 30.0f, 0.5f, 0.5f, 0.0f);
    const auto input = tones(2, 3000);
    auto processed = input;
    reverb.process(processed, 3000, 0);
    EXPECT_LT(largestDifference(processed, input), 1.0e-6f);
}

TEST(ReverbMapping, PredelayIsTheParameterInMilliseconds)
{
    // An impulse through a fully wet reverb arrives no earlier than the predelay.
    for (const float predelay : {0.0f, 40.0f, 300.0f})
    {
        Reverb reverb;
        reverb.initialize(1, rate);
        // Size 5 is the smallest room, damping 0, and mix 1 leaves only the wet path, so the first
        // non-zero frame marks the predelay plus the shortest comb.
        reverb.updateParams(5.0f, 0.0f, predelay, 1.0f, 1.0f, 1.0f);
        juce::AudioBuffer<float> buffer(1, 24000);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        reverb.process(buffer, 24000, 0);
        int first = -1;
        for (int i = 0; i < 24000 && first < 0; ++i)
            if (std::abs(buffer.getSample(0, i)) > 1.0e-6f)
                first = i;
        // 40 ms at 48 kHz is 1920 frames and 300 ms is 14400; the upper bound allows 480 frames
        // (10 ms) more.
        const int predelayFrames = (int)std::lround(predelay * rate / 1000.0f);
        EXPECT_GE(first, predelayFrames) << predelay;
        // The shortest comb at the smallest room is a few milliseconds.
        EXPECT_LT(first, predelayFrames + rate / 100) << predelay;
    }
}

TEST(ReverbMapping, ParametersReachTheReverbs)
{
    ParameterRig rig;
    rig.set(PluginParameters::REVERB_SIZE, 100.0f);
    rig.set(PluginParameters::REVERB_DAMPING, 95.0f);
    rig.set(PluginParameters::REVERB_PREDELAY, 0.0f);
    rig.set(PluginParameters::REVERB_LOWS, 1.0f);
    rig.set(PluginParameters::REVERB_HIGHS, 0.0f);
    rig.set(PluginParameters::REVERB_MIX, 1.0f);
    Reverb reverb;
    reverb.initialize(2, rate);
    // Through the processor's parameters, lows 1 and highs 0 land as highpass 0 and lowpass 0.3,
    // the same crossed mapping as the table.
    reverb.updateParams(rig.params(), true);
    const auto& p = reverb.reverbs[0]->getParameters();
    EXPECT_NEAR(p.roomSize, 1.0f, 1.0e-6f);
    EXPECT_NEAR(p.damping, 1.0f, 1.0e-6f);
    EXPECT_EQ(p.predelay, 0.0f);
    EXPECT_NEAR(p.highpass, 0.0f, 1.0e-6f);
    EXPECT_NEAR(p.lowpass, 0.3f, 1.0e-6f);
    EXPECT_NEAR(p.wetLevel, 1.0f, 1.0e-6f);
    EXPECT_NEAR(p.dryLevel, 0.0f, 1.0e-6f);
}

TEST(ReverbMapping, InitialisingAgainSilencesTheTail)
{
    Reverb reverb;
    reverb.initialize(2, rate);
    reverb.updateParams(90.0f, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    auto burst = tones(2, 2000);
    // A fully wet, large, lightly damped reverb keeps ringing into the 4000 silent frames that
    // follow.
    reverb.process(burst, 2000, 0);

    juce::AudioBuffer<float> silence(2, 4000);
    silence.clear();
    reverb.process(silence, 4000, 0);
    EXPECT_GT(silence.getMagnitude(0, 4000), 1.0e-3f); // still ringing

    // initialize followed by the same updateParams must leave no trace of the earlier burst.
    reverb.initialize(2, rate);
    reverb.updateParams(90.0f, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    silence.clear();
    reverb.process(silence, 4000, 0);
    EXPECT_EQ(silence.getMagnitude(0, 4000), 0.0f);
}

//==============================================================================
struct ChunkCase
{
    // First frame, frame count and largest chunk size passed to forEachChunk.
    int start, frames, limit;
    // Expected (start, length) calls, in order.
    std::vector<std::pair<int, int>> chunks;
};

class ChorusChunks : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(ChorusChunks, CoverTheFramesInOrder)
{
    const auto c = GetParam();
    std::vector<std::pair<int, int>> calls;
    // Chunks are at most limit frames and cover start to start+frames in order; 2500 frames at
    // 1024 give 1024, 1024 and 452, and zero or negative counts give no calls.
    Chorus::forEachChunk(c.start, c.frames, c.limit, [&](int s, int n) { calls.emplace_back(s, n); });
    EXPECT_EQ(calls, c.chunks);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChorusChunks,
                         ::testing::Values(ChunkCase{0, 2500, 1024, {{0, 1024}, {1024, 1024}, {2048, 452}}},
                                           ChunkCase{0, 0, 1024, {}}, ChunkCase{7, -3, 1024, {}},
                                           ChunkCase{100, 1024, 1024, {{100, 1024}}},
                                           ChunkCase{0, 600, 256, {{0, 256}, {256, 256}, {512, 88}}}));

TEST(ChorusChunks, AVoiceSizedBlockIsNeverExceeded)
{
    // A chorus prepared for 256 frames gets a 600-frame call (a long host segment) without overrunning.
    Chorus small(256);
    small.initialize(2, rate);
    ParameterRig rig;
    // Default parameter values suffice; only the splitting is under test.
    small.updateParams(rig.params(), false);
    Chorus large(2048);
    large.initialize(2, rate);
    large.updateParams(rig.params(), false);

    auto a = tones(2, 600);
    auto b = a;
    // 600 frames through the 256-frame chorus go as 256, 256 and 88, and must match the chorus
    // that takes them in one go.
    small.process(a, 600, 0);
    large.process(b, 600, 0);
    EXPECT_LT(largestDifference(a, b), 1.0e-6f);
}

TEST(ChorusChunks, OneLongCallSoundsLikeShortOnes)
{
    ParameterRig rig;
    rig.set(PluginParameters::CHORUS_MIX, 1.0f);
    rig.set(PluginParameters::CHORUS_FEEDBACK, 0.4f);
    Chorus whole(4096), parts(4096);
    for (auto* c : {&whole, &parts})
    {
        c->initialize(2, rate);
        c->updateParams(rig.params(), false);
    }
    auto a = tones(2, 2600);
    auto b = a;
    // Frames 100 to 2599 in one call, against the same range split at frame 800; neither chunk nor
    // call boundaries may leave a mark.
    whole.process(a, 2500, 100);
    parts.process(b, 700, 100);
    parts.process(b, 1800, 800);
    EXPECT_LT(largestDifference(a, b), 1.0e-6f);
    EXPECT_EQ(a.getSample(0, 99), tones(2, 100).getSample(0, 99)); // frames before the start untouched
}

/** Frame of the largest output for an impulse at frame 0, looking past the first millisecond (where the dry
    impulse is, while the mix settles). */
template <typename Process>
int delayedPeak(Process&& process)
{
    juce::AudioBuffer<float> buffer(1, 9600);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    process(buffer);
    // The search starts at frame 48, which stays the answer if no later frame is larger.
    int peak = 48;
    for (int i = 48; i < 9600; ++i)
        if (std::abs(buffer.getSample(0, i)) > std::abs(buffer.getSample(0, peak)))
            peak = i;
    return peak;
}

int wetPeak(Chorus& chorus)
{
    return delayedPeak([&](juce::AudioBuffer<float>& b) { chorus.process(b, 9600, 0); });
}

/** The same impulse through JUCE's chorus set directly to this centre delay. */
int referencePeak(float centreDelayMs)
{
    juce::dsp::Chorus<float> reference;
    // One channel, blocks of up to 9600 frames, the whole buffer in one call.
    reference.prepare({rate, 9600, 1});
    // Rate, depth and feedback match CentreDelayRig, so only the centre delay can make the two
    // peaks differ.
    reference.setRate(0.1f);
    reference.setDepth(0.01f);
    reference.setFeedback(0.0f);
    reference.setCentreDelay(centreDelayMs);
    reference.setMix(1.0f);
    return delayedPeak(
        [&](juce::AudioBuffer<float>& b)
        {
            juce::dsp::AudioBlock<float> block(b);
            reference.process(juce::dsp::ProcessContextReplacing<float>(block));
        });
}

struct CentreDelayRig : ParameterRig
{
    // All settings but the centre delay are fixed, with mix 1, so the peak frame follows the
    // centre delay.
    CentreDelayRig(float centreDelay)
    {
        set(PluginParameters::CHORUS_MIX, 1.0f);
        set(PluginParameters::CHORUS_RATE, 0.1f);
        set(PluginParameters::CHORUS_DEPTH, 0.01f);
        set(PluginParameters::CHORUS_FEEDBACK, 0.0f);
        set(PluginParameters::CHORUS_CENTER_DELAY, centreDelay);
    }
};

TEST(ChorusCentreDelay, CappedJustBelowTheParameterMaximum)
{
    CentreDelayRig rig(100.0f);
    // 9600 frames, the whole test buffer, fit in one block.
    Chorus chorus(9600);
    chorus.initialize(1, rate);
    chorus.updateParams(rig.params(), false);
    const int peak = wetPeak(chorus);
    // A parameter of 100 ms plays as 99.9 ms; the peak differing from JUCE's at 100 ms shows the
    // cap is not a no-op.
    EXPECT_EQ(peak, referencePeak(99.9f));
    EXPECT_NE(peak, referencePeak(100.0f));
}

TEST(ChorusCentreDelay, TakenAtTheStartAndKeptThroughPeriodicUpdates)
{
    CentreDelayRig rig(20.0f);
    Chorus chorus(9600);
    chorus.initialize(1, rate);
    chorus.updateParams(rig.params(), false);

    rig.set(PluginParameters::CHORUS_CENTER_DELAY, 60.0f);
    // An update with the flag true keeps the centre delay taken by the earlier false update, so
    // the peak stays at 20 ms.
    chorus.updateParams(rig.params(), true);
    // (Whole-frame delays split the impulse over two frames: either may be the larger.)
    EXPECT_NEAR(wetPeak(chorus), referencePeak(20.0f), 1);

    // A restart takes the new value.
    chorus.initialize(1, rate);
    // After initialize, an update with the flag false takes the new 60 ms.
    chorus.updateParams(rig.params(), false);
    EXPECT_NEAR(wetPeak(chorus), referencePeak(60.0f), 1);
}

TEST(ChorusCentreDelay, NothingHappensBeforeInitialisation)
{
    Chorus chorus(512);
    auto buffer = tones(2, 512);
    // Never initialised: process must leave the buffer exactly as it was.
    chorus.process(buffer, 512, 0);
    EXPECT_EQ(largestDifference(buffer, tones(2, 512)), 0.0f);
}
} // namespace effecttests
