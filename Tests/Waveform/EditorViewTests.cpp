#include "ViewRig.h"

namespace
{
using namespace viewtest;
using testsupport::colourNear;
using testsupport::pixelAt;

/** Two flat channels: left at +0.5, right at -0.5. */
juce::AudioBuffer<float> splitChannels(int length)
{
    juce::AudioBuffer<float> b(2, length);
    for (int i = 0; i < length; ++i)
    {
        b.setSample(0, i, 0.5f);
        b.setSample(1, i, -0.5f);
    }
    return b;
}

/** x in the overlay of the middle of the bar of sample `s` (a start bar; end bars lie one bar width right).
 */
float barCentre(SampleEditorOverlay& overlay, int s, bool endBar = false)
{
    return overlay.sampleToPosition((float)s) + (endBar ? 1.5f : 0.5f) * overlay.getBoundsWidth();
}

TEST(EditorDrag, ABarFollowsThePointerAndTheDragIsOneUndoPoint)
{
    ViewRig rig;
    auto& overlay = rig.editor.getOverlay();
    rig.setBounds({0, 47999, 1000, 40000, 0, 47999});
    rig.processor->undoManager.beginNewTransaction();
    const auto before = rig.processor->apvts.getParameter("UI Update")->getValue();

    const float from = barCentre(overlay, 1000);
    drag(overlay, {from, 200.0f},
         {{from + 100.0f, 210.0f}, {from + 250.0f, 220.0f}, {from + 300.0f, 200.0f}});

    // The pointer's whole pixel, less a bar width: the sample under it in the painter.
    const float pointer = std::round(from + 300.0f);
    EXPECT_EQ(rig.state().sampleStart.load(), overlay.positionToSample(pointer - overlay.getBoundsWidth()));
    EXPECT_EQ(rig.state().sampleEnd.load(), 40000);
    EXPECT_EQ(rig.uiUpdates.gestures, 1);
    EXPECT_FALSE(overlay.isDragging());

    // The flip reaches the undo history as one transaction of one change.
    rig.processor->apvts.copyState();
    EXPECT_EQ(rig.processor->undoManager.getNumActionsInCurrentTransaction(), 1);
    EXPECT_NE(rig.processor->apvts.getParameter("UI Update")->getValue(), before);
    EXPECT_TRUE(rig.processor->undoManager.undo());
    EXPECT_EQ(rig.processor->apvts.getParameter("UI Update")->getValue(), before);
}

TEST(EditorDrag, DraggingAnEndBarLeftPushesTheStartAndWidensNothing)
{
    ViewRig rig;
    auto& overlay = rig.editor.getOverlay();
    rig.setBounds({0, 47999, 10000, 20000, 0, 47999});
    const float from = barCentre(overlay, 20000, true);
    const float to = barCentre(overlay, 5000, true);
    drag(overlay, {from, 100.0f}, {{to, 100.0f}});
    const auto b = rig.bounds();
    EXPECT_EQ(b.sampleEnd, overlay.positionToSample(std::round(to) - overlay.getBoundsWidth()));
    EXPECT_EQ(b.sampleEnd - b.sampleStart, BOUND_SPACING);
    EXPECT_EQ(b.viewStart, 0);
    EXPECT_EQ(b.viewEnd, 47999);
}

TEST(EditorDrag, APressOffTheBarsFocusesTheChannelUnderIt)
{
    ViewRig rig(splitChannels(2000));
    auto& overlay = rig.editor.getOverlay();
    auto& painter = rig.editor.getPainter();
    rig.setBounds({900, 999, 0, 1999, 0, 1999});
    ASSERT_TRUE(painter.isSampleBySample());
    const auto onChannel = [&](int channel)
    {
        const float y = (float)painter.getY() + (float)painter.getHeight() * (channel == 0 ? 0.25f : 0.75f);
        return juce::Point<float>{800.0f, y};
    };

    // Pressed on the right channel and released on the left: nothing.
    overlay.mouseDown(mouseAt(overlay, onChannel(1), onChannel(1)));
    overlay.mouseUp(mouseAt(overlay, onChannel(0), onChannel(1)));
    EXPECT_EQ(rig.state().primaryChannel.load(), 0);
    EXPECT_EQ(rig.uiUpdates.gestures, 0);

    // Pressed and released on the right channel: it becomes the primary one, with one undo point.
    overlay.mouseDown(mouseAt(overlay, onChannel(1), onChannel(1)));
    overlay.mouseUp(mouseAt(overlay, onChannel(1), onChannel(1)));
    EXPECT_EQ(rig.state().primaryChannel.load(), 1);
    EXPECT_EQ(rig.uiUpdates.gestures, 1);

    // Zoomed out, or with mono on, no channel can be picked.
    rig.setParameter(PluginParameters::MONO_OUTPUT, 1.0f);
    EXPECT_EQ(painter.getChannel(800, (int)(painter.getHeight() * 0.25f)), -1);
}

TEST(EditorHitTest, LoopBarsAreOfferedOnlyWhileTheirPortionIsInUse)
{
    ViewRig rig;
    auto& overlay = rig.editor.getOverlay();
    rig.setBounds({0, 47999, 20000, 30000, 10000, 40000});
    const int y = 200;
    const auto at = [&](int s, bool endBar) { return (int)barCentre(overlay, s, endBar); };

    EXPECT_EQ(overlay.getClosestPartInRange(at(10000, false), y), NONE);
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.setParameter(PluginParameters::LOOPING_HAS_START, 1.0f);
    EXPECT_EQ(overlay.getClosestPartInRange(at(10000, false), y), LOOP_START_BAR);
    EXPECT_EQ(overlay.getClosestPartInRange(at(40000, true), y), NONE);
    rig.setParameter(PluginParameters::LOOPING_HAS_END, 1.0f);
    EXPECT_EQ(overlay.getClosestPartInRange(at(40000, true), y), LOOP_END_BAR);
    EXPECT_EQ(overlay.getClosestPartInRange(at(20000, false), y), SAMPLE_START_BAR);
    EXPECT_EQ(overlay.getClosestPartInRange(at(30000, true), y), SAMPLE_END_BAR);

    // A region short enough to repeat more than 20 times a second: waveform mode, no loop bars.
    rig.setBounds({0, 47999, 20000, 20999, 10000, 40000});
    ASSERT_TRUE(overlay.isWaveformMode());
    EXPECT_EQ(overlay.getClosestPartInRange(at(10000, false), y), NONE);
}

TEST(EditorHitTest, TwoBarsWithinReachGoToTheEarlierUnlessALaterIsStrictlyCloser)
{
    ViewRig rig;
    auto& overlay = rig.editor.getOverlay();
    // The end bar's strip lies 1.5 bar widths right of its sample, the start bar's half a width: start and
    // end 60 samples apart put the two strips about 8 pixels apart.
    rig.setBounds({0, 47999, 24000, 24060, 0, 47999});
    const float start = barCentre(overlay, 24000), end = barCentre(overlay, 24060, true);
    ASSERT_LT(end - start, 10.0f);
    const int middle = (int)std::floor((start + end) / 2.0f);
    EXPECT_EQ(overlay.getClosestPartInRange(middle, 100), SAMPLE_START_BAR);
    EXPECT_EQ(overlay.getClosestPartInRange((int)std::ceil(end), 100), SAMPLE_END_BAR);
}

TEST(EditorHelp, TextsFollowThePartUnderTheMouse)
{
    ViewRig rig(splitChannels(48000));
    auto& overlay = rig.editor.getOverlay();
    rig.setBounds({0, 47999, 20000, 30000, 10000, 40000});
    EXPECT_EQ(overlay.getCustomHelpText(), "Scroll to navigate");
    overlay.mouseDown(
        mouseAt(overlay, {barCentre(overlay, 20000), 100.0f}, {barCentre(overlay, 20000), 100.0f}));
    EXPECT_EQ(overlay.getCustomHelpText(), "Adjust sample start");
    overlay.mouseUp(
        mouseAt(overlay, {barCentre(overlay, 20000), 100.0f}, {barCentre(overlay, 20000), 100.0f}));
    EXPECT_EQ(rig.editor.getPainter().getCustomHelpText(), ""); // zoomed out: no channel to pick
}

TEST(EditorWheel, ZoomsAboutTheSampleUnderThePointer)
{
    ViewRig rig;
    rig.setBounds({10000, 30000, 0, 47999, 0, 47999});
    const float x = 400.0f;
    const int under = rig.editor.positionToSample(x);
    const double placeBefore = (double)(under - 10000) / 20000.0;
    rig.editor.mouseWheelMove(mouseAt(rig.editor, {x, 100.0f}, {x, 100.0f}), wheel(0.5f));
    const auto b = rig.bounds();
    EXPECT_LT(b.viewEnd - b.viewStart, 20000);
    EXPECT_NEAR((double)(under - b.viewStart) / (b.viewEnd - b.viewStart), placeBefore, 0.002);
    EXPECT_EQ(rig.uiUpdates.gestures, 0) << "the editor's timer sends the undo point after a wheel gesture";
}

TEST(EditorSelection, ReportsTheRegionSmallerSampleFirstAndClampsAtTheEdges)
{
    ViewRig rig;
    auto& editor = rig.editor;
    auto& selector = editor.getRangeSelector();
    std::vector<std::pair<int, int>> reported;
    editor.promptBoundsSelection([&](int a, int b) { reported.push_back({a, b}); });
    ASSERT_TRUE(editor.isInBoundsSelection());
    EXPECT_FALSE(editor.getOverlay().isEnabled());

    // Dragged leftwards.
    drag(selector, {1000.0f, 100.0f}, {{800.0f, 100.0f}, {300.0f, 100.0f}});
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, editor.positionToSample(300.0f + (float)selector.getX()));
    EXPECT_EQ(reported[0].second, editor.positionToSample(1000.0f + (float)selector.getX()));
    EXPECT_LT(reported[0].first, reported[0].second);
    EXPECT_FALSE(editor.isInBoundsSelection());
    EXPECT_FALSE(editor.getOverlay().isEnabled()) << "stays disabled until the prompt is cancelled";

    // A release beyond the right edge reports the last sample in view.
    editor.promptBoundsSelection([&](int a, int b) { reported.push_back({a, b}); });
    drag(selector, {1000.0f, 100.0f}, {{5000.0f, 100.0f}});
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].second, 47999);
    editor.cancelBoundsSelection();
    EXPECT_TRUE(editor.getOverlay().isEnabled());
    EXPECT_FALSE(selector.isVisible());
}

TEST(EditorPainting, BarsDimmingAndPlayheadsInThePalettesColours)
{
    ViewRig rig;
    auto& overlay = rig.editor.getOverlay();
    rig.setBounds({0, 47999, 12000, 36000, 0, 47999});
    const auto theme = defaultTheme;
    const float y = 40.0f; // above the waveform's reach, below the view's inner shadow

    auto image = rig.render();
    const float barX = overlay.sampleToPosition(12000.0f) + 0.5f * overlay.getBoundsWidth();
    EXPECT_TRUE(colourNear(pixelAt(image, {barX, y}), theme.secondaryAccent, 4));
    const auto dimmed = theme.background.overlaidWith(theme.secondaryAccent.withAlpha(0.15f));
    EXPECT_TRUE(colourNear(pixelAt(image, {100.0f, y}), dimmed, 4));
    EXPECT_TRUE(colourNear(pixelAt(image, {800.0f, y}), theme.background, 4)) << "the played region";

    // Looping: the bars turn to the loop colour and the played region is tinted.
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    image = rig.render();
    EXPECT_TRUE(colourNear(pixelAt(image, {barX, y}), theme.loopAccent, 4));
    EXPECT_TRUE(colourNear(pixelAt(image, {800.0f, y}),
                           theme.background.overlaidWith(theme.loopAccent.withAlpha(0.07f)), 4));

    // A voice playing draws its playhead where it reads, in the inverse colour.
    rig.setParameter(PluginParameters::ATTACK, 0.0f);
    rig.play({60}, 20);
    double position = -1;
    for (auto* voice : rig.processor->samplerVoices)
        if (voice->getPlayhead().playing)
            position = voice->getPlayhead().position;
    ASSERT_GT(position, 12000.0);
    image = rig.render();
    const float x = overlay.sampleToPosition((float)std::ceil(position)) + overlay.getBoundsWidth();
    const auto expected =
        theme.background.overlaidWith(theme.inverse).overlaidWith(theme.loopAccent.withAlpha(0.07f));
    EXPECT_TRUE(colourNear(pixelAt(image, {x, y}), expected, 6));
}

TEST(EditorPainting, NothingWithoutAViewOrASample)
{
    ViewRig rig;
    rig.setBounds({0, 0, 0, 0, 0, 0});
    auto image = testsupport::renderComponent(rig.editor.getOverlay(), EDITOR_WIDTH, EDITOR_HEIGHT);
    for (float x : {5.0f, 800.0f, 1590.0f})
        EXPECT_EQ(pixelAt(image, {x, 200.0f}).getAlpha(), 0) << x;

    // A one-sample and an empty sample draw nothing and fail nowhere.
    for (int length : {1, 0})
    {
        juce::AudioBuffer<float> tiny(2, length);
        tiny.clear();
        ViewRig small(tiny);
        small.render();
        small.navigator.fitView();
        small.navigator.scrollView(wheel(0.5f), 0, false);
        small.navigator.mouseDoubleClick(mouseAt(small.navigator, {100.0f, 10.0f}, {100.0f, 10.0f}));
        EXPECT_EQ(small.bounds().viewStart, 0) << length;
        EXPECT_LE(small.bounds().viewEnd, std::max(0, length - 1)) << length;
    }
}
} // namespace
