/*
 * Table-driven tests of findClosestPart. Each HitCase offers a list of parts, each with an id, a
 * rectangle and a priority, plus a press point and the id expected back, where 0 means no part.
 * The cases pin down the rules: a part counts only within 10 pixels, measured as the Euclidean
 * distance to its rectangle, which is 0 inside it. A higher priority wins anywhere within reach.
 * Between equal priorities an earlier part keeps the pick unless a later one is strictly closer.
 */
#include "Components/HitPart.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A zero-width rectangle at x, running from y = 0 down to height, like a bar's hit strip.
HitPart strip(int id, float x, int priority = 1, float height = 100.0f)
{
    return {id, {x, 0.0f, 0.0f, height}, priority};
}

struct HitCase
{
    const char* what;
    std::vector<HitPart> parts;
    int x, y;
    // The id findClosestPart should return; 0 when no part is in reach.
    int expected;
};

class ClosestPart : public ::testing::TestWithParam<HitCase>
{
};

TEST_P(ClosestPart, PicksThePartTheRuleNames)
{
    const auto& c = GetParam();
    EXPECT_EQ(findClosestPart(c.parts, c.x, c.y), c.expected) << c.what;
}

// A view box 10 pixels wide from x = 100 to 110: its edge strips lie 10 pixels outside each end.
const std::vector<HitPart> narrowBox{strip(1, 90.0f, 2), strip(2, 120.0f, 2), {3, {100, 0, 10, 100}, 1}};

// The narrow-box rows show the edge strips winning at the box's ends through their higher
// priority, while 5 pixels in, both strips lie 15 pixels away and out of reach, so only the box is
// left.
INSTANTIATE_TEST_SUITE_P(
    Table, ClosestPart,
    ::testing::Values(
        HitCase{"nothing offered", {}, 5, 5, 0},
        HitCase{"a strip exactly 10 pixels away is within reach", {strip(4, 50.0f)}, 60, 50, 4},
        HitCase{"11 pixels is out of reach", {strip(4, 50.0f)}, 61, 50, 0},
        HitCase{"inside an area the distance is 0", {{7, {10, 10, 30, 30}, 1}}, 20, 20, 7},
        HitCase{
            "past a corner the distance is Euclidean (6, 8 -> 10)", {{7, {10, 10, 30, 30}, 1}}, 46, 48, 7},
        HitCase{
            "past a corner the distance is Euclidean (7, 8 -> 10.6)", {{7, {10, 10, 30, 30}, 1}}, 47, 48, 0},
        HitCase{"equal priority and distance: the earlier part keeps it",
                {strip(1, 40.0f), strip(2, 60.0f)},
                50,
                50,
                1},
        HitCase{"equal priority: a later part strictly closer wins",
                {strip(1, 40.0f), strip(2, 58.0f)},
                50,
                50,
                2},
        HitCase{
            "equal priority: an earlier part closer keeps it", {strip(1, 45.0f), strip(2, 58.0f)}, 50, 50, 1},
        HitCase{"a higher priority wins anywhere within reach",
                {strip(1, 50.0f, 1), strip(2, 59.0f, 2)},
                50,
                50,
                2},
        HitCase{
            "a higher priority out of reach does not", {strip(1, 50.0f, 1), strip(2, 61.0f, 2)}, 50, 50, 1},
        HitCase{"a press on the narrow box's left end picks its start edge", narrowBox, 100, 50, 1},
        HitCase{"a press 5 pixels inside the narrow box picks the box", narrowBox, 105, 50, 3},
        HitCase{"a press on the narrow box's right end picks its end edge", narrowBox, 110, 50, 2},
        HitCase{
            "below a strip's bottom the vertical distance counts", {strip(9, 50.0f, 1, 20.0f)}, 50, 31, 0}));
} // namespace
