#include "Canvas.h"

#include <umbra/Umbra.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace umbra_test;

namespace
{

// A 20 x 20 square covering pixels 10..29 of a 40 x 40 canvas.
juce::Path square()
{
    juce::Path path;
    path.addRectangle(10.0f, 10.0f, 20.0f, 20.0f);
    return path;
}

juce::Image innerShadowOf(const juce::Path& path, umbra::ShadowLayer layer, int size = 40)
{
    umbra::InnerShadows shadows{layer};
    return drawn(size, size, [&](juce::Graphics& g) { shadows.render(g, path); });
}

// How dark the shadow is going in from the square's left edge along its middle row, pixel by pixel. Beyond
// the hole (the square shrunk by the spread, moved by the offset) the mask is full; at radius 2 the weights
// over 9 reach 3/9 of 255 (85) at the hole's first pixel, 1/9 (28) at its second, and 6/9 (170) and 8/9
// (226) one and two pixels outside it. Where the moved mask leaves the square, the edge is solid.
struct EdgeCase
{
    int radius, spread, offsetX;
    std::array<int, 7> darkness; // at x = 10 .. 16
};

class InnerShadowEdge : public testing::TestWithParam<EdgeCase>
{
};

TEST_P(InnerShadowEdge, ProfileFromTheLeftEdge)
{
    const auto c = GetParam();
    const auto image = innerShadowOf(square(), {juce::Colours::black, c.radius, {c.offsetX, 0}, c.spread});
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(darkness(image, 10 + i, 20), c.darkness[size_t(i)], 1) << "at x = " << 10 + i;
    EXPECT_EQ(darkness(image, 9, 20), 0) << "outside the square";
}

INSTANTIATE_TEST_SUITE_P(Cases, InnerShadowEdge,
                         testing::Values(EdgeCase{2, 0, 0, {85, 28, 0, 0, 0, 0, 0}},
                                         EdgeCase{1, 0, 0, {63, 0, 0, 0, 0, 0, 0}},
                                         EdgeCase{2, 2, 0, {226, 170, 85, 28, 0, 0, 0}},
                                         EdgeCase{2, -2, 0, {0, 0, 0, 0, 0, 0, 0}},
                                         EdgeCase{2, 0, 5, {255, 255, 255, 226, 170, 85, 28}},
                                         EdgeCase{0, 0, 3, {255, 255, 255, 0, 0, 0, 0}},
                                         EdgeCase{2, 0, -2, {0, 0, 0, 0, 0, 0, 0}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The corner gets both edges' shadow.
TEST(InnerShadow, KnownCorner)
{
    const auto image = innerShadowOf(square(), {juce::Colours::black, 2});
    EXPECT_NEAR(darkness(image, 10, 10), 141, 1); // (3 x 9 + 6 x 3) / 81 of 255
    EXPECT_NEAR(darkness(image, 29, 29), 141, 1);
    EXPECT_NEAR(darkness(image, 11, 11), 53, 1); // (1 x 9 + 8 x 1) / 81
}

// Whatever the layer, nothing outside the shape changes, nor anything whose neighbourhood of the radius,
// the spread and the offset lies inside it.
TEST(InnerShadow, StaysInsideTheShapeAndNearItsEdges)
{
    struct Case
    {
        int radius, spread;
        juce::Point<int> offset;
    };
    juce::Path rounded;
    rounded.addRoundedRectangle(8.0f, 6.0f, 30.0f, 26.0f, 6.0f);
    // The shape is convex: a square lies in it when its corners do.
    const auto inside = [&](float left, float top, float right, float bottom)
    {
        return rounded.contains(left, top) && rounded.contains(right, top) &&
               rounded.contains(left, bottom) && rounded.contains(right, bottom);
    };
    const auto touches = [&](float left, float top, float right, float bottom)
    {
        return rounded.contains(left, top) || rounded.contains(right, top) ||
               rounded.contains(left, bottom) || rounded.contains(right, bottom);
    };
    for (const auto c : {Case{3, 0, {}}, Case{3, 0, {0, 2}}, Case{3, 0, {0, -2}}, Case{5, 2, {1, 1}},
                         Case{2, -1, {4, 0}}, Case{8, 0, {-3, 3}}})
    {
        const auto image = innerShadowOf(rounded, {juce::Colours::black, c.radius, c.offset, c.spread}, 48);
        const auto d = float(c.radius + std::max(c.spread, 0) +
                             std::max(std::abs(c.offset.x), std::abs(c.offset.y)) + 1);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const auto fx = float(x), fy = float(y);
                if (!touches(fx, fy, fx + 1, fy + 1) || inside(fx - d, fy - d, fx + 1 + d, fy + 1 + d))
                {
                    ASSERT_EQ(darkness(image, x, y), 0) << "radius " << c.radius << at(x, y);
                }
            }
        EXPECT_GT(darkness(image, 23, 6), 0) << "radius " << c.radius;
    }
}

// The shape's own winding rule decides what is inside: two overlapping squares filled as one (non-zero)
// have no edge where they overlap, so no shadow there.
TEST(InnerShadow, OverlapsOfOneShapeCastNothing)
{
    juce::Path twoSquares;
    twoSquares.addRectangle(4.0f, 10.0f, 20.0f, 20.0f);
    twoSquares.addRectangle(16.0f, 10.0f, 20.0f, 20.0f);
    const auto image = innerShadowOf(twoSquares, {juce::Colours::black, 3});
    for (int x = 8; x < 32; ++x)
        EXPECT_EQ(darkness(image, x, 20), 0) << "at x = " << x;
    EXPECT_GT(darkness(image, 4, 20), 0);
}

// The editor's view shadow: two layers from above and below on a wide rectangle.
TEST(InnerShadow, LayersFromOppositeSides)
{
    juce::Path view;
    view.addRectangle(0.0f, 0.0f, 40.0f, 20.0f);
    const auto colour = juce::Colours::black.withAlpha(0.25f);
    umbra::InnerShadows shadows{{colour, 3, {0, 2}}, {colour, 3, {0, -2}}};
    const auto image = drawn(40, 20, [&](juce::Graphics& g) { shadows.render(g, view); });
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(darkness(image, 20, y), darkness(image, 20, 19 - y)) << "row " << y;
    EXPECT_GT(darkness(image, 20, 0), darkness(image, 20, 2));
    EXPECT_EQ(darkness(image, 20, 10), 0);
}

} // namespace

namespace
{

// A large shape is drawn in pieces around its empty middle: every edge still gets its whole shadow.
TEST(InnerShadow, LargeShapeKeepsEveryEdge)
{
    juce::Path big;
    big.addRectangle(20.0f, 20.0f, 200.0f, 200.0f);
    const auto image = innerShadowOf(big, {juce::Colours::black, 2}, 240);
    for (int i = 23; i < 217; ++i)
    {
        for (const auto p : {juce::Point<int>(219, i), {20, i}, {i, 219}, {i, 20}})
            ASSERT_NEAR(darkness(image, p.x, p.y), 85, 1) << at(p.x, p.y);
        for (const auto p : {juce::Point<int>(218, i), {21, i}, {i, 218}, {i, 21}})
            ASSERT_NEAR(darkness(image, p.x, p.y), 28, 1) << at(p.x, p.y);
        for (const auto p :
             {juce::Point<int>(217, i), {22, i}, {i, 217}, {i, 22}, {i, 120}, {220, i}, {i, 19}})
            ASSERT_EQ(darkness(image, p.x, p.y), 0) << at(p.x, p.y);
    }
}

} // namespace
