// Basic reading: bounds, lo-fi reads, the ten-tap kernel and the anti-aliasing low-pass.

#include "EngineRig.h"

#include <limits>
#include <random>

using namespace testsupport;
namespace PP = PluginParameters;

namespace
{
// Frames in the test sample; the bounds cases below also reach past both of its ends.
constexpr int LENGTH = 2000;

// A two-channel ramp at 48000 Hz on a 48000 Hz rig; read goes through fetchSample with the voice's
// main low-pass streams, so it follows "Lo-fi Resampling" as the voice does.
struct ReadRig : EngineRig
{
    ReadRig() : EngineRig(48000.0)
    {
        sample = rampSample(2, LENGTH);
        load(sample, 48000);
    }

    float read(int ch, long double position)
    {
        return voice().fetchSample(ch, position, voice().mainLowpass);
    }

    juce::AudioBuffer<float> sample;
};

// Exact equality, including frames near both ends where some kernel taps fall outside the sample.
TEST(BasicRead, IntegerPositionsReproduceTheSample)
{
    ReadRig rig;
    for (int ch = 0; ch < 2; ++ch)
        for (int i : {0, 1, 3, 4, 5, 100, 1234, LENGTH - 6, LENGTH - 5, LENGTH - 1})
            EXPECT_EQ(rig.read(ch, (long double)i), rig.sample.getSample(ch, i)) << ch << " " << i;
}

class BasicReadOutside : public ::testing::TestWithParam<long double>
{
};

TEST_P(BasicReadOutside, IsSilent)
{
    ReadRig rig;
    EXPECT_EQ(rig.read(0, GetParam()), 0.0f);
    rig.set(PP::SKIP_ANTIALIASING, 1.0f);
    EXPECT_EQ(rig.read(0, GetParam()), 0.0f);
}

// Positions before 0 (even -1e-9) or at LENGTH and beyond read zero in both the kernel path and
// the lo-fi path; 1e12 reaches far past any frame.
INSTANTIATE_TEST_SUITE_P(Table, BasicReadOutside,
                         ::testing::Values(-0.5L, -1e-9L, -1000.0L, (long double)LENGTH, LENGTH + 0.25L,
                                           1e12L));

// LENGTH - 0.5 is still inside, so the taps past the end are dropped rather than the whole read
// being silenced.
TEST(BasicRead, JustBeforeTheEndUsesOnlyTheTapsInside)
{
    ReadRig rig;
    const long double position = LENGTH - 0.5L;
    const float value = rig.read(0, position);
    EXPECT_NEAR(value, directLanczos(rig.sample.getReadPointer(0), LENGTH, position), 1e-6f);
    EXPECT_NE(value, 0.0f);
}

// Four kinds of position in turn: anywhere, within the first 8 frames, within the last 8 frames,
// and just above a whole frame (fraction under 1e-6). Negatives from the first kind are skipped,
// since outside reads are silent.
TEST(BasicRead, MatchesTheKernelWrittenOutTapByTap)
{
    ReadRig rig;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> anywhere(-0.9, LENGTH - 1e-6);
    std::uniform_real_distribution<double> nearEdge(0.0, 8.0);
    std::uniform_real_distribution<double> tiny(0.0, 1e-6);

    float worst = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        long double position;
        switch (n % 4)
        {
        case 0:
            position = anywhere(rng);
            break;
        case 1:
            position = nearEdge(rng);
            break;
        case 2:
            // The extra 1e-9 keeps the position below LENGTH when the draw is 0.
            position = LENGTH - nearEdge(rng) - 1e-9;
            break;
        default:
            position = std::floor(anywhere(rng)) + tiny(rng);
            break;
        }
        if (position < 0.0L)
            continue;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float expected = directLanczos(rig.sample.getReadPointer(ch), LENGTH, position);
            worst = std::max(
                worst,
                std::abs(rig.voice().lanczosInterpolate(ch, position, rig.voice().mainLowpass) - expected));
        }
    }
    EXPECT_LT(worst, 1e-6f);
}

// Tap t sits at distance d = fraction - (t + FIRST_TAP); its weight is 5 sin(pi d) sin(pi d / 5) /
// (pi^2 d^2), with 0.101321176 as 1 / pi^2, and 1 where d is 0. Fractions near 0, 0.5 and 1 probe
// the cancelling cases.
TEST(BasicRead, KernelWeightsMatchTheDefinition)
{
    for (double fraction : {0.0, 1e-16, 1e-9, 1e-4, 0.1, 0.25, 0.5, 0.5 + 1e-7, 0.75, 0.999, 0.9999999})
    {
        lanczos::Weights w;
        lanczos::computeWeights(fraction, w);
        float sum = 0.0f;
        for (int t = 0; t < lanczos::NUM_TAPS; ++t)
        {
            const float d = (float)(fraction - (double)(t + lanczos::FIRST_TAP));
            const float direct = d == 0.0f ? 1.0f
                                           : 5.0f * std::sin(3.14159274f * d) *
                                                 std::sin(3.14159274f * d / 5.0f) * 0.101321176f / (d * d);
            EXPECT_NEAR(w[(size_t)t], direct, 1e-6f) << "fraction " << fraction << " tap " << t;
            sum += w[(size_t)t];
        }
        // Not normalised, but close to 1 everywhere.
        EXPECT_NEAR(sum, 1.0f, 0.02f) << fraction;
    }
}

struct LofiCase
{
    long double position;
    int expectedIndex;
};

class LofiRead : public ::testing::TestWithParam<LofiCase>
{
};

// With "Lo-fi Resampling" on, the read truncates: 10.9 gives frame 10, and LENGTH - 0.01 gives the
// last frame.
TEST_P(LofiRead, ReturnsTheFrameBelow)
{
    ReadRig rig;
    rig.set(PP::SKIP_ANTIALIASING, 1.0f);
    EXPECT_EQ(rig.read(1, GetParam().position), rig.sample.getSample(1, GetParam().expectedIndex));
}

INSTANTIATE_TEST_SUITE_P(Table, LofiRead,
                         ::testing::Values(LofiCase{10.9L, 10}, LofiCase{10.0L, 10}, LofiCase{0.3L, 0},
                                           LofiCase{LENGTH - 0.01L, LENGTH - 1}));

//==============================================================================
// The anti-aliasing low-pass

struct FilterCase
{
    const char* name;
    double outputRate;
    int note;
    bool expectOn;
    float expectedCutoff;
};

class AntiAliasing : public ::testing::TestWithParam<FilterCase>
{
};

// In these rows the filter is on when the sample is read faster than its rate, with the cutoff at
// the sample's Nyquist divided by the speed: four times gives 6000 Hz, twice 12000 Hz, including
// 48000 Hz played at a 24000 Hz output rate.
TEST_P(AntiAliasing, SwitchesOnWhenReadingFasterThanTheSampleRate)
{
    const auto& c = GetParam();
    EngineRig rig(c.outputRate);
    rig.load(constantSample(1, 48000, 0.5f), 48000);
    rig.noteOn(c.note);
    EXPECT_EQ(rig.voice().lowpassActive, c.expectOn);
    if (c.expectOn)
    {
        EXPECT_NEAR(rig.voice().lowpassCutoff, c.expectedCutoff, 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AntiAliasing,
    ::testing::Values(FilterCase{"two_octaves_up", 48000.0, 93, true, 6000.0f},
                      FilterCase{"one_octave_up", 48000.0, 81, true, 12000.0f},
                      FilterCase{"unit_speed", 48000.0, 69, false, 0.0f},
                      FilterCase{"slower", 48000.0, 60, false, 0.0f},
                      // 48000 / 47995.2 = 1.0001: cutoff 23997.6 Hz is not below 24000 - 10
                      FilterCase{"speed_1_0001", 47995.2, 69, false, 0.0f},
                      FilterCase{"rate_conversion_up", 24000.0, 69, true, 12000.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// A saved state may carry any int as a bound. A note over bounds as far apart as ints go plays through its
// release in either playback mode (silence where it reads outside the sample), and nothing it works out from
// the bounds overflows.
TEST(BasicRead, BoundsAsFarApartAsIntsGoPlayWithoutOverflow)
{
    // Each case runs in playback modes 0 and 1, looping with both portions and a 10 ms release,
    // over 2048 frames held and 2048 released; every output sample must be finite.
    constexpr int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    struct Case
    {
        const char* name;
        int sampleStart, sampleEnd, loopStart, loopEnd;
    };
    const Case cases[] = {
        {"all four at the ends of int", lowest, highest, lowest, highest},
        {"start far before the sample", lowest, LENGTH - 1, lowest, LENGTH - 1},
        {"end far after the sample", 0, highest, 0, highest},
        {"start after end", highest, lowest, highest, lowest},
        {"portions reaching the ends of int", 10, LENGTH - 10, lowest, highest},
    };
    for (const auto& c : cases)
        for (const int mode : {0, 1})
        {
            SCOPED_TRACE(juce::String(c.name) + (mode == 0 ? ", Basic" : ", Bungee"));
            ReadRig rig;
            rig.set(PP::PLAYBACK_MODE, (float)mode);
            rig.set(PP::IS_LOOPING, 1.0f);
            rig.set(PP::LOOPING_HAS_START, 1.0f);
            rig.set(PP::LOOPING_HAS_END, 1.0f);
            rig.set(PP::RELEASE, 10.0f);
            rig.setBounds(c.sampleStart, c.sampleEnd, c.loopStart, c.loopEnd);
            rig.noteOn(UNIT_NOTE);
            const auto held = rig.render(2048, 2);
            rig.noteOff(UNIT_NOTE);
            const auto released = rig.render(2048, 2);
            for (const auto* out : {&held, &released})
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < out->getNumSamples(); ++i)
                        ASSERT_TRUE(std::isfinite(out->getSample(ch, i))) << ch << " " << i;
        }
}

// The cutoff is worked out again each block from the current pitch: wheel 0 lowers the speed by a
// semitone, raising 12000 Hz by 2^(1/12) to about 12713.5 Hz; a new note at 57 reads slower than
// the sample rate and turns the filter off.
TEST(AntiAliasing, FollowsTheWheelEveryBlock)
{
    EngineRig rig(48000.0);
    rig.load(constantSample(1, 48000, 0.5f), 48000);
    rig.noteOn(81);
    EXPECT_NEAR(rig.voice().lowpassCutoff, 12000.0f, 0.1f);
    rig.wheel(0);
    rig.render(64);
    EXPECT_NEAR(rig.voice().lowpassCutoff, 12000.0f * std::pow(2.0f, 1.0f / 12.0f), 0.1f);
    rig.noteOn(57, 1.0f, 2);
    EXPECT_FALSE(rig.voice().lowpassActive);
}

// A full-scale sine at toneHz played at note 93; the RMS over frames 2048..6143 is compared with
// 0.7071, a full sine's RMS.
float rmsOfToneAtDoubleSpeed(double toneHz, bool lofi)
{
    EngineRig rig(48000.0);
    juce::AudioBuffer<float> tone(1, 48000);
    for (int i = 0; i < 48000; ++i)
        tone.setSample(0, i, std::sin(juce::MathConstants<float>::twoPi * (float)(toneHz * i / 48000.0)));
    rig.load(tone, 48000);
    rig.set(PP::SKIP_ANTIALIASING, lofi ? 1.0f : 0.0f);
    rig.noteOn(93); // four times as fast: the cutoff is 6000 Hz
    const auto out = rig.render(8192);
    return out.getRMSLevel(0, 2048, 4096); // past the filter's settling
}

// 1000 Hz read four times as fast is 4000 Hz, under the cutoff; 20000 Hz becomes 80000 Hz, beyond
// the output's Nyquist, and the filter leaves under 1e-3 of it.
TEST(AntiAliasing, RemovesWhatWouldFoldBackAndKeepsTheRest)
{
    EXPECT_NEAR(rmsOfToneAtDoubleSpeed(1000.0, false), 0.7071f, 0.02f);
    EXPECT_LT(rmsOfToneAtDoubleSpeed(20000.0, false), 1e-3f);
    // "Lo-fi Resampling" reads without the filter: the tone folds back at full level.
    EXPECT_GT(rmsOfToneAtDoubleSpeed(20000.0, true), 0.5f);
}

/** The source samples the note's main streams filter while the rig renders one block. A stream counts from
    where it stood, or from where it was restarted in the block. */
int filterStepsOfOneBlock(EngineRig& rig)
{
    // Each stream's base and next are saved first; afterwards a changed base means the stream was
    // restarted, so steps count from the new base, otherwise from the saved next.
    auto& streams = rig.voice().mainLowpass;
    std::vector<std::pair<int, int>> before; // base, next
    for (auto& stream : streams)
        before.emplace_back(stream->base, stream->next);
    rig.render(rig.block, 2);
    int steps = 0;
    for (size_t i = 0; i < streams.size(); ++i)
    {
        const auto& s = *streams[i];
        steps += s.next - (s.base != before[i].first ? s.base : before[i].second);
    }
    return steps;
}

// While "Lo-fi Resampling" is on the reads pass the filters by; when it goes off in a playing note, the
// filters start again at the head instead of catching up with everything the note played meanwhile.
TEST(AntiAliasing, TurningLofiOffInAPlayingNoteCostsNoMoreThanAnOrdinaryBlock)
{
    // Two seconds at four times speed move the playhead through 384000 source frames while the
    // filters stand still. After the switch, one block may cost at most an ordinary block, near 2
    // * 4 * 512 = 4096 steps, plus one tap window per channel.
    EngineRig rig(48000.0, 1, 512);
    rig.load(rampSample(2, 480000), 48000);
    rig.set(PP::SKIP_ANTIALIASING, 1.0f);
    rig.noteOn(93); // four times as fast: the filter is on
    ASSERT_TRUE(rig.voice().lowpassActive);
    rig.render(96000, 2); // two seconds of lo-fi: eight of the sample

    rig.set(PP::SKIP_ANTIALIASING, 0.0f);
    const int afterTheSwitch = filterStepsOfOneBlock(rig);
    const int ordinary = filterStepsOfOneBlock(rig);
    EXPECT_NEAR(ordinary, 2 * 4 * 512, 8) << "two channels, four source samples a frame";
    EXPECT_LE(afterTheSwitch, ordinary + 2 * lanczos::NUM_TAPS);
}

// Equality of floats, not closeness; the last 1000 zero inputs let the state decay into the range
// JUCE's filter snaps to zero, so that path must match too.
TEST(Biquad, MatchesJucesFilterBitForBit)
{
    const auto coefficients = juce::IIRCoefficients::makeLowPass(48000.0, 3000.0, 0.8999763);
    juce::IIRFilter reference;
    reference.setCoefficients(coefficients);
    Biquad ours;
    ours.setCoefficients(coefficients);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 5000; ++i)
    {
        const float in = i < 4000 ? noise(rng) : 0.0f; // the tail decays into the snap-to-zero range
        ASSERT_EQ(ours.process(in), reference.processSingleSampleRaw(in)) << i;
    }
}

/** The filtered values of source indices from..to-1, filtered from rest starting at `from`, with JUCE's
 * filters. */
std::vector<float> referenceFiltered(const float* x, int from, int to, double sampleRate, double cutoff)
{
    // Four JUCE low-pass sections in series with LowpassStream's Q values, starting from rest at
    // `from`; one value per index from..to-1.
    std::array<juce::IIRFilter, 4> filters;
    for (size_t k = 0; k < 4; ++k)
        filters[k].setCoefficients(
            juce::IIRCoefficients::makeLowPass(sampleRate, cutoff, LowpassStream::SECTION_Q[k]));
    std::vector<float> y;
    for (int j = from; j < to; ++j)
    {
        float v = x[j];
        for (auto& f : filters)
            v = f.processSingleSampleRaw(v);
        y.push_back(v);
    }
    return y;
}

// The stream is filled from reads up to frame 300, then reset to 100: the read at 100.5 must treat
// every index below 100 as zero and filter 100..105 from rest, leaving next at 106.
TEST(LowpassStream, TapsBelowAResetReadZeroEvenAfterEarlierReads)
{
    ReadRig rig;
    auto& v = rig.voice();
    CustomSamplerVoice::LowpassSet streams;
    streams.push_back(std::make_unique<LowpassStream>());
    streams[0]->setCoefficients(LowpassStream::makeSections(48000.0, 6000.0));
    // Set by hand so lanczosInterpolate reads through the given streams; cleared again at the end.
    v.lowpassActive = true;

    // Fill the ring with other values first.
    streams[0]->reset(0);
    for (int i = 0; i <= 300; ++i)
        v.lanczosInterpolate(0, i + 0.5L, streams);

    const int b = 100;
    streams[0]->reset(b);
    const float value = v.lanczosInterpolate(0, b + 0.5L, streams);

    const auto filtered = referenceFiltered(rig.sample.getReadPointer(0), b, b + 6, 48000.0, 6000.0);
    std::vector<float> taps(LENGTH, 0.0f);
    for (int j = b; j < b + 6; ++j)
        taps[(size_t)j] = filtered[(size_t)(j - b)];
    EXPECT_NEAR(value, directLanczos(taps.data(), LENGTH, b + 0.5L), 1e-6f);
    EXPECT_EQ(streams[0]->next, b + 6);
    v.lowpassActive = false;
}

// Steps of 0.3 + 2.9 k / 4 for k 0..4 (0.3, 1.025, 1.75, 2.475, 3.2 source frames) must match a
// single in-order filtering of the whole sample, ending with next at LENGTH.
TEST(LowpassStream, FiltersEachSourceSampleOnceHoweverTheReadsAdvance)
{
    ReadRig rig;
    auto& v = rig.voice();
    CustomSamplerVoice::LowpassSet streams;
    streams.push_back(std::make_unique<LowpassStream>());
    streams[0]->setCoefficients(LowpassStream::makeSections(48000.0, 5000.0));
    streams[0]->reset(0);
    v.lowpassActive = true;

    const auto filtered = referenceFiltered(rig.sample.getReadPointer(0), 0, LENGTH, 48000.0, 5000.0);
    // Reads that advance by varying steps, slower and faster than one source sample, up to the end.
    long double position = 0.0L;
    float worst = 0.0f;
    for (int n = 0; position < LENGTH; ++n)
    {
        const float value = v.lanczosInterpolate(0, position, streams);
        worst = std::max(worst, std::abs(value - directLanczos(filtered.data(), LENGTH, position)));
        position += 0.3L + 2.9L * (long double)((n * 7) % 5) / 4.0L;
    }
    EXPECT_LT(worst, 1e-6f);
    EXPECT_EQ(streams[0]->next, LENGTH);
    v.lowpassActive = false;
}

// Twelve semitones doubles the speed, so the filter is on; output frame i must match the kernel
// over the filtered sample at i times speed, the position summed step by step.
TEST(LowpassStream, ANoteReadsThroughItsMainStreamAtTheHead)
{
    EngineRig rig(48000.0);
    auto sample = rampSample(1, 5000);
    rig.load(sample, 48000);
    rig.set(PP::SEMITONE_TUNING, 12.0f);
    rig.noteOn(69); // twice as fast
    auto& v = rig.voice();
    ASSERT_TRUE(v.lowpassActive);
    const float speed = v.speed;
    const auto out = rig.render(200);

    const auto filtered = referenceFiltered(sample.getReadPointer(0), 0, 5000, 48000.0, v.lowpassCutoff);
    for (int i = 0; i < 200; ++i)
    {
        long double position = 0.0L;
        for (int k = 0; k < i; ++k)
            position += speed;
        ASSERT_NEAR(out.getSample(0, i), directLanczos(filtered.data(), 5000, position), 2e-6f) << i;
    }
}
} // namespace
