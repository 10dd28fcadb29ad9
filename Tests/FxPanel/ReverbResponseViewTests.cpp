// The reverb response view: it shows the newest rendered response, its envelope scaled by the lows and highs,
// the dry bar sized by the mix, and it stops its renderer cleanly when it goes.

#include "Components/ReverbResponse.h"
#include "PluginProcessor.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using fxpaneltest::setParameter;
using fxpaneltest::ThemedHost;

namespace
{
/** Runs the view's timer until a rendered response is on display. */
bool waitForResponse(ReverbResponse& view)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUpAt)
    {
        view.timerCallback();
        if (!view.getDisplayBuffer().hasBeenCleared())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
} // namespace

TEST(ReverbResponseView, ShowsTheRenderedEnvelopeMirroredAboutTheCentre)
{
    TovrelAudioProcessor processor;
    ReverbResponse view(processor.apvts);
    // Until the first response arrives the envelope lies on the centre line.
    for (const auto& p : fxpaneltest::pathPoints(view.createEnvelope(300.0f, 100.0f)))
        EXPECT_FLOAT_EQ(p.y, 50.0f);

    ASSERT_TRUE(waitForResponse(view));
    EXPECT_EQ(view.getDisplayBuffer().getNumSamples(), 48000);

    // 300 pixels: 150 points of 320 samples each, out and back.
    const auto envelope = fxpaneltest::pathPoints(view.createEnvelope(300.0f, 100.0f));
    ASSERT_EQ(envelope.size(), 300u);
    EXPECT_FLOAT_EQ(envelope[149].x, 298.0f);
    for (size_t k = 0; k < 150; ++k)
        EXPECT_NEAR(envelope[k].y, 100.0f - envelope[299 - k].y, 1.0e-3f) << k;
    EXPECT_LT(envelope[0].y, 49.0f); // the chirp and the start of the tail rise above the centre line
}

TEST(ReverbResponseView, LowsAndHighsScaleTheEnvelopeFromAFifthToWhole)
{
    TovrelAudioProcessor processor;
    ReverbResponse view(processor.apvts);
    ASSERT_TRUE(waitForResponse(view));

    const auto heightAbove = [&]
    {
        const auto envelope = fxpaneltest::pathPoints(view.createEnvelope(300.0f, 100.0f));
        return 50.0f - envelope[1].y;
    };
    setParameter(processor.apvts, PluginParameters::REVERB_LOWS, 1.0f);
    setParameter(processor.apvts, PluginParameters::REVERB_HIGHS, 1.0f);
    const float whole = heightAbove();
    setParameter(processor.apvts, PluginParameters::REVERB_LOWS, 0.0f);
    setParameter(processor.apvts, PluginParameters::REVERB_HIGHS, 0.0f);
    EXPECT_GT(whole, 1.0f);
    EXPECT_NEAR(heightAbove(), 0.2f * whole, 1.0e-3f);
}

TEST(ReverbResponseView, TheDryBarIsTheDryShareOfTheMix)
{
    TovrelAudioProcessor processor;
    ReverbResponse view(processor.apvts);
    setParameter(processor.apvts, PluginParameters::REVERB_MIX, 1.0f);
    EXPECT_FLOAT_EQ(view.getDryBar(300.0f, 100.0f).getHeight(), 0.0f);
    setParameter(processor.apvts, PluginParameters::REVERB_MIX, 0.0f);
    EXPECT_EQ(view.getDryBar(300.0f, 100.0f), juce::Rectangle<float>(0.0f, 0.0f, 3.0f, 100.0f));
    setParameter(processor.apvts, PluginParameters::REVERB_MIX, 0.5f);
    EXPECT_EQ(view.getDryBar(300.0f, 100.0f), juce::Rectangle<float>(0.0f, 25.0f, 3.0f, 50.0f));
}

TEST(ReverbResponseView, ViewsNarrowerThanTwoPixelsDrawOnlyTheDryBar)
{
    TovrelAudioProcessor processor;
    ReverbResponse view(processor.apvts);
    ASSERT_TRUE(waitForResponse(view));
    EXPECT_TRUE(view.createEnvelope(1.0f, 100.0f).isEmpty());
    EXPECT_TRUE(view.createEnvelope(0.0f, 100.0f).isEmpty());
    // Wider than the response is long: points without samples lie on the centre line.
    EXPECT_TRUE(view.createEnvelope(200000.0f, 100.0f).getBounds().isFinite());
}

TEST(ReverbResponseView, ClosingWhileTheRendererWorksStopsItCleanly)
{
    TovrelAudioProcessor processor;
    for (int round = 0; round < 10; ++round)
    {
        auto view = std::make_unique<ReverbResponse>(processor.apvts);
        setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 20.0f + (float)round);
        std::this_thread::sleep_for(std::chrono::microseconds(400 * round));
        view.reset();
    }
}

TEST(ReverbResponseView, Snapshot)
{
    TovrelAudioProcessor processor;
    setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 70.0f);
    ThemedHost host;
    ReverbResponse view(processor.apvts);
    host.host(view, {0, 0, 498, 103});
    ASSERT_TRUE(waitForResponse(view));
    const auto image = testsupport::renderComponent(view, 498, 103, 1.0f, defaultTheme.background);
    testsupport::writeSnapshot(image, "fxpanel/reverb");
    // Foreground at the dry bar's middle, background at the top right corner.
    EXPECT_TRUE(testsupport::colourNear(image.getPixelAt(2, 51), defaultTheme.foreground));
    EXPECT_TRUE(testsupport::colourNear(image.getPixelAt(496, 1), defaultTheme.background));
}
