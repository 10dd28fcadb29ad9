/*
 * Checks the sine-stage shaper. First, sineOfQuarterTurn and versineOfQuarterTurn are compared
 * with the exact sine and versine on [0, π/2]. Then both run paths are compared with a slow
 * reference built from the exact functions. Each path must match the reference, be odd and never
 * decrease over a sweep past full scale, stay flat beyond full scale once it clips, and give the
 * same samples for any block length. SineStages holds fullPasses sine passes, then a blend of
 * weight blend towards a sine or a versine, chosen by boost.
 */
#include "SineStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using fxcore::detail::runSineStages;
using fxcore::detail::runSineStagesForAnyProcessor;
using fxcore::detail::sineOfQuarterTurn;
using fxcore::detail::SineStages;
using fxcore::detail::versineOfQuarterTurn;

namespace
{

constexpr double halfPi = 1.5707963267948966;

// 1 - cos t without the cancellation of the direct form.
double exactVersine(double t)
{
    // 2 sin²(t/2) equals 1 - cos t without subtracting two nearly equal numbers: at t = 1e-7 it
    // gives 5e-15 directly.
    const double s = std::sin(0.5 * t);
    return 2.0 * s * s;
}

// The stages from the exact functions.
double exactStages(const SineStages& stages, double x)
{
    // Maps |v| onto a quarter turn, capped at π/2, so inputs beyond ±1 act as ±1.
    const auto turn = [](double v) { return std::min(std::fabs(v) * halfPi, halfPi); };
    for (int pass = 0; pass < stages.fullPasses; ++pass)
        x = std::copysign(std::sin(turn(x)), x);
    if (stages.blend > 0.0)
    {
        const double shaped = stages.boost ? std::sin(turn(x)) : exactVersine(turn(x));
        // Cross-fades x towards the shaped value, signed like x. With no passes, blend 0.5, boost
        // set and x = 0.5, the result is 0.25 + 0.5·sin(π/4) ≈ 0.6036.
        x = x * (1.0 - stages.blend) + std::copysign(shaped, x) * stages.blend;
    }
    return x;
}

// 2 * steps + 1 inputs from -2 to 2, in order, symmetric about 0.
std::vector<double> sweep(int steps)
{
    // sweep(20000) gives 40001 points 0.0001 apart, with 0 at index steps.
    std::vector<double> x(static_cast<size_t>(2 * steps + 1));
    for (int i = 0; i <= steps; ++i)
    {
        x[static_cast<size_t>(steps + i)] = 2.0 * i / steps;
        x[static_cast<size_t>(steps - i)] = -2.0 * i / steps;
    }
    return x;
}

// The path this processor takes, and the one every processor can take.
using StagesPath = void (*)(const SineStages&, double*, int) noexcept;
// Every test below runs on both paths, so each path must match the same reference.
const StagesPath paths[] = {runSineStages, runSineStagesForAnyProcessor};

} // namespace

TEST(SineStagesShapes, TheSineIsWithinOneBillionthOfTheExactOneAndEndsAtOne)
{
    constexpr int steps = 100000;
    for (int i = 0; i <= steps; ++i)
    {
        // 100001 angles spread evenly over [0, π/2].
        const double t = halfPi * i / steps;
        const double s = sineOfQuarterTurn(t);
        ASSERT_NEAR(s, std::sin(t), 1e-9) << t;
        ASSERT_LE(s, 1.0) << t;
    }
    // The end of the quarter turn must give exactly 1, not a value just below it.
    EXPECT_EQ(sineOfQuarterTurn(halfPi), 1.0);
}

TEST(SineStagesShapes, TheVersineIsWithinOneBillionthOfTheExactOneAndEndsAtOne)
{
    constexpr int steps = 100000;
    for (int i = 0; i <= steps; ++i)
    {
        const double t = halfPi * i / steps;
        const double v = versineOfQuarterTurn(t);
        ASSERT_NEAR(v, exactVersine(t), 1e-9) << t;
        ASSERT_LE(v, 1.0) << t;
    }
    EXPECT_EQ(versineOfQuarterTurn(halfPi), 1.0);
}

// Near 0 the versine is about t^2 / 2: it must keep its relative precision there, not cancel to 0.
TEST(SineStagesShapes, TheVersineKeepsItsPrecisionForSmallTurns)
{
    // The relative error stays within 1e-12 even at t = 1e-7, where the versine is about 5e-15.
    for (const double t : {1e-7, 1e-5, 1e-3, 0.01, 0.1, 0.5, 1.0})
        EXPECT_NEAR(versineOfQuarterTurn(t) / exactVersine(t), 1.0, 1e-12) << t;
    EXPECT_EQ(versineOfQuarterTurn(0.0), 0.0);
}

class SineStagesCurve : public ::testing::TestWithParam<SineStages>
{
};

TEST_P(SineStagesCurve, FollowsTheExactFunctionsAndIsOddAndNeverDecreasing)
{
    const auto stages = GetParam();
    const auto input = sweep(20000);
    for (const auto path : paths)
    {
        auto x = input;
        path(stages, x.data(), static_cast<int>(x.size()));
        const size_t n = x.size();
        for (size_t i = 0; i < n; ++i)
        {
            // Each sample must be within 2e-8 of the reference, exactly odd, and never below the
            // previous sample.
            ASSERT_NEAR(x[i], exactStages(stages, input[i]), 2e-8) << input[i];
            ASSERT_EQ(x[i], -x[n - 1 - i]) << input[i];
            if (i > 0)
            {
                ASSERT_LE(x[i - 1], x[i]) << input[i];
            }
        }
    }
}

TEST_P(SineStagesCurve, IsFlatBeyondFullScaleOnceItClips)
{
    const auto stages = GetParam();
    // Without a full pass, and short of a full sine blend, part of the raw input stays in the
    // output and keeps growing past 1, so there is no flat part to check.
    if (stages.fullPasses == 0 && !(stages.boost && stages.blend == 1.0))
        GTEST_SKIP() << "the input shows through beyond full scale";
    for (const auto path : paths)
    {
        // Every input from 1 upward must give the same output as exactly 1.
        std::vector<double> x{1.0, 1.0000001, 1.5, 2.0, 100.0};
        path(stages, x.data(), static_cast<int>(x.size()));
        for (const double v : x)
            EXPECT_EQ(v, x[0]);
    }
}

// The labels count stages as fullPasses plus the final blend: 3 passes and a full clip make four
// stages, and 15 passes make sixteen.
INSTANTIATE_TEST_SUITE_P(Densities, SineStagesCurve,
                         ::testing::Values(SineStages{0, 0.0, false},   // neutral
                                           SineStages{0, 1.0, false},   // full starve
                                           SineStages{0, 0.35, false},  // part starve
                                           SineStages{0, 1.0, true},    // one clip
                                           SineStages{0, 0.5, true},    // half a clip
                                           SineStages{3, 1.0, true},    // four stages
                                           SineStages{5, 0.4, true},    // five and a blend
                                           SineStages{15, 1.0, true})); // sixteen stages

// The stages run in blocks of any length and in place, sample by sample alike.
TEST(SineStagesBlocks, AnyLengthGivesTheSameSamples)
{
    // Two full passes and a 0.6 sine blend, applied to 1001 points from -2 to 2.
    const SineStages stages{2, 0.6, true};
    const auto input = sweep(500);
    for (const auto path : paths)
    {
        auto whole = input;
        path(stages, whole.data(), static_cast<int>(whole.size()));
        for (const int length : {1, 2, 3, 5, 7, 64, 129})
        {
            auto pieces = input;
            // The last piece is shorter whenever the length does not divide 1001.
            for (size_t start = 0; start < pieces.size(); start += static_cast<size_t>(length))
                path(stages, pieces.data() + start,
                     std::min(length, static_cast<int>(pieces.size() - start)));
            // The piece-by-piece output must equal the whole-buffer output exactly.
            EXPECT_EQ(pieces, whole) << length;
        }
    }
}
