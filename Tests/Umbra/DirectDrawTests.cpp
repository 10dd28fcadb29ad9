/*
 * Checks that umbra blending straight into an image gives the same pixels as JUCE's own renderer.
 * The first test compares both blendOver routines with juce::PixelARGB::blend for every
 * premultiplied source pixel. The parameterised tests draw a fixed three-layer set over a random
 * background in each context situation of the table: translations, clips, transforms and a
 * transparency layer. Through ThroughJuce, a context that passes every call on, the set gives the
 * reference picture. Drawn on the image itself, both uncached and cached, it must give that
 * picture with no difference. The tests also check that drawDirectly accepts exactly the
 * situations marked direct, never accepts through ThroughJuce, and accepts only ARGB images.
 */
#include "Canvas.h"
#include "DirectDraw.h"
#include "ShadowImages.h"
#include "ThroughJuce.h"

#include <umbra/Umbra.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace umbra_test;

namespace
{

// Every premultiplied source pixel over rows of destinations that hold every value in every channel.
TEST(DirectDraw, BlendIsJucesPixelBlend)
{
    // 255 is 63 groups of four plus three, so each blend routine's tail after its four-wide steps
    // is tested too.
    constexpr int count = 255; // not a multiple of the four pixels blended at once
    std::vector<std::uint32_t> destinations(count);
    // Alpha runs 0..254 and red runs 255..1; 7 and 13 are odd, so green and blue also take 255
    // distinct values over the rows.
    for (std::uint32_t i = 0; i < count; ++i)
        destinations[i] = (i << 24) | ((255 - i) << 16) | (((i * 7) & 255) << 8) | ((i * 13) & 255);

    std::vector<std::uint32_t> sources(count), blended(count);
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c <= a; ++c)
        {
            // With c <= a, every colour channel stays at or below alpha, as premultiplied pixels
            // need: a = 200, c = 50 gives red 50, green 150, blue 25.
            const std::uint32_t source = (a << 24) | (c << 16) | ((a - c) << 8) | (c / 2);
            std::fill(sources.begin(), sources.end(), source);
            // The AVX2 routine and the plain routine must both match JUCE's blend.
            for (const auto blend : {umbra::detail::blendOver, umbra::detail::blendOverWithoutAvx2})
            {
                blended = destinations;
                blend(blended.data(), sources.data(), count);
                for (int i = 0; i < count; ++i)
                {
                    const auto d = destinations[size_t(i)];
                    juce::PixelARGB expected(std::uint8_t(d >> 24), std::uint8_t(d >> 16),
                                             std::uint8_t(d >> 8), std::uint8_t(d));
                    const juce::PixelARGB top(std::uint8_t(a), std::uint8_t(c), std::uint8_t(a - c),
                                              std::uint8_t(c / 2));
                    expected.blend(top);
                    // ASSERT stops at the first mismatch and prints both words in hex.
                    ASSERT_EQ(blended[size_t(i)], expected.getNativeARGB())
                        << "source " << std::hex << source << " over " << destinations[size_t(i)];
                }
            }
        }
}

// Where the shadows are drawn and what the context does first.
struct Situation
{
    const char* name;
    std::function<void(juce::Graphics&)> before;
    // visible is false where the clip removes everything, so the check that something was drawn is
    // skipped; after runs once the shadows are drawn, for example to close a transparency layer.
    bool direct; // whether the shadows can be blended straight into the image there
    bool visible = true;
    std::function<void(juce::Graphics&)> after = [](juce::Graphics&) {};
};

// Google Test prints a parameter through this, by its name.
void PrintTo(const Situation& situation, std::ostream* out)
{
    *out << situation.name;
}

// A background of every colour and opacity, premultiplied as an ARGB image keeps it.
juce::Image background()
{
    // The fixed seed makes every call return the same image, which the comparisons with
    // background() rely on. Random 32-bit colours give every alpha, and setPixelAt stores them
    // premultiplied.
    auto image = canvas(160, 120, juce::Colours::transparentBlack);
    juce::Random random(7);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt(x, y, juce::Colour(std::uint32_t(random.nextInt())));
    return image;
}

template <typename Shadows>
Shadows layers()
{
    // The layers cover a positive and a negative spread and an offset of -20 that pushes the
    // middle layer further past the left edge.
    return Shadows{{juce::Colours::black.withAlpha(0.6f), 6, {3, 2}},
                   {juce::Colour(0xc0204080), 2, {-20, 0}, 2},
                   {juce::Colours::orange.withAlpha(0.3f), 11, {0, 0}, -1}};
}

juce::Path shape()
{
    juce::Path path;
    // Both shapes run past the image, so clipping at the image's edges is exercised in every
    // situation.
    path.addRoundedRectangle(-6.0f, 20.0f, 110.0f, 70.0f, 9.0f); // past the left edge of the image
    path.addEllipse(120.0f, 70.0f, 50.0f, 30.0f);                // and the right
    return path;
}

// The picture the shadows make in the situation: through JUCE's renderer, or through a context that only
// passes every call on to one.
juce::Image picture(const Situation& situation, umbra::ShadowSet& shadows, bool throughJuce)
{
    auto image = background();
    const auto paint = [&](juce::Graphics& g)
    {
        situation.before(g);
        shadows.render(g, shape());
        situation.after(g);
    };
    // The reference goes through ThroughJuce, where drawDirectly always refuses (see
    // DrawnDirectlyOnlyWhereThatIsTheSame), so JUCE's renderer draws it.
    if (throughJuce)
    {
        ThroughJuce context(image);
        juce::Graphics g(context);
        paint(g);
    }
    else
    {
        juce::Graphics g(image);
        paint(g);
    }
    return image;
}

template <typename Shadows>
void expectSamePictures(const Situation& situation)
{
    auto reference = layers<Shadows>();
    const auto expected = picture(situation, reference, true);

    // A new set renders uncached on its first picture.
    auto uncached = layers<Shadows>();
    EXPECT_EQ(largestDifference(picture(situation, uncached, false), expected), 0) << "uncached";

    auto cached = layers<Shadows>();
    // The first picture fills the cache and the second must reuse it. A count of 1 for both blur
    // and composite after two renders shows the reuse.
    picture(situation, cached, false);
    EXPECT_EQ(largestDifference(picture(situation, cached, false), expected), 0) << "cached";
    EXPECT_EQ(cached.getBlurCount(), 1);
    EXPECT_EQ(cached.getCompositeCount(), 1);

    // ClippedAway draws nothing, so its picture equals the background.
    if (situation.visible)
    {
        EXPECT_GT(largestDifference(expected, background()), 0) << "the shadows drew nothing";
    }
}

// Whether the situation lets a shadow be blended straight into the image.
bool drawsDirectly(const Situation& situation, juce::Image image)
{
    // Builds a one-layer black composite from the shape with the detail functions, so drawDirectly
    // can be asked on its own under the situation's context at (10, 10).
    const auto path = shape();
    const umbra::detail::Shape source(path, nullptr, 1.0f);
    const auto mask = umbra::detail::makeMask(source, 4, 0, false);
    const auto composite = umbra::detail::compositeDrop({{mask, juce::Colours::black, {}}}, source.filled);
    juce::Graphics g(image);
    situation.before(g);
    const bool direct = umbra::detail::drawDirectly(g, composite, {10, 10});
    // Runs even after a refusal, so a transparency layer opened by before is closed.
    situation.after(g);
    return direct;
}

const auto nothing = [](juce::Graphics&) {};

// Only whole-pixel moves, rectangle clips and the transparency layer are marked direct; a path
// clip, a fractional move, scaling and rotation are not.
const Situation situations[] = {
    {"Plain", nothing, true},
    {"MovedByWholePixels",
     [](juce::Graphics& g) {
         g.setOrigin({-7, 9});
     },
     true},
    {"ClippedToARectangle", [](juce::Graphics& g) { g.reduceClipRegion(30, 15, 83, 61); }, true},
    {"ClippedToRectangles",
     [](juce::Graphics& g)
     {
         g.excludeClipRegion({20, 30, 40, 20});
         g.excludeClipRegion({100, 0, 9, 120});
     },
     true},
    {"ClippedAway", [](juce::Graphics& g) { g.reduceClipRegion(200, 200, 10, 10); }, true, false},
    {"ClippedToAPath",
     [](juce::Graphics& g)
     {
         juce::Path circle;
         circle.addEllipse(20.0f, 10.0f, 90.0f, 90.0f);
         g.reduceClipRegion(circle);
     },
     false},
    {"MovedByAFraction",
     [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::translation(0.4f, 0.3f)); }, false},
    {"Scaled", [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(1.25f)); }, false},
    {"ScaledTwice", [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(2.0f)); }, false},
    {"Rotated", [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::rotation(0.1f)); }, false},
    {"OnATransparencyLayer",
     [](juce::Graphics& g)
     {
         g.reduceClipRegion(12, 8, 130, 100);
         g.beginTransparencyLayer(0.7f);
     },
     true, true, [](juce::Graphics& g) { g.endTransparencyLayer(); }},
};

class SamePicture : public testing::TestWithParam<Situation>
{
};

TEST_P(SamePicture, DropShadows)
{
    expectSamePictures<umbra::DropShadows>(GetParam());
}

TEST_P(SamePicture, InnerShadows)
{
    expectSamePictures<umbra::InnerShadows>(GetParam());
}

TEST_P(SamePicture, DrawnDirectlyOnlyWhereThatIsTheSame)
{
    const auto& situation = GetParam();
    EXPECT_EQ(drawsDirectly(situation, background()), situation.direct);
    // Never through any other context.
    auto image = background();
    ThroughJuce context(image);
    juce::Graphics g(context);
    situation.before(g);
    // Even an empty composite is refused when the context is not the image's own.
    EXPECT_FALSE(umbra::detail::drawDirectly(g, umbra::detail::Composite{}, {}));
    situation.after(g);
}

TEST(DirectDraw, OnlyIntoArgbImages)
{
    // situations[0] is Plain, which draws directly into the ARGB background.
    const auto& plain = situations[0];
    EXPECT_TRUE(drawsDirectly(plain, background()));
    // RGB and single-channel images are refused in the same situation.
    EXPECT_FALSE(
        drawsDirectly(plain, juce::Image(juce::Image::RGB, 160, 120, true, juce::SoftwareImageType())));
    EXPECT_FALSE(drawsDirectly(
        plain, juce::Image(juce::Image::SingleChannel, 160, 120, true, juce::SoftwareImageType())));
}

// The situation names are already alphanumeric, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(AsJuceDrawsThem, SamePicture, testing::ValuesIn(situations),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
