#include "Canvas.h"

#include <umbra/Umbra.h>

#include <gtest/gtest.h>

#include <limits>

using namespace umbra_test;

namespace
{

juce::Path square(float x, float y, float side)
{
    juce::Path path;
    path.addRectangle(x, y, side, side);
    return path;
}

juce::Image dropShadowOf(const juce::Path& path, umbra::ShadowLayer layer, int size,
                         juce::Colour background = juce::Colours::white)
{
    umbra::DropShadows shadows{layer};
    return drawn(
        size, size, [&](juce::Graphics& g) { shadows.render(g, path); }, background);
}

// How much of each pixel of a size x size canvas the path covers, 0..255.
juce::Image coverageOf(const juce::Path& path, int size)
{
    juce::Image image(juce::Image::SingleChannel, size, size, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.fillPath(path);
    return image;
}

// JUCE fills the last pixel before a whole-pixel edge to 254 of 255: covered all the same.
bool fullyCovered(const juce::Image& coverage, int x, int y)
{
    return coverage.getPixelAt(x, y).getAlpha() >= 254;
}

// The known case drawn in black on white: a 3 x 3 square in a 9 x 9 canvas at radius 2 darkens the first
// pixel beyond an edge by 21/81 (brightness 0.741), the second by 7/81 (0.914), the third not at all, and
// the diagonal corner by 1/9 (0.889). Under the square, which covers its pixels fully, nothing.
TEST(DropShadow, KnownSquare)
{
    const auto image = dropShadowOf(square(3, 3, 3), {juce::Colours::black, 2}, 9);
    struct Expected
    {
        int x, y, darkness;
    };
    for (const auto e : {Expected{6, 4, 66}, Expected{7, 4, 22}, Expected{8, 4, 0}, Expected{6, 6, 28},
                         Expected{2, 4, 66}, Expected{1, 4, 22}, Expected{0, 4, 0}, Expected{4, 6, 66},
                         Expected{4, 2, 66}, Expected{4, 8, 0}, Expected{2, 2, 28}, Expected{4, 4, 0}})
        EXPECT_NEAR(darkness(image, e.x, e.y), e.darkness, 1) << at(e.x, e.y);
}

// On a transparent canvas the shadow's alpha is the blurred coverage times the colour's alpha, and its colour
// is the layer's colour.
TEST(DropShadow, AlphaIsCoverageTimesColourAlpha)
{
    for (const float opacity : {1.0f, 0.5f, 0.25f})
    {
        const auto colour = juce::Colour(0xff3060c0).withAlpha(opacity);
        const auto image = dropShadowOf(square(3, 3, 3), {colour, 2}, 9, juce::Colours::transparentBlack);
        struct Expected
        {
            int x, y, coverage;
        };
        for (const auto e : {Expected{6, 4, 66}, Expected{7, 4, 22}, Expected{6, 6, 28}})
        {
            EXPECT_NEAR(alpha(image, e.x, e.y), e.coverage * opacity, 1.0)
                << "opacity " << opacity << at(e.x, e.y);
            // Premultiplied, as drawn.
            const auto pixel = image.getPixelAt(e.x, e.y);
            const double a = pixel.getAlpha() / 255.0;
            EXPECT_NEAR(pixel.getBlue() * a, 0xc0 * a, 1.0) << "opacity " << opacity << at(e.x, e.y);
            EXPECT_NEAR(pixel.getRed() * a, 0x30 * a, 1.0) << "opacity " << opacity << at(e.x, e.y);
        }
        EXPECT_EQ(alpha(image, 8, 4), 0);
    }
}

// A square centred in its canvas gives a shadow with the square's symmetries.
TEST(DropShadow, CentredSquareIsSymmetric)
{
    for (const int radius : {1, 3, 8})
    {
        const auto image = dropShadowOf(square(15, 15, 10), {juce::Colours::black, radius}, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const int d = darkness(image, x, y);
                ASSERT_EQ(d, darkness(image, 39 - x, y)) << "radius " << radius << at(x, y);
                ASSERT_EQ(d, darkness(image, x, 39 - y)) << "radius " << radius << at(x, y);
                ASSERT_EQ(d, darkness(image, y, x)) << "radius " << radius << at(x, y);
            }
    }
}

// The shadow reaches exactly radius + spread pixels beyond the square's edge.
TEST(DropShadow, ReachIsRadiusPlusSpread)
{
    struct Case
    {
        int radius, spread;
    };
    for (const auto c :
         {Case{4, 0}, Case{4, 2}, Case{4, -2}, Case{1, 0}, Case{6, -3}, Case{2, 5}, Case{0, 3}})
    {
        const auto image =
            dropShadowOf(square(20, 20, 10), {juce::Colours::black, c.radius, {}, c.spread}, 50);
        const int reach = c.radius + c.spread;
        // The square covers pixels 20..29; the shadow's last pixel to the right is 29 + reach.
        EXPECT_GT(darkness(image, 29 + reach, 25), 0) << "radius " << c.radius << ", spread " << c.spread;
        EXPECT_EQ(darkness(image, 30 + reach, 25), 0) << "radius " << c.radius << ", spread " << c.spread;
        EXPECT_GT(darkness(image, 20 - reach, 25), 0) << "radius " << c.radius << ", spread " << c.spread;
        EXPECT_EQ(darkness(image, 19 - reach, 25), 0) << "radius " << c.radius << ", spread " << c.spread;
    }
}

// A drop shadow is not drawn where the shape covers a pixel fully, as in CSS: a translucent fill shows no
// shadow through it. Pixels the shape covers partly, at its anti-aliased edge, get the whole shadow.
TEST(DropShadow, NothingUnderTheShape)
{
    juce::Path rounded;
    rounded.addRoundedRectangle(10.5f, 8.25f, 30.0f, 24.0f, 7.0f);
    const auto coverage = coverageOf(rounded, 50);
    const auto image = dropShadowOf(rounded, {juce::Colours::black, 4, {3, 3}}, 50);
    int shadedEdges = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
        {
            const int covered = coverage.getPixelAt(x, y).getAlpha();
            if (fullyCovered(coverage, x, y))
            {
                ASSERT_EQ(darkness(image, x, y), 0) << at(x, y);
            }
            else if (covered > 0 && darkness(image, x, y) > 0)
                ++shadedEdges;
        }
    EXPECT_GT(shadedEdges, 20);
}

// A spread of minus the radius keeps the whole shadow under the shape: nothing shows.
TEST(DropShadow, SpreadOfMinusRadiusHidesUnderTheShape)
{
    for (const int radius : {1, 2, 4, 8})
    {
        const auto image = dropShadowOf(square(20, 20, 20), {juce::Colours::black, radius, {}, -radius}, 60);
        EXPECT_EQ(largestDifference(image, canvas(60, 60)), 0) << "radius " << radius;
    }
}

// An offset moves the shadow and changes nothing else (away from the shape, which hides it).
TEST(DropShadow, OffsetMovesTheShadow)
{
    const auto path = square(20, 20, 12);
    const auto coverage = coverageOf(path, 60);
    const auto still = dropShadowOf(path, {juce::Colours::black, 3}, 60);
    for (const auto offset : {juce::Point<int>(1, 1), {-2, 0}, {0, 3}, {5, -4}})
    {
        const auto moved = dropShadowOf(path, {juce::Colours::black, 3, offset}, 60);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
            {
                const int sx = x - offset.x, sy = y - offset.y;
                const bool inside = sx >= 0 && sx < 60 && sy >= 0 && sy < 60;
                if (fullyCovered(coverage, x, y) || (inside && fullyCovered(coverage, sx, sy)))
                    continue;
                const int expected = inside ? darkness(still, sx, sy) : 0;
                ASSERT_EQ(darkness(moved, x, y), expected) << "offset " << offset.toString() << at(x, y);
            }
    }
}

// Radius 0 is a hard shadow: the shape itself, filled in the shadow's colour where the shape leaves it.
TEST(DropShadow, RadiusZeroIsTheShapeItself)
{
    juce::Path triangle;
    triangle.addTriangle(5.0f, 30.0f, 20.0f, 4.5f, 33.3f, 28.0f);
    const auto coverage = coverageOf(triangle, 40);
    const auto shadow = dropShadowOf(triangle, {juce::Colours::black, 0, {2, 1}}, 40);
    auto fill = drawn(40, 40,
                      [&](juce::Graphics& g)
                      {
                          g.setColour(juce::Colours::black);
                          g.fillPath(triangle, juce::AffineTransform::translation(2, 1));
                      });
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (fullyCovered(coverage, x, y))
                fill.setPixelAt(x, y, juce::Colours::white);
    EXPECT_LE(largestDifference(shadow, fill), 1);
}

// Layers stack in order, as separate shadows drawn one after the other would.
TEST(DropShadow, LayersStackInOrder)
{
    const auto path = square(15, 15, 10);
    const umbra::ShadowLayer red{juce::Colours::red.withAlpha(0.6f), 4, {3, 0}};
    const umbra::ShadowLayer blue{juce::Colours::blue.withAlpha(0.5f), 2, {0, 3}};
    umbra::DropShadows both{red, blue};
    umbra::DropShadows first{red}, second{blue};
    const auto together = drawn(40, 40, [&](juce::Graphics& g) { both.render(g, path); });
    const auto apart = drawn(40, 40,
                             [&](juce::Graphics& g)
                             {
                                 first.render(g, path);
                                 second.render(g, path);
                             });
    EXPECT_LE(largestDifference(together, apart), 2);
}

// A stroked path casts the shadow of its outline; spread widens the stroke.
TEST(DropShadow, StrokeCastsItsOutline)
{
    juce::Path curve;
    curve.startNewSubPath(8, 30);
    curve.cubicTo(12, 2, 30, 40, 34, 10);
    const juce::PathStrokeType stroke(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    for (const int spread : {0, 2})
    {
        juce::Path outline;
        juce::PathStrokeType(3.0f + 2.0f * float(spread), stroke.getJointStyle(), stroke.getEndStyle())
            .createStrokedPath(outline, curve);
        const auto coverage = coverageOf(outline, 44);
        umbra::DropShadows ofStroke{{juce::Colours::black, 3, {1, 2}, spread}};
        umbra::DropShadows ofOutline{{juce::Colours::black, 3, {1, 2}}};
        const auto stroked = drawn(44, 44, [&](juce::Graphics& g) { ofStroke.render(g, curve, stroke); });
        const auto filled = drawn(44, 44, [&](juce::Graphics& g) { ofOutline.render(g, outline); });
        // Beyond the widened outline, where neither stroke hides its shadow.
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 44; ++x)
                if (coverage.getPixelAt(x, y).getAlpha() == 0)
                {
                    ASSERT_NEAR(darkness(stroked, x, y), darkness(filled, x, y), 1)
                        << "spread " << spread << at(x, y);
                }
        EXPECT_GT(darkness(stroked, 36, 13), 0) << "spread " << spread;
    }
}

// On a scaled context the shadow is rendered at the physical resolution: the same pixels as the path,
// radius and offset scaled by hand on an unscaled context.
TEST(DropShadow, RendersAtThePhysicalScale)
{
    juce::Path shape;
    shape.addRoundedRectangle(10.0f, 8.0f, 20.0f, 14.0f, 4.0f);
    for (const float scale : {2.0f, 3.0f})
    {
        umbra::DropShadows logical{{juce::Colours::black.withAlpha(0.7f), 3, {2, 1}, 1}};
        const int s = int(scale);
        umbra::DropShadows physical{{juce::Colours::black.withAlpha(0.7f), 3 * s, {2 * s, s}, s}};
        const int size = 40 * s;
        const auto scaled = drawn(
            size, size, [&](juce::Graphics& g) { logical.render(g, shape); }, juce::Colours::white, scale);
        auto scaledShape = shape;
        scaledShape.applyTransform(juce::AffineTransform::scale(scale));
        const auto byHand = drawn(size, size, [&](juce::Graphics& g) { physical.render(g, scaledShape); });
        EXPECT_LE(largestDifference(scaled, byHand), 1) << "scale " << scale;
    }
}

// A shape or a set that casts nothing draws nothing, and silly input neither crashes nor allocates wildly.
TEST(DropShadow, NothingToCast)
{
    juce::Path line;
    line.startNewSubPath(5, 5);
    line.lineTo(30, 5);
    juce::Path huge = square(0, 0, 1.0e7f);
    juce::Path notFinite;
    notFinite.addRectangle(std::numeric_limits<float>::quiet_NaN(), 2.0f, 5.0f, 5.0f);
    juce::Path farAway = square(1.0e12f, 5.0f, 10.0f);

    const auto blank = canvas(40, 40);
    umbra::DropShadows empty;
    umbra::DropShadows shadows{{juce::Colours::black, 3}};
    EXPECT_EQ(largestDifference(drawn(40, 40, [&](juce::Graphics& g) { empty.render(g, square(5, 5, 10)); }),
                                blank),
              0);
    for (const auto* path : {&line, &huge, &notFinite, &farAway})
        EXPECT_EQ(
            largestDifference(drawn(40, 40, [&](juce::Graphics& g) { shadows.render(g, *path); }), blank), 0);
}

} // namespace

namespace
{

// A large shape is drawn in pieces around its hidden middle: every edge still gets its whole shadow. Along
// an edge, away from the corners, radius 2 darkens the first pixel beyond it by 3/9 and the second by 1/9.
TEST(DropShadow, LargeShapeKeepsEveryEdge)
{
    const auto image = dropShadowOf(square(20, 20, 200), {juce::Colours::black, 2}, 240);
    for (int i = 23; i < 217; ++i)
    {
        for (const auto p : {juce::Point<int>(220, i), {19, i}, {i, 220}, {i, 19}})
            ASSERT_NEAR(darkness(image, p.x, p.y), 85, 1) << at(p.x, p.y);
        for (const auto p : {juce::Point<int>(221, i), {18, i}, {i, 221}, {i, 18}})
            ASSERT_NEAR(darkness(image, p.x, p.y), 28, 1) << at(p.x, p.y);
        for (const auto p : {juce::Point<int>(222, i), {17, i}, {i, 222}, {i, 17}, {i, 120}})
            ASSERT_EQ(darkness(image, p.x, p.y), 0) << at(p.x, p.y);
    }
}

} // namespace
