/*
 * Checks that a shadow set redoes its blur and its composite only when a change needs them, and
 * that the cached result never goes stale. Each entry of the change table is applied to a drop set
 * and to an inner set after a first paint. The test then compares the set's pending-work flags and
 * the growth of its blur and composite counters with what the entry expects. It also compares the
 * repainted pixels with those of a fresh set built from the same layers. Two plain tests cover
 * setters that grow the layer list and limit radius and spread, and float layers that round.
 */
#include "Canvas.h"

#include <umbra/Umbra.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>

using namespace umbra_test;

namespace
{

// What a component hands to its shadows on a repaint.
struct Scene
{
    juce::Path path;
    std::optional<juce::PathStrokeType> stroke;
    // Passed to drawn, which adds it to the context as a transform before the shadows render.
    float scale = 1.0f;
};

Scene panel()
{
    Scene scene;
    // The table's whole-pixel moves shift this shape without changing its fractional position, and
    // the table expects no new blur or composite from them.
    scene.path.addRoundedRectangle(10.33f, 8.66f, 30.0f, 20.0f, 5.0f);
    return scene;
}

juce::Image paint(umbra::ShadowSet& shadows, const Scene& scene)
{
    // A stroke, when set, selects the stroked render overload; the canvas is 120 x 120 on white.
    return drawn(
        120, 120,
        [&](juce::Graphics& g)
        {
            if (scene.stroke)
                shadows.render(g, scene.path, *scene.stroke);
            else
                shadows.render(g, scene.path);
        },
        juce::Colours::white, scene.scale);
}

// A set made from scratch with the same layers, that has never seen anything else.
template <typename Shadows>
Shadows freshCopy(const umbra::ShadowSet& shadows)
{
    // The setters grow the fresh set's layer list as they go, as SettersCreateLayers shows, so
    // index i always exists when it is written.
    Shadows fresh;
    for (int i = 0; i < shadows.getNumLayers(); ++i)
    {
        const auto& layer = shadows.getLayer(i);
        fresh.setColour(i, layer.colour);
        fresh.setRadius(i, layer.radius);
        fresh.setOffset(i, layer.offset);
        fresh.setSpread(i, layer.spread);
    }
    return fresh;
}

// blurs and composites give the expected growth of each counter at the next render, one or none;
// bySetter marks changes that the flags must report before that render.
struct Change
{
    const char* what;
    std::function<void(umbra::ShadowSet&, Scene&)> apply;
    bool blurs, composites;
    bool bySetter = false; // a setter announces the work; a new scene only shows at the render
};

// Each move in the table is by whole pixels and is expected to reuse both the blur and the
// composite.
const auto moveBy = [](float dx, float dy)
{
    return [dx, dy](umbra::ShadowSet&, Scene& s)
    { s.path.applyTransform(juce::AffineTransform::translation(dx, dy)); };
};

// The start layer is black, radius 3, so "same radius" and "same colour" expect no work. Colour,
// opacity and offset expect only a composite; shape, winding, stroke, scale, radius, spread and a
// new layer at index 1 expect both.
const Change changes[] = {
    {"nothing", [](umbra::ShadowSet&, Scene&) {}, false, false},
    {"moved by whole pixels", moveBy(7.0f, -3.0f), false, false},
    {"moved far", moveBy(60.0f, 70.0f), false, false},
    {"resized with its component",
     [](umbra::ShadowSet&, Scene& s)
     {
         s.path.clear();
         s.path.addRoundedRectangle(10.33f, 8.66f, 34.0f, 20.0f, 5.0f);
     },
     true, true},
    {"reshaped within the same bounds",
     [](umbra::ShadowSet&, Scene& s)
     {
         s.path.clear();
         s.path.addRoundedRectangle(10.33f, 8.66f, 30.0f, 20.0f, 9.0f);
     },
     true, true},
    {"winding rule", [](umbra::ShadowSet&, Scene& s) { s.path.setUsingNonZeroWinding(false); }, true, true},
    {"stroked", [](umbra::ShadowSet&, Scene& s) { s.stroke = juce::PathStrokeType(2.0f); }, true, true},
    {"scale", [](umbra::ShadowSet&, Scene& s) { s.scale = 2.0f; }, true, true},
    {"radius", [](umbra::ShadowSet& set, Scene&) { set.setRadius(0, 6); }, true, true, true},
    {"same radius", [](umbra::ShadowSet& set, Scene&) { set.setRadius(0, 3); }, false, false, true},
    {"spread", [](umbra::ShadowSet& set, Scene&) { set.setSpread(0, 2); }, true, true, true},
    {"colour", [](umbra::ShadowSet& set, Scene&) { set.setColour(0, juce::Colours::darkblue); }, false, true,
     true},
    {"same colour", [](umbra::ShadowSet& set, Scene&) { set.setColour(0, juce::Colours::black); }, false,
     false, true},
    {"opacity", [](umbra::ShadowSet& set, Scene&) { set.setOpacity(0, 0.3f); }, false, true, true},
    {"offset",
     [](umbra::ShadowSet& set, Scene&) {
         set.setOffset(0, {-4, 3});
     },
     false, true, true},
    {"layer added", [](umbra::ShadowSet& set, Scene&) { set.setColour(1, juce::Colours::red); }, true, true,
     true},
};

template <typename Shadows>
void checkChange(const Change& change)
{
    // The table's "same" entries depend on these values: black, radius 3, offset (2, 2).
    Shadows shadows{{juce::Colours::black, 3, {2, 2}}};
    auto scene = panel();
    // The first paint fills the cache, so the counters read after it are the baseline; both flags
    // must be clear once a render has run.
    paint(shadows, scene);
    EXPECT_FALSE(shadows.willRecalculate());
    EXPECT_FALSE(shadows.willRecomposite());
    const int blurs = shadows.getBlurCount(), composites = shadows.getCompositeCount();

    change.apply(shadows, scene);
    // A scene change is only seen at the render, so the flag is expected only when a setter made a
    // change that needs that work.
    EXPECT_EQ(shadows.willRecalculate(), change.bySetter && change.blurs);
    EXPECT_EQ(shadows.willRecomposite(), change.bySetter && change.composites);
    const auto image = paint(shadows, scene);

    // For "radius" both counters grow by 1; for "offset" the blur count stays and the composite
    // count grows by 1.
    EXPECT_EQ(shadows.getBlurCount() - blurs, change.blurs ? 1 : 0);
    EXPECT_EQ(shadows.getCompositeCount() - composites, change.composites ? 1 : 0);
    // Nothing stale is drawn: the same pixels as a set that saw only this.
    auto fresh = freshCopy<Shadows>(shadows);
    // The fresh set has never cached any older state, so a zero difference means the cached
    // picture equals a render from scratch.
    EXPECT_EQ(largestDifference(image, paint(fresh, scene)), 0);
}

// Each Change runs once with DropShadows and once with InnerShadows.
class CacheAfter : public testing::TestWithParam<Change>
{
};

TEST_P(CacheAfter, DropShadows)
{
    checkChange<umbra::DropShadows>(GetParam());
}

TEST_P(CacheAfter, InnerShadows)
{
    checkChange<umbra::InnerShadows>(GetParam());
}

// Test names keep only the alphanumeric characters of `what`, so "moved by whole pixels" becomes
// "movedbywholepixels". The cast to unsigned char keeps isalnum defined for negative chars.
INSTANTIATE_TEST_SUITE_P(Changes, CacheAfter, testing::ValuesIn(changes),
                         [](const auto& info)
                         {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// Setters on a set that is too short create default layers up to the index; negative indices do nothing.
TEST(Cache, SettersCreateLayers)
{
    umbra::InnerShadows shadows;
    EXPECT_EQ(shadows.getNumLayers(), 0);
    // On an empty set, index 0 is created with a black colour and the given radius.
    shadows.setRadius(0, 4);
    ASSERT_EQ(shadows.getNumLayers(), 1);
    EXPECT_EQ(shadows.getLayer(0), (umbra::ShadowLayer{juce::Colours::black, 4}));

    // Writing index 2 also fills the gap at index 1 with a default layer.
    shadows.setColour(2, juce::Colours::red);
    ASSERT_EQ(shadows.getNumLayers(), 3);
    EXPECT_EQ(shadows.getLayer(1), umbra::ShadowLayer{});
    EXPECT_EQ(shadows.getLayer(2).colour, juce::Colours::red);

    // A negative index creates nothing; the count stays at 3.
    shadows.setOffset(-1, {3, 3});
    EXPECT_EQ(shadows.getNumLayers(), 3);

    // Both values are limited to a magnitude of 254: 1000 gives 254 and -1000 gives -254.
    shadows.setRadius(0, 1000);
    shadows.setSpread(0, -1000);
    EXPECT_EQ(shadows.getLayer(0).radius, 254);
    EXPECT_EQ(shadows.getLayer(0).spread, -254);
}

// Float layers round to whole pixels.
TEST(Cache, FloatLayersRound)
{
    // Each value rounds to the nearest whole pixel: 2.6 gives 3, 1.4 gives 1, -1.6 gives -2, -0.6
    // gives -1.
    const umbra::ShadowLayer layer{juce::Colours::black, 2.6f, {1.4f, -1.6f}, -0.6f};
    EXPECT_EQ(layer, (umbra::ShadowLayer{juce::Colours::black, 3, {1, -2}, -1}));
}

} // namespace
