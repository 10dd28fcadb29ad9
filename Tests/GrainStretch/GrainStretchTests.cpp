// The grain stretcher's creation and geometry, output identical to the input at unit pitch and speed, and
// the timestamps of its chunks.

#include "AllocationCounter.h"
#include "GrainStretchSupport.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace grainstretch;
using namespace grainstretchtests;

// ---------------------------------------------------------------------------------------------
// Creation and geometry

TEST(GrainStretchCreate, RejectsInvalidArguments)
{
    const Functions& f = getFunctions();
    EXPECT_EQ(f.create({0, 48000}, 2, 0), nullptr);
    EXPECT_EQ(f.create({48000, -1}, 2, 0), nullptr);
    EXPECT_EQ(f.create({48000, 48000}, 0, 0), nullptr);
    EXPECT_EQ(f.create({48000, 48000}, 2, 2), nullptr);
    // The old instance goes either way (the leak checker sees it otherwise).
    EXPECT_EQ(f.recreate(f.create({48000, 48000}, 2, 0), {0, 48000}, 2, 0), nullptr);
    EXPECT_EQ(f.recreate(f.create({48000, 48000}, 2, 0), {48000, 48000}, -3, 0), nullptr);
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

// An instance made in the memory of one that played (a sample load replaces the instances of every voice
// this way) plays exactly what a new instance plays, whether the memory held it or a new block was made:
// smaller and larger channel counts, other rates, the same set-up again.
TEST(GrainStretchRecreate, AnInstanceMadeInAnotherOnesMemoryPlaysAsANewOneDoes)
{
    struct SetUp
    {
        SampleRates rates;
        int channels;
    };
    struct Case
    {
        SetUp from, to;
    };
    const Case cases[] = {
        {{{48000, 48000}, 2}, {{44100, 48000}, 1}}, {{{44100, 48000}, 1}, {{48000, 48000}, 2}},
        {{{48000, 48000}, 2}, {{48000, 48000}, 2}}, {{{48000, 48000}, 2}, {{96000, 48000}, 2}},
        {{{96000, 48000}, 2}, {{88200, 44100}, 3}}, {{{44100, 48000}, 2}, {{2756, 48000}, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from.rates.input) + "/" + std::to_string(c.from.channels) + " to " +
                     std::to_string(c.to.rates.input) + "/" + std::to_string(c.to.channels));
        const Signal before = richSignal(c.from.channels, 8 * 1024);
        const Signal after = richSignal(c.to.channels, 8 * 1024);

        Player fresh(c.to.rates, after);
        fresh.start(100.0, 0.8, 1.3);
        const Signal expected = fresh.play(4000);
        ASSERT_EQ(static_cast<int>(expected[0].size()), 4000);

        Stretcher stretcher(c.from.rates, c.from.channels);
        {
            Player played(stretcher, before);
            played.start(300.0, 1.1, 0.7);
            played.play(3000);
        }
        stretcher.recreate(c.to.rates, c.to.channels);
        ASSERT_TRUE(stretcher.isValid());
        Player replayed(stretcher, after);
        replayed.start(100.0, 0.8, 1.3);
        EXPECT_EQ(replayed.play(4000), expected);
    }
}

// Loads in a row may replace an instance that never played by another: what the last one that played wrote
// is still in the memory, and the instance after that must still start silent.
TEST(GrainStretchRecreate, AnInstanceMadeAfterOneThatNeverPlayedStillPlaysAsANewOneDoes)
{
    const Signal source = richSignal(2, 8 * 1024);
    Player fresh({48000, 48000}, source);
    fresh.start(100.0, 0.8, 1.3);
    const Signal expected = fresh.play(4000);

    Stretcher stretcher({48000, 48000}, 2);
    {
        Player played(stretcher, source);
        played.start(300.0, 1.1, 0.7);
        played.play(3000);
    }
    stretcher.recreate({48000, 48000}, 2, -1); // a load whose notes never reach this voice
    stretcher.recreate({48000, 48000}, 2);
    ASSERT_TRUE(stretcher.isValid());
    Player replayed(stretcher, source);
    replayed.start(100.0, 0.8, 1.3);
    EXPECT_EQ(replayed.play(4000), expected);
}

// A sample load replaces hundreds of instances: one whose memory holds the new set-up is replaced without a
// single allocation, after playing or not.
TEST(GrainStretchRecreate, ReplacingAnInstanceWhoseMemoryHoldsTheNewOneAllocatesNothing)
{
    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    Stretcher stretcher({48000, 48000}, 2);
    const Signal source = richSignal(2, 8 * 1024);
    {
        Player played(stretcher, source);
        played.start(300.0, 1.1, 0.7);
        played.play(3000);
    }
    testsupport::AllocationCounter counter;
    stretcher.recreate({48000, 44100}, 2);
    stretcher.recreate({48000, 48000}, 2);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(stretcher.isValid());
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
