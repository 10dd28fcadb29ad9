#include "AllocationCounter.h"
#include "Signals.h"

#include <grainstretch/GrainStretch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <latch>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace grainstretch;

namespace
{

constexpr double pi = 3.14159265358979323846;
const double invalidPosition = std::numeric_limits<double>::quiet_NaN();

using Signal = std::vector<std::vector<float>>; // [channel][frame]

Signal tone(int channels, int frames, double hz, double rate, float amplitude = 0.5f)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                amplitude * static_cast<float>(std::sin(2.0 * pi * hz * i / rate + 0.7 * c));
    return s;
}

// A reproducible broadband signal: a few partials plus noise, different in each channel.
Signal richSignal(int channels, int frames)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    uint32_t seed = 12345u;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / (1 << 24)) - 0.5;
            const double t = i / 48000.0;
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(
                0.3 * std::sin(2 * pi * 310.0 * t + c) + 0.2 * std::sin(2 * pi * 1733.0 * t) + 0.2 * noise);
        }
    return s;
}

double chunkPosition(const OutputChunk& chunk, int j)
{
    const double p0 = chunk.request[0]->position;
    const double p1 = chunk.request[1]->position;
    return p0 + j * (p1 - p0) / chunk.frameCount;
}

// Feeds a stretcher from a sample held in memory, the way a sampler voice does: frames outside the
// sample are fed as silence, and so, during the pre-roll grains, are frames on the far side of the
// start position.
class Player
{
public:
    Player(SampleRates rates, const Signal& source)
        : stretcher(rates, static_cast<int>(source.size())), source(source)
    {
        input.reserve(static_cast<size_t>(stretcher.maxInputFrameCount()) * source.size());
    }

    void start(double position, double speed, double pitch)
    {
        startPosition = position;
        prerollGrains = 3;
        request = {position, speed, pitch, true};
        stretcher.preroll(request);
    }

    // One grain; returns the synthesised chunk.
    const OutputChunk& grain()
    {
        const InputChunk range = stretcher.specifyGrain(request, 0.0);
        const int stride = range.end - range.begin;
        const auto length = static_cast<int>(source[0].size());
        int from = std::max(range.begin, 0);
        int to = std::min(range.end, length);
        if (prerollGrains > 0 && request.speed >= 0)
            from = std::max(from, static_cast<int>(std::ceil(startPosition)));
        else if (prerollGrains > 0)
            to = std::min(to, static_cast<int>(std::floor(startPosition)) + 1);
        prerollGrains = std::max(0, prerollGrains - 1);
        input.assign(static_cast<size_t>(stride) * source.size(), 0.0f);
        for (size_t c = 0; c < source.size(); ++c)
            for (int f = from; f < to; ++f)
                input[c * static_cast<size_t>(stride) + static_cast<size_t>(f - range.begin)] =
                    source[c][static_cast<size_t>(f)];
        stretcher.analyseGrain(input.data(), stride);
        stretcher.synthesiseGrain(chunk);
        stretcher.next(request);
        return chunk;
    }

    // Output from the start position on, as judged by the chunks' timestamps.
    Signal play(int frames)
    {
        Signal out(source.size());
        const bool forward = request.speed >= 0;
        for (int g = 0; g < 100000 && static_cast<int>(out[0].size()) < frames; ++g)
        {
            const OutputChunk& c = grain();
            if (std::isnan(c.request[0]->position) || std::isnan(c.request[1]->position))
                continue;
            for (int j = 0; j < c.frameCount; ++j)
            {
                const double p = chunkPosition(c, j);
                if (forward ? p < startPosition - 1e-9 : p > startPosition + 1e-9)
                    continue;
                for (size_t ch = 0; ch < source.size(); ++ch)
                    out[ch].push_back(c.data[static_cast<intptr_t>(ch) * c.channelStride + j]);
            }
        }
        for (auto& ch : out)
            ch.resize(std::min(ch.size(), static_cast<size_t>(frames)));
        return out;
    }

    Stretcher stretcher;
    const Signal& source;
    Request request{};
    OutputChunk chunk{};
    std::vector<float> input;
    double startPosition = 0.0;
    int prerollGrains = 0;
};

double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and geometry

TEST(GrainStretchCreate, RejectsInvalidArguments)
{
    const Functions& f = getFunctions();
    EXPECT_EQ(f.create({0, 48000}, 2, 0), nullptr);
    EXPECT_EQ(f.create({48000, -1}, 2, 0), nullptr);
    EXPECT_EQ(f.create({48000, 48000}, 0, 0), nullptr);
    EXPECT_EQ(f.create({48000, 48000}, 2, 2), nullptr);
}

struct GeometryCase
{
    int inputRate;
    int outputRate;
    int adjust;
    int hop;
};

class GrainStretchGeometry : public testing::TestWithParam<GeometryCase>
{
};

TEST_P(GrainStretchGeometry, HopGrainSizeAndInputBound)
{
    const GeometryCase& c = GetParam();
    Stretcher s({c.inputRate, c.outputRate}, 2, c.adjust);
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(s.synthesisHop(), c.hop);
    const InputChunk range = s.specifyGrain({1000.0, 1.0, 1.0, true});
    EXPECT_EQ(range.end - range.begin, 8 * c.hop);
    EXPECT_EQ(range.begin + range.end, 2 * 1000);
    // The input bound is one grain: grains at every pitch and speed are checked against it below.
    EXPECT_EQ(s.maxInputFrameCount(), 8 * c.hop);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, GrainStretchGeometry,
    testing::Values(GeometryCase{22050, 22050, 0, 256}, GeometryCase{44100, 44100, 0, 512},
                    GeometryCase{48000, 48000, 0, 512}, GeometryCase{96000, 48000, 0, 1024},
                    GeometryCase{192000, 192000, 0, 2048}, GeometryCase{48000, 48000, -1, 256},
                    GeometryCase{48000, 48000, 1, 1024}, GeometryCase{8000, 192000, 0, 64}));

TEST(GrainStretchCreate, NanGrainAsksForNoInput)
{
    Stretcher s({48000, 48000}, 1);
    const InputChunk range = s.specifyGrain({invalidPosition, 1.0, 1.0, false});
    EXPECT_EQ(range.begin, 0);
    EXPECT_EQ(range.end, 0);
}

TEST(GrainStretchCreate, PrerollAndNextMoveByOneGrainOfInput)
{
    Stretcher s({48000, 48000}, 1);
    Request r{1000.0, 1.5, 2.0, false};
    s.preroll(r);
    EXPECT_DOUBLE_EQ(r.position, 1000.0 - 1.5 * 512 / 2.0);
    EXPECT_TRUE(r.reset);
    s.next(r);
    EXPECT_DOUBLE_EQ(r.position, 1000.0);
    EXPECT_FALSE(r.reset);
    Request invalid{invalidPosition, 1.0, 1.0, true};
    s.next(invalid);
    EXPECT_TRUE(std::isnan(invalid.position));
    EXPECT_TRUE(invalid.reset);
}

// Instances share tables built on first use of a grain size. Instances of sizes no other test uses are
// created from several threads at once, in different orders, and run at the same time; each must play
// exactly what an instance created and run alone plays.
TEST(GrainStretchCreate, ConcurrentCreationAndUseMatchAnInstanceAlone)
{
    struct Case
    {
        int rate;
        int channels;
    };
    const Case cases[] = {{600, 2}, {1500, 1}, {3000, 3}, {48000, 2}};
    constexpr int caseCount = 4;
    constexpr int threadCount = 4;
    std::vector<Signal> sources;
    for (const Case& c : cases)
        sources.push_back(richSignal(c.channels, 8 * 1024));
    auto play = [&](int index)
    {
        const Case& c = cases[index];
        Player player({c.rate, c.rate}, sources[static_cast<size_t>(index)]);
        EXPECT_TRUE(player.stretcher.isValid());
        player.start(100.0, 0.8, 1.3);
        return player.play(4000);
    };

    std::vector<std::vector<Signal>> results(threadCount, std::vector<Signal>(caseCount));
    std::latch ready(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(
            [&, t]
            {
                ready.arrive_and_wait();
                for (int k = 0; k < caseCount; ++k)
                {
                    const int index = (t + k) % caseCount;
                    results[static_cast<size_t>(t)][static_cast<size_t>(index)] = play(index);
                }
            });
    for (auto& thread : threads)
        thread.join();

    for (int index = 0; index < caseCount; ++index)
    {
        const Signal alone = play(index);
        ASSERT_EQ(static_cast<int>(alone[0].size()), 4000);
        for (int t = 0; t < threadCount; ++t)
            EXPECT_EQ(results[static_cast<size_t>(t)][static_cast<size_t>(index)], alone)
                << "rate " << cases[index].rate << ", thread " << t;
    }
}

// ---------------------------------------------------------------------------------------------
// Identity and alignment

class GrainStretchIdentity : public testing::TestWithParam<double>
{
};

TEST_P(GrainStretchIdentity, OutputEqualsInputFromTheStartPosition)
{
    const double start = GetParam();
    const Signal source = richSignal(2, 40000);
    Player player({48000, 48000}, source);
    player.start(start, 1.0, 1.0);
    const int frames = 40000 - static_cast<int>(start) - 4096;
    const Signal out = player.play(frames);
    ASSERT_EQ(static_cast<int>(out[0].size()), frames);
    for (size_t c = 0; c < 2; ++c)
    {
        float worst = 0;
        for (int i = 0; i < frames; ++i)
            worst = std::max(worst, std::abs(out[c][static_cast<size_t>(i)] -
                                             source[c][static_cast<size_t>(start) + static_cast<size_t>(i)]));
        EXPECT_LT(worst, 1e-5f) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(StartPositions, GrainStretchIdentity, testing::Values(0.0, 1000.0, 4321.0, 20011.0));

TEST(GrainStretchIdentityChunks, EveryChunkIsOneHopAndSpansOneHopOfInput)
{
    const Signal source = richSignal(1, 20000);
    Player player({48000, 48000}, source);
    player.start(3000.0, 1.0, 1.0);
    for (int g = 0; g < 20; ++g)
    {
        const OutputChunk& c = player.grain();
        EXPECT_EQ(c.frameCount, 512);
        if (!std::isnan(c.request[0]->position) && !std::isnan(c.request[1]->position))
        {
            EXPECT_DOUBLE_EQ(c.request[1]->position - c.request[0]->position, 512.0);
        }
    }
}

// The plug-in's recipe: pre-roll, pull grains until the start lies inside a chunk, then index into it.
TEST(GrainStretchAlignment, PrerollRecipeLandsOnTheStartFrame)
{
    const Signal source = richSignal(1, 30000);
    // A fresh instance for each start, then one instance for all of them in turn: after a reset no chunk may
    // begin with a grain from before it, or the recipe would stop on a chunk whose old grain happened to
    // bracket the start position.
    for (bool fresh : {true, false})
    {
        std::unique_ptr<Player> player;
        for (double start : {0.0, 777.0, 12345.0, 777.0, 0.0})
        {
            if (fresh || player == nullptr)
                player = std::make_unique<Player>(SampleRates{48000, 48000}, source);
            player->start(start, 1.0, 1.0);
            int grains = 0;
            OutputChunk c{};
            do
            {
                c = player->grain();
                ++grains;
            } while (!(c.frameCount > 0 && !std::isnan(c.request[0]->position) &&
                       c.request[0]->position <= start && start <= c.request[1]->position));
            int index = static_cast<int>(std::lround(start - c.request[0]->position));
            if (index >= c.frameCount)
            {
                c = player->grain();
                index = 0;
            }
            EXPECT_LE(grains, 4);
            EXPECT_NEAR(c.data[index], source[0][static_cast<size_t>(start)], 1e-5)
                << "start " << start << (fresh ? ", fresh instance" : ", instance played before");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Timestamps

TEST(GrainStretchTimestamps, ConsecutiveChunksShareTheirBoundaryRequest)
{
    const Signal source = richSignal(2, 60000);
    Player player({44100, 48000}, source);
    player.start(5000.0, 1.0, 1.0);
    uint32_t seed = 99u;
    auto random = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / (1 << 24);
    };
    Request previousEnd{invalidPosition, invalidPosition, invalidPosition, false};
    for (int g = 0; g < 200; ++g)
    {
        player.request.speed = -2.0 + 5.0 * random();
        player.request.pitch = std::exp2(-4.0 + 6.0 * random());
        const OutputChunk& c = player.grain();
        ASSERT_GE(c.frameCount, 0);
        ASSERT_LE(c.frameCount, player.stretcher.maxOutputFrameCount());
        if (g > 0)
        {
            const Request& begin = *c.request[0];
            EXPECT_TRUE(begin.position == previousEnd.position ||
                        (std::isnan(begin.position) && std::isnan(previousEnd.position)));
            EXPECT_TRUE(begin.pitch == previousEnd.pitch || std::isnan(previousEnd.pitch));
        }
        previousEnd = *c.request[1];
    }
}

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
        if (std::isnan(c.request[0]->position))
            continue;
        for (int j = 0; j < c.frameCount; ++j)
        {
            out.push_back(c.data[j]);
            position.push_back(chunkPosition(c, j));
        }
    }
    const double hz = testsupport::strongestFrequency(out, skip, measured, t.outputRate, t.expectedHz * 0.8,
                                                      t.expectedHz * 1.25, 4);
    EXPECT_NEAR(hz, t.expectedHz, t.toleranceHz);

    // The tone keeps its level (no dropouts or build-up).
    double energy = 0;
    for (int i = skip; i < skip + measured; ++i)
        energy += out[static_cast<size_t>(i)] * out[static_cast<size_t>(i)];
    EXPECT_NEAR(std::sqrt(energy / measured), 0.5 / std::sqrt(2.0), 0.05);

    if (t.outputFramesPerInputFrame > 0)
    {
        const double inputSpan = std::abs(position[static_cast<size_t>(skip + measured - 1)] -
                                          position[static_cast<size_t>(skip)]);
        EXPECT_NEAR(measured / inputSpan, t.outputFramesPerInputFrame, 0.002 * t.outputFramesPerInputFrame);
    }
}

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

// ---------------------------------------------------------------------------------------------
// Mutes: frames outside the supplied range are silence and are never read

TEST(GrainStretchMutes, MutedFramesActAsZeroPaddingAndAreNotRead)
{
    const int length = 12000;
    const int guard = 8192;
    const Signal source = richSignal(2, length);
    // The sample sits inside a larger buffer whose guard regions hold values that would show if read.
    const int stride = length + 2 * guard;
    std::vector<float> guarded(static_cast<size_t>(stride) * 2, 1.0e6f);
    for (int c = 0; c < 2; ++c)
        std::copy(source[static_cast<size_t>(c)].begin(), source[static_cast<size_t>(c)].end(),
                  guarded.begin() + c * stride + guard);
    const float* sample = guarded.data() + guard;

    Stretcher muted({48000, 48000}, 2), padded({48000, 48000}, 2);
    Request rm{300.0, 1.3, 0.8, true}, rp = rm;
    muted.preroll(rm);
    padded.preroll(rp);
    std::vector<float> input;
    for (int g = 0; g < 40; ++g)
    {
        const InputChunk range = muted.specifyGrain(rm);
        const InputChunk same = padded.specifyGrain(rp);
        ASSERT_EQ(range.begin, same.begin);
        const int frames = range.end - range.begin;
        const int head = std::clamp(-range.begin, 0, frames);
        const int tail = std::clamp(range.end - length, 0, frames - head);
        muted.analyseGrain(sample + range.begin, stride, head, tail);

        input.assign(static_cast<size_t>(frames) * 2, 0.0f);
        for (int c = 0; c < 2; ++c)
            for (int f = std::max(range.begin, 0); f < std::min(range.end, length); ++f)
                input[static_cast<size_t>(c * frames + f - range.begin)] =
                    source[static_cast<size_t>(c)][static_cast<size_t>(f)];
        padded.analyseGrain(input.data(), frames);

        OutputChunk a{}, b{};
        muted.synthesiseGrain(a);
        padded.synthesiseGrain(b);
        ASSERT_EQ(a.frameCount, b.frameCount);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < a.frameCount; ++j)
                ASSERT_EQ(a.data[c * a.channelStride + j], b.data[c * b.channelStride + j]);
        muted.next(rm);
        padded.next(rp);
    }
}

TEST(GrainStretchMutes, NullDataIsSilence)
{
    Stretcher s({48000, 48000}, 2);
    Request r{5000.0, 1.0, 1.5, true};
    s.preroll(r);
    for (int g = 0; g < 10; ++g)
    {
        s.specifyGrain(r);
        s.analyseGrain(nullptr, 0);
        OutputChunk c{};
        s.synthesiseGrain(c);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < c.frameCount; ++j)
                ASSERT_EQ(c.data[ch * c.channelStride + j], 0.0f);
        s.next(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Reverse playback

TEST(GrainStretchReverse, PlaysTheSourceBackwards)
{
    const int length = 48000;
    Signal chirp(1, std::vector<float>(length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 48000.0;
        chirp[0][static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2 * pi * (200.0 * t + 900.0 * t * t)));
    }
    const int start = 40000;
    Player player({48000, 48000}, chirp);
    player.start(start, -1.0, 1.0);
    const int frames = 30000;
    const Signal out = player.play(frames);
    ASSERT_EQ(static_cast<int>(out[0].size()), frames);
    std::vector<float> reversed(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        reversed[static_cast<size_t>(i)] = chirp[0][static_cast<size_t>(start - i)];
    EXPECT_GT(correlation(out[0], reversed), 0.9);
}

// ---------------------------------------------------------------------------------------------
// Seeking with reset

TEST(GrainStretchReset, SeekCrossFadesWithoutAClick)
{
    const double hz = 440.0;
    const float amplitude = 0.5f;
    const Signal source = tone(1, 60000, hz, 48000, amplitude);
    for (double pitch : {1.0, 1.25})
    {
        Player player({48000, 48000}, source);
        player.start(2000.0, 1.0, pitch);
        std::vector<float> out;
        for (int g = 0; g < 60; ++g)
        {
            if (g == 30)
            {
                player.request.position = 30000.37; // a different phase of the tone
                player.request.reset = true;
            }
            const OutputChunk& c = player.grain();
            if (g >= 4)
                out.insert(out.end(), c.data, c.data + c.frameCount);
        }
        const double slope = 2 * pi * hz * pitch / 48000.0 * amplitude;
        float jump = 0;
        for (size_t i = 1; i < out.size(); ++i)
            jump = std::max(jump, std::abs(out[i] - out[i - 1]));
        EXPECT_LE(jump, 2.0 * slope) << "pitch " << pitch;
    }
}

// ---------------------------------------------------------------------------------------------
// Flushing with invalid grains

TEST(GrainStretchFlush, ThreeChunksCarryTheTailThenSilence)
{
    const Signal source = tone(2, 40000, 440.0, 48000);
    Player player({48000, 48000}, source);
    player.start(10000.0, 1.0, 1.0);
    for (int g = 0; g < 10; ++g)
        player.grain();
    EXPECT_FALSE(player.stretcher.isFlushed());

    auto level = [](const OutputChunk& c)
    {
        double e = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < c.frameCount; ++j)
                e += std::abs(c.data[ch * c.channelStride + j]);
        return e;
    };

    const Request invalid{invalidPosition, invalidPosition, 1.0, false};
    std::vector<double> levels;
    for (int g = 0; g < 8; ++g)
    {
        const InputChunk range = player.stretcher.specifyGrain(invalid);
        EXPECT_EQ(range.end - range.begin, 0);
        EXPECT_EQ(player.stretcher.isFlushed(), g >= 3) << "grain " << g;
        player.stretcher.analyseGrain(nullptr, 0);
        OutputChunk c{};
        player.stretcher.synthesiseGrain(c);
        levels.push_back(level(c));
        if (g == 0)
        {
            EXPECT_FALSE(std::isnan(c.request[0]->position));
            EXPECT_FALSE(std::isnan(c.request[1]->position));
        }
        if (g == 1)
        {
            EXPECT_FALSE(std::isnan(c.request[0]->position));
            EXPECT_TRUE(std::isnan(c.request[1]->position));
        }
        if (g >= 2)
        {
            EXPECT_TRUE(std::isnan(c.request[0]->position));
        }
    }
    EXPECT_GT(levels[0], 0.0);
    EXPECT_GT(levels[1], 0.0);
    EXPECT_GT(levels[2], 0.0); // the fade-out of the last grain
    EXPECT_LT(levels[2], levels[1]);
    for (size_t g = 3; g < levels.size(); ++g)
    {
        EXPECT_EQ(levels[g], 0.0) << "grain " << g;
    }
}

// ---------------------------------------------------------------------------------------------
// Real-time safety

TEST(GrainStretchRealTime, NoAllocationAfterCreate)
{
    const Signal source = richSignal(2, 50000);
    Stretcher s({44100, 48000}, 2);
    std::vector<float> input(static_cast<size_t>(s.maxInputFrameCount()) * 2, 0.0f);
    Request request{20000.0, 1.0, 1.0, true};
    s.preroll(request);
    const double speeds[] = {1.0, 0.5, 0.0, -1.0, 33.0, 2.0, -0.3};
    const double pitches[] = {1.0, 0.0625, 2.0, 64.0, 0.7, 1.0, 1000.0};

    testsupport::AllocationCounter counter;
    for (int g = 0; g < 210; ++g)
    {
        request.speed = speeds[(g / 30) % 7];
        request.pitch = pitches[(g / 30) % 7];
        if (g % 30 == 0)
        {
            request.position = 20000.0;
            request.reset = true;
        }
        const bool silent = g % 50 > 45;
        const Request invalid{invalidPosition, invalidPosition, 1.0, false};
        const InputChunk range = s.specifyGrain(silent ? invalid : request);
        const int stride = range.end - range.begin;
        for (int c = 0; c < 2; ++c)
            for (int f = std::max(range.begin, 0); f < std::min(range.end, 50000); ++f)
                input[static_cast<size_t>(c * stride + f - range.begin)] =
                    source[static_cast<size_t>(c)][static_cast<size_t>(f)];
        s.analyseGrain(input.data(), stride);
        OutputChunk chunk{};
        s.synthesiseGrain(chunk);
        s.next(request);
    }
    EXPECT_EQ(counter.count(), 0u);
}
