// What the grain stretcher makes of a tone: pitch and duration kept, and every buffer respected at the
// extremes of pitch and speed.

#include "GrainStretchSupport.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace grainstretch;
using namespace grainstretchtests;

// ---------------------------------------------------------------------------------------------
// Pitch and duration

struct ToneCase
{
    const char* name;
    int inputRate;
    int outputRate;
    double toneHz;
    double speed;
    double pitch;
    double expectedHz;
    double toleranceHz;
    // Measured output frames over the input frames they span. Frozen playback spans no input, so
    // it uses 0 and skips this check.
    double outputFramesPerInputFrame; // 0: not checked
};

class GrainStretchTone : public testing::TestWithParam<ToneCase>
{
};

TEST_P(GrainStretchTone, KeepsPitchAndDuration)
{
    const ToneCase& t = GetParam();
    const Signal source = tone(1, 160000, t.toneHz, t.inputRate);
    Player player({t.inputRate, t.outputRate}, source);
    // Reverse playback starts near the end of the 160000-frame tone so that it has room to run
    // backwards. Frozen playback holds at 20000.
    const double start = t.speed < 0 ? 150000.0 : t.speed == 0 ? 20000.0 : 1000.0;
    player.start(start, t.speed, t.pitch);

    const int measured = 16384;
    // Past the first grains, whose input is partly muted at the start position.
    const int skip = 4096 + static_cast<int>(2 * 512 / t.pitch * t.outputRate / t.inputRate);
    std::vector<float> out;
    std::vector<double> position;
    while (static_cast<int>(out.size()) < skip + measured)
    {
        const OutputChunk& c = player.grain();
        // Chunks whose first request has a NaN position are left out, so output and position stay
        // in step.
        if (std::isnan(c.request[0]->position))
            continue;
        for (int j = 0; j < c.frameCount; ++j)
        {
            out.push_back(c.data[j]);
            // Each output frame's input position, read from channel 0 alongside its sample.
            position.push_back(chunkPosition(c, j));
        }
    }
    // The search is limited to between 0.8 and 1.25 times the expected frequency.
    const double hz = testsupport::strongestFrequency(out, skip, measured, t.outputRate, t.expectedHz * 0.8,
                                                      t.expectedHz * 1.25, 4);
    EXPECT_NEAR(hz, t.expectedHz, t.toleranceHz);

    // The tone keeps its level (no dropouts or build-up).
    double energy = 0;
    for (int i = skip; i < skip + measured; ++i)
        energy += out[static_cast<size_t>(i)] * out[static_cast<size_t>(i)];
    // The level of a sine of peak 0.5 is 0.5/√2 ≈ 0.354. A dropout or a build-up between grains
    // would move it beyond ±0.05.
    EXPECT_NEAR(std::sqrt(energy / measured), 0.5 / std::sqrt(2.0), 0.05);

    if (t.outputFramesPerInputFrame > 0)
    {
        // The absolute value makes reverse spans count as positive. For HalfSpeed, 16384 output
        // frames span 8192 input frames, giving 2.0 within ±0.004.
        const double inputSpan = std::abs(position[static_cast<size_t>(skip + measured - 1)] -
                                          position[static_cast<size_t>(skip)]);
        EXPECT_NEAR(measured / inputSpan, t.outputFramesPerInputFrame, 0.002 * t.outputFramesPerInputFrame);
    }
}

// The expected frequencies are the tone times the pitch: 440·2^(7/12) ≈ 659.255, 3520·0.0625 =
// 220, and 440·2^(-7/12) ≈ 293.665. A slow rate conversion expects 48000/44100/0.75 ≈ 1.451 output
// frames per input frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrainStretchTone,
    testing::Values(ToneCase{"HalfSpeed", 48000, 48000, 440.0, 0.5, 1.0, 440.0, 0.5, 2.0},
                    ToneCase{"FifthUp", 48000, 48000, 440.0, 1.0, std::exp2(7.0 / 12.0), 659.255, 1.0, 1.0},
                    ToneCase{"DoubleSpeed", 48000, 48000, 440.0, 2.0, 1.0, 440.0, 0.5, 0.5},
                    ToneCase{"OctaveDown", 48000, 48000, 440.0, 1.0, 0.5, 220.0, 0.5, 1.0},
                    ToneCase{"FourOctavesDown", 48000, 48000, 3520.0, 1.0, 0.0625, 220.0, 0.5, 1.0},
                    ToneCase{"FourOctavesDownFast", 48000, 48000, 3520.0, 4.0, 0.0625, 220.0, 0.5, 0.25},
                    ToneCase{"RateConversion", 44100, 48000, 440.0, 1.0, 1.0, 440.0, 0.5, 48000.0 / 44100.0},
                    ToneCase{"RateConversionFifthDownSlow", 44100, 48000, 440.0, 0.75, std::exp2(-7.0 / 12.0),
                             293.665, 0.5, 48000.0 / 44100.0 / 0.75},
                    ToneCase{"Frozen", 48000, 48000, 440.0, 0.0, 1.0, 440.0, 0.5, 0.0},
                    ToneCase{"Reverse", 48000, 48000, 440.0, -1.0, 1.0, 440.0, 0.5, 1.0},
                    ToneCase{"ReverseFast", 48000, 48000, 440.0, -3.0, 1.0, 440.0, 0.5, 1.0 / 3.0}),
    [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Buffer bounds at extreme pitches and speeds (run these under AddressSanitizer)

struct ExtremeCase
{
    int inputRate;
    int outputRate;
    double pitch;
    double speed;
};

class GrainStretchExtremes : public testing::TestWithParam<ExtremeCase>
{
};

TEST_P(GrainStretchExtremes, StaysInsideEveryBuffer)
{
    const ExtremeCase& e = GetParam();
    const Signal source = richSignal(2, 30000);
    Stretcher s({e.inputRate, e.outputRate}, 2);
    Request request{15000.0, e.speed, e.pitch, true};
    s.preroll(request);
    for (int g = 0; g < 24; ++g)
    {
        const InputChunk range = s.specifyGrain(request);
        const int stride = range.end - range.begin;
        // The stretcher must never ask for more frames than its declared maximum input.
        ASSERT_LE(stride, s.maxInputFrameCount());
        // Exactly the frames asked for, so any read beyond them is caught.
        std::vector<float> input(static_cast<size_t>(stride) * 2, 0.0f);
        for (int c = 0; c < 2; ++c)
            for (int f = std::max(range.begin, 0); f < std::min(range.end, 30000); ++f)
                input[static_cast<size_t>(c * stride + f - range.begin)] =
                    source[static_cast<size_t>(c)][static_cast<size_t>(f)];
        s.analyseGrain(input.data(), stride);
        OutputChunk chunk{};
        s.synthesiseGrain(chunk);
        ASSERT_GE(chunk.frameCount, 0);
        // The output must also stay within its declared maximum. The loop below then rejects any
        // non-finite sample and any magnitude of 4 or more.
        ASSERT_LE(chunk.frameCount, s.maxOutputFrameCount());
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < chunk.frameCount; ++j)
            {
                const float v = chunk.data[c * chunk.channelStride + j];
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_LT(std::abs(v), 4.0f);
            }
        s.next(request);
    }
}

// Three rate pairs, four pitches and six speeds give 72 cases. They include upsampling and
// downsampling by more than four, and speeds of 0, nearly 0, very fast and reverse.
std::vector<ExtremeCase> extremeCases()
{
    std::vector<ExtremeCase> cases;
    const std::pair<int, int> rates[] = {{48000, 48000}, {22050, 96000}, {96000, 22050}};
    // 64 is about the highest ratio the sampler can ask (top note, wheel and tuning up); 1000 and 0.001
    // are outside the supported range and are clamped.
    for (auto [in, out] : rates)
        for (double pitch : {0.0625, 0.001, 64.0, 1000.0})
            for (double speed : {0.0, 0.004, 1.0, 33.0, 200.0, -7.0})
                cases.push_back({in, out, pitch, speed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PitchAndSpeed, GrainStretchExtremes, testing::ValuesIn(extremeCases()));

TEST(GrainStretchClamp, PitchOutsideTheRangeActsAsTheNearestLimit)
{
    const Signal source = richSignal(1, 30000);
    for (auto [outside, limit] : {std::pair{1000.0, maxPitch}, std::pair{0.001, minPitch}})
    {
        // Two players run in lockstep from the same position and speed and differ only in pitch.
        // Their output must then be bit-identical grain by grain.
        Player a({48000, 48000}, source), b({48000, 48000}, source);
        a.start(8000.0, 1.0, outside);
        b.start(8000.0, 1.0, limit);
        for (int g = 0; g < 12; ++g)
        {
            const OutputChunk& ca = a.grain();
            const OutputChunk& cb = b.grain();
            ASSERT_EQ(ca.frameCount, cb.frameCount);
            for (int j = 0; j < ca.frameCount; ++j)
                ASSERT_EQ(ca.data[j], cb.data[j]);
        }
    }
}
