// The editor's layout as a function of the window size: the content rectangle's proportions, the design
// figures at a content width of 1999 pixels, proportional scaling and that the same size always gives the
// same layout.

#include "EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
struct ContentCase
{
    int width, height;
    bool showFx;
    juce::Rectangle<int> expected;
};

// The hidden panel's height counts as part of the content's height.
const ContentCase contentCases[] = {
    // Too wide: bands left and right. The content settles where its own width gives the hidden panel's
    // height (1600 x 300 hidden: 974 wide, 2 x (300 + 974 x 384 / 1999) = 974.3).
    {1600, 300, false, {313, 0, 974, 300}},
    {1600, 300, true, {500, 0, 600, 300}},
    // Too tall: bands above and below.
    {800, 1200, true, {0, 100, 800, 1000}},
    {800, 1200, false, {0, 177, 800, 846}}, // 800 / 0.8 - 800 x 384 / 1999 = 846.3
    // Within the ratio: the whole window.
    {1600, 800, false, {0, 0, 1600, 800}},
    {1600, 800, true, {0, 0, 1600, 800}},
    {250, 200, true, {0, 0, 250, 200}},
    {2000, 1000, true, {0, 0, 2000, 1000}},
    {0, 0, false, {0, 0, 0, 0}},
};

class ContentBounds : public ::testing::TestWithParam<ContentCase>
{
};

TEST_P(ContentBounds, KeepsTheInstrumentsProportions)
{
    const auto& c = GetParam();
    EXPECT_EQ(EditorLayout::contentBounds(c.width, c.height, c.showFx), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, ContentBounds, ::testing::ValuesIn(contentCases));

TEST(ContentBounds, RatioStaysBetweenPointEightAndTwoForEveryWindow)
{
    for (int w = 250; w <= 3000; w += 37)
        for (int h = 200; h <= 2000; h += 41)
            for (bool showFx : {false, true})
            {
                const auto b = EditorLayout::contentBounds(w, h, showFx);
                ASSERT_TRUE(juce::Rectangle<int>(0, 0, w, h).contains(b)) << w << "x" << h;
                // Centred: the bands on both sides differ by at most a pixel.
                EXPECT_LE(std::abs(b.getX() - (w - b.getRight())), 1);
                EXPECT_LE(std::abs(b.getY() - (h - b.getBottom())), 1);
                const double hidden = showFx ? 0.0 : b.getWidth() * 384.0 / 1999.0;
                const double ratio = b.getWidth() / (b.getHeight() + hidden);
                // A pixel of rounding either way.
                EXPECT_GE(ratio, 0.8 * (1.0 - 2.0 / b.getWidth())) << w << "x" << h << " " << showFx;
                EXPECT_LE(ratio, 2.0 * (1.0 + 2.0 / b.getWidth())) << w << "x" << h << " " << showFx;
            }
}

TEST(Layout, DesignFiguresAtAContentWidthOf1999)
{
    const auto L = EditorLayout::compute(1999, 1200, true, true);
    ASSERT_EQ(L.content, juce::Rectangle<int>(0, 0, 1999, 1200));
    EXPECT_EQ(L.R(16.5), 17);
    EXPECT_EQ(L.R(2.85), 3);
    EXPECT_EQ(L.R(0.01), 0);
    EXPECT_EQ(L.header.getHeight(), 159);
    EXPECT_EQ(L.footer.getHeight(), 64);
    EXPECT_EQ(L.fxChain, juce::Rectangle<int>(0, 1200 - 64 - 384, 1999, 384));
    EXPECT_EQ(L.navigator, juce::Rectangle<int>(0, 1200 - 64 - 384 - 93, 1999, 93));
    EXPECT_EQ(L.sampleEditor, juce::Rectangle<int>(0, 159, 1999, 1200 - 159 - 64 - 384 - 93));
    EXPECT_EQ(L.tuningLabel, juce::Rectangle<int>(16, 11, 320, 36));
    EXPECT_EQ(L.fileSelector, juce::Rectangle<int>(46 + 12, 159 + 25 + 2, 1095, 41));
    // The three loop toggles are one segmented control, 6 apart.
    EXPECT_EQ(L.loopButton.getX() - L.loopStartButton.getRight(), 6);
    EXPECT_EQ(L.loopEndButton.getX() - L.loopButton.getRight(), 6);
    // The rotaries' cores keep the toggles' insets: every rotary cell is 87 + 2 x 0.09 x 87 wide.
    EXPECT_EQ(L.semitoneRotary.getWidth(), 103);
    EXPECT_EQ(L.attackRotary.getWidth(), 103);
    EXPECT_EQ(L.speedRotary.getWidth(), 103);
    // The corner box's buttons sit at the window's right edge over the waveform editor's bottom.
    EXPECT_EQ(L.pinButton.getRight(), 1999 - 124 + 20 + 34 + 12 + 44);
    EXPECT_EQ(L.pinButton.getBottom(), L.sampleEditor.getBottom() - 3);
    EXPECT_FLOAT_EQ(L.sectionFontHeight, 34.3f);
}

TEST(Layout, TheInputSettingsKeepTheirProportionsCentredOnTheContent)
{
    for (auto [w, h] : {std::pair{1999, 1200}, {1600, 300}, {2400, 500}, {600, 1000}})
    {
        const auto L = EditorLayout::compute(w, h, false, true);
        const auto u = L.content.getWidth() / 1999.0;
        const auto panel = L.inputDeviceSelector;
        EXPECT_NEAR(panel.getWidth(), 1200 * u, 1.0) << w << "x" << h;
        EXPECT_NEAR(panel.getHeight(), 700 * u, 1.0) << w << "x" << h;
        EXPECT_NEAR(panel.getCentreX(), L.content.getCentreX(), 1.0) << w << "x" << h;
        EXPECT_NEAR(panel.getCentreY(), L.content.getCentreY(), 1.0) << w << "x" << h;
    }
}

/** Every rectangle of a layout, with its name. */
std::vector<std::pair<const char*, juce::Rectangle<int>>> parts(const EditorLayout& L)
{
    return {{"tuningLabel", L.tuningLabel},
            {"attackLabel", L.attackLabel},
            {"releaseLabel", L.releaseLabel},
            {"playbackLabel", L.playbackLabel},
            {"loopLabel", L.loopLabel},
            {"masterLabel", L.masterLabel},
            {"semitoneRotary", L.semitoneRotary},
            {"centRotary", L.centRotary},
            {"detectLabel", L.detectLabel},
            {"detectButton", L.detectButton},
            {"attackRotary", L.attackRotary},
            {"attackCurveRotary", L.attackCurveRotary},
            {"releaseRotary", L.releaseRotary},
            {"releaseCurveRotary", L.releaseCurveRotary},
            {"lofiButton", L.lofiButton},
            {"playbackModeButton", L.playbackModeButton},
            {"speedRotary", L.speedRotary},
            {"loopStartButton", L.loopStartButton},
            {"loopButton", L.loopButton},
            {"loopEndButton", L.loopEndButton},
            {"monoButton", L.monoButton},
            {"gainSlider", L.gainSlider},
            {"helpLabel", L.helpLabel},
            {"logoButton", L.logoButton},
            {"helpButton", L.helpButton},
            {"darkModeButton", L.darkModeButton},
            {"preFxButton", L.preFxButton},
            {"showFxButton", L.showFxButton},
            {"fxChain", L.fxChain},
            {"navigator", L.navigator},
            {"sampleEditor", L.sampleEditor},
            {"fileSelector", L.fileSelector},
            {"linkSampleButton", L.linkSampleButton},
            {"waveformModeLabel", L.waveformModeLabel},
            {"playButton", L.playButton},
            {"recordButton", L.recordButton},
            {"deviceSettingsButton", L.deviceSettingsButton},
            {"fitButton", L.fitButton},
            {"pinButton", L.pinButton},
            {"inputDeviceSelector", L.inputDeviceSelector}};
}

TEST(Layout, EveryPartScalesWithTheContentWidth)
{
    const auto small = EditorLayout::compute(1000, 600, true, true);
    const auto large = EditorLayout::compute(3000, 1800, true, true);
    ASSERT_EQ(small.content.getWidth() * 3, large.content.getWidth());
    const auto a = parts(small), b = parts(large);
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& [name, r] = a[i];
        const auto& s = b[i].second;
        // Each figure is rounded on its own at both sizes: three pixels of slack.
        EXPECT_NEAR(r.getX() * 3, s.getX(), 4) << name;
        EXPECT_NEAR(r.getY() * 3, s.getY(), 4) << name;
        EXPECT_NEAR(r.getWidth() * 3, s.getWidth(), 4) << name;
        EXPECT_NEAR(r.getHeight() * 3, s.getHeight(), 4) << name;
    }
}

TEST(Layout, PartsStayInsideTheContentAndTheHeaderControlsDoNotOverlap)
{
    for (auto [w, h] : {std::pair{800, 400}, {1600, 800}, {1920, 1080}, {600, 1000}, {2400, 500}})
        for (bool showFx : {false, true})
        {
            const auto L = EditorLayout::compute(w, h, showFx, true);
            for (const auto& [name, r] : parts(L))
            {
                if (!r.isEmpty() && r != L.inputDeviceSelector) // it floats at its own proportions
                {
                    EXPECT_TRUE(L.content.expanded(1).contains(r)) << name << " at " << w << "x" << h;
                }
            }

            const juce::Rectangle<int> header[] = {
                L.semitoneRotary,     L.centRotary,    L.detectButton,       L.attackRotary,
                L.attackCurveRotary,  L.releaseRotary, L.releaseCurveRotary, L.lofiButton,
                L.playbackModeButton, L.speedRotary,   L.loopStartButton,    L.loopButton,
                L.loopEndButton,      L.monoButton,    L.gainSlider};
            for (size_t i = 1; i < std::size(header); ++i)
                EXPECT_LE(header[i - 1].getRight(), header[i].getX()) << i << " at " << w << "x" << h;
            EXPECT_TRUE(L.header.contains(L.gainSlider))
                << L.header.toString() << " " << L.gainSlider.toString();
        }
}

TEST(Layout, TheSameWindowAlwaysGivesTheSameLayout)
{
    // The content no longer depends on an earlier layout: a letterboxed window does not creep.
    const auto first = EditorLayout::compute(1600, 300, false, true);
    const auto second = EditorLayout::compute(1600, 300, false, true);
    const auto a = parts(first), b = parts(second);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].second, b[i].second) << a[i].first;
}

TEST(Layout, WithoutASampleNorEffectsTheWaveformEditorTakesTheNavigatorsBand)
{
    const auto empty = EditorLayout::compute(1600, 800, false, false);
    const auto loaded = EditorLayout::compute(1600, 800, false, true);
    EXPECT_FALSE(empty.navigatorPlaced);
    EXPECT_EQ(empty.sampleEditor.getBottom(), loaded.navigator.getBottom());
    EXPECT_EQ(loaded.sampleEditor.getBottom(), loaded.navigator.getY());
    EXPECT_TRUE(empty.fxChain.isEmpty());
}

TEST(Layout, ATinyWindowShrinksPartsToNothingInsteadOfOverflowing)
{
    const auto L = EditorLayout::compute(250, 200, false, true);
    for (const auto& [name, r] : parts(L))
    {
        EXPECT_GE(r.getWidth(), 0) << name;
        EXPECT_GE(r.getHeight(), 0) << name;
    }
}
} // namespace
