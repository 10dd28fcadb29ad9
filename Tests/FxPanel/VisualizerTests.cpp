// The distortion and chorus visualisers: what they draw for known parameters, the same picture every time,
// and sound pictures for sizes and rates that would divide by zero.

#include "Components/ChorusVisualizer.h"
#include "Components/CurvePath.h"
#include "Components/DistortionVisualizer.h"
#include "PluginProcessor.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <cmath>

using fxpaneltest::ThemedHost;

using fxpaneltest::setParameter;

namespace
{
/** The y of every point of a path, in order. */
std::vector<float> ys(const juce::Path& path)
{
    std::vector<float> result;
    for (const auto& point : fxpaneltest::pathPoints(path))
        result.push_back(point.y);
    return result;
}

bool allFinite(const std::vector<float>& ys)
{
    return std::all_of(ys.begin(), ys.end(), [](float y) { return std::isfinite(y); });
}

constexpr int viewWidth = 498;
constexpr int viewHeight = 103;
} // namespace

TEST(DistortionVisualizerTest, TheSameParametersDrawTheSamePictureEveryTime)
{
    TovrelAudioProcessor processor;
    ThemedHost host;
    DistortionVisualizer view(processor.apvts, 48000);
    host.host(view, {0, 0, viewWidth, viewHeight});

    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, 0.7f);
    setParameter(processor.apvts, PluginParameters::DISTORTION_MIX, 0.6f);
    const auto first = testsupport::renderComponent(view, viewWidth, viewHeight);
    EXPECT_TRUE(testsupport::sameImages(first, testsupport::renderComponent(view, viewWidth, viewHeight)));

    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, -0.4f);
    const auto other = testsupport::renderComponent(view, viewWidth, viewHeight);
    EXPECT_FALSE(testsupport::sameImages(first, other));
    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, 0.7f);
    EXPECT_TRUE(testsupport::sameImages(first, testsupport::renderComponent(view, viewWidth, viewHeight)));
    testsupport::writeSnapshot(first, "fxpanel/distortion");
}

TEST(DistortionVisualizerTest, WithoutWetSignalTheCurveIsTheTestWaveWhateverTheDensity)
{
    TovrelAudioProcessor processor;
    DistortionVisualizer view(processor.apvts, 48000);
    setParameter(processor.apvts, PluginParameters::DISTORTION_MIX, 0.0f);
    // The make-up gain below density 0 scales the dry wave, and the drawing's normalisation removes it.
    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, 0.0f);
    const auto neutral = view.sampleCurve(300.0f, 100.0f);
    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, -0.5f);
    const auto starved = view.sampleCurve(300.0f, 100.0f);
    ASSERT_EQ(neutral.size(), 3000u);
    ASSERT_EQ(starved.size(), neutral.size());
    for (size_t i = 0; i < neutral.size(); ++i)
        ASSERT_NEAR(neutral[i], starved[i], 1.0e-3f) << i;

    // The first point is the test wave's first sample (1); its scale spans 2% to 98% of the height.
    const auto range = std::minmax_element(neutral.begin(), neutral.end());
    EXPECT_NEAR(*range.second - *range.first, 0.96f * 100.0f, 0.5f);
}

TEST(DistortionVisualizerTest, NarrowViewsAndARateOfZeroDrawSoundPictures)
{
    TovrelAudioProcessor processor;
    DistortionVisualizer view(processor.apvts, 0);
    EXPECT_TRUE(view.sampleCurve(0.0f, 100.0f).empty());
    const auto one = view.sampleCurve(1.0f, 100.0f);
    EXPECT_EQ(one.size(), 10u);
    EXPECT_TRUE(allFinite(one));
    EXPECT_TRUE(allFinite(view.sampleCurve(300.0f, 0.0f)));
}

TEST(ChorusVisualizerTest, RateDepthAndCentreDelayShapeTheCurve)
{
    TovrelAudioProcessor processor;
    ChorusVisualizer view(processor.apvts, 48000);
    const float w = 400.0f, h = 450.0f; // one pixel per unit of the height

    // Sign changes about the curve's centre line: two per period.
    const auto crossingsOfCentre = [](const std::vector<float>& y)
    {
        const float centre =
            0.5f * (*std::min_element(y.begin(), y.end()) + *std::max_element(y.begin(), y.end()));
        int count = 0, last = 0;
        for (const float v : y)
        {
            const int sign = v > centre + 1.0e-3f ? 1 : (v < centre - 1.0e-3f ? -1 : 0);
            if (sign != 0 && last != 0 && sign != last)
                ++count;
            if (sign != 0)
                last = sign;
        }
        return count;
    };

    setParameter(processor.apvts, PluginParameters::CHORUS_CENTER_DELAY, 0.0f);
    setParameter(processor.apvts, PluginParameters::CHORUS_DEPTH, 1.0f);
    setParameter(processor.apvts, PluginParameters::CHORUS_RATE, 1.0f);
    auto y = view.sampleCurve(w, h);
    EXPECT_EQ(crossingsOfCentre(y), 2); // 1.5 periods from the centre line
    EXPECT_NEAR(*std::min_element(y.begin(), y.end()), 225.0f - 125.0f, 0.5f);
    EXPECT_NEAR(*std::max_element(y.begin(), y.end()), 225.0f + 125.0f, 0.5f);

    setParameter(processor.apvts, PluginParameters::CHORUS_RATE, 20.0f);
    EXPECT_EQ(crossingsOfCentre(view.sampleCurve(w, h)), 59); // 30 periods

    // Depth 0.01 swings about 9.9 units; a centre delay of 100 ms (99.9 as the chorus takes it) lifts the
    // centre to about 323 units above the bottom.
    setParameter(processor.apvts, PluginParameters::CHORUS_DEPTH, 0.01f);
    setParameter(processor.apvts, PluginParameters::CHORUS_CENTER_DELAY, 100.0f);
    y = view.sampleCurve(w, h);
    const float top = *std::min_element(y.begin(), y.end());
    const float bottom = *std::max_element(y.begin(), y.end());
    EXPECT_NEAR(0.5f * (bottom - top), 9.9f, 0.1f);
    EXPECT_NEAR(h - 0.5f * (top + bottom), 0.98f * 99.9f + 225.0f, 0.1f);

    EXPECT_TRUE(view.sampleCurve(0.0f, h).empty());
    EXPECT_TRUE(allFinite(view.sampleCurve(1.0f, h)));
}

TEST(CurvePath, LeavesOutOnlyPointsThatLieOnTheLineWithinATwentiethOfAPixel)
{
    TovrelAudioProcessor processor;
    ChorusVisualizer chorus(processor.apvts, 48000);
    DistortionVisualizer distortion(processor.apvts, 48000);
    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, 0.8f);
    for (const auto& sampled : {chorus.sampleCurve(498.0f, 103.0f), distortion.sampleCurve(498.0f, 103.0f)})
    {
        const auto path = makeCurvePath(sampled);
        const auto kept = ys(path);
        EXPECT_LT(kept.size(), sampled.size() / 4);

        // Every sampled point lies within the tolerance of the path, measured vertically at its x.
        std::vector<juce::Point<float>> corners;
        for (juce::Path::Iterator it(path); it.next();)
            corners.push_back({it.x1, it.y1});
        EXPECT_EQ(corners.front(), juce::Point<float>(0.0f, sampled.front()));
        EXPECT_EQ(corners.back(), juce::Point<float>((float)(sampled.size() - 1) / 10.0f, sampled.back()));
        size_t segment = 0;
        for (size_t j = 0; j < sampled.size(); ++j)
        {
            const float x = (float)j / 10.0f;
            while (segment + 2 < corners.size() && corners[segment + 1].x < x)
                ++segment;
            const auto a = corners[segment], b = corners[segment + 1];
            const float y = b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : a.y;
            ASSERT_NEAR(y, sampled[j], 0.051f) << j;
        }
    }
}

TEST(VisualizerVeil, ADisabledViewIsVeiledInTheBackgroundColour)
{
    TovrelAudioProcessor processor;
    ThemedHost host(darkTheme);
    ChorusVisualizer view(processor.apvts, 48000);
    host.host(view, {0, 0, viewWidth, viewHeight});
    const auto backdrop = juce::Colours::white;

    const auto enabled = testsupport::renderComponent(view, viewWidth, viewHeight, 1.0f, backdrop);
    view.setEnabled(false);
    const auto veiled = testsupport::renderComponent(view, viewWidth, viewHeight, 1.0f, backdrop);
    // A corner far from the curve: the backdrop, then the backdrop under the background at half alpha.
    EXPECT_TRUE(testsupport::colourNear(enabled.getPixelAt(2, 2), backdrop));
    EXPECT_TRUE(testsupport::colourNear(veiled.getPixelAt(2, 2),
                                        backdrop.overlaidWith(darkTheme.background.withAlpha(0.5f))));
    testsupport::writeSnapshot(enabled, "fxpanel/chorus");
}
