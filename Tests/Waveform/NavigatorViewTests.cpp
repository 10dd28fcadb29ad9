/*
 * Drives the navigator through ViewRig: box and edge drags, hit targets, the wheel, double click,
 * fit, "Pin View", loop switches and recording mode. Each test sets bounds on the rig and then
 * reads them back after the gesture. rig.uiUpdates.gestures counts the undo points sent; drags add
 * one each, while the wheel tests expect none.
 */
#include "ViewRig.h"

namespace
{
using namespace viewtest;

/** x of sample s in the navigator. */
float xOf(ViewRig& rig, float s)
{
    const float w = (float)rig.navigator.getWidth();
    // Maps a sample linearly across the painter's width and adds 0.2% of the navigator's width as
    // the painter's left offset.
    return (float)rig.navigator.getPainter().getWidth() * s / (float)(rig.numSamples() - 1) + 0.002f * w;
}

TEST(NavigatorDrag, TheBoxPansWithoutChangingWidthAndStopsAtTheEnds)
{
    ViewRig rig;
    auto& nav = rig.navigator;
    rig.setBounds({10000, 20000, 0, 47999, 0, 47999});
    const float middle = (xOf(rig, 10000) + xOf(rig, 20000)) / 2.0f;
    ASSERT_EQ(nav.getDraggingTarget((int)middle, 40), SampleNavigator::VIEW_BOX);

    drag(nav, {middle, 40.0f}, {{middle + 50.0f, 40.0f}, {middle + 100.0f, 42.0f}});
    auto b = rig.bounds();
    EXPECT_EQ(b.viewEnd - b.viewStart, 10000);
    // 100 pixels over a painter taken as 1600 wide for 48,000 samples pans 3000 samples, allowed
    // to be off by 2.
    EXPECT_NEAR(b.viewStart, 10000 + 100.0 * 48000 / 1600, 2.0);
    EXPECT_EQ(rig.uiUpdates.gestures, 1);

    const float now = (xOf(rig, (float)b.viewStart) + xOf(rig, (float)b.viewEnd)) / 2.0f;
    // A drag far past the end clamps the box at the last sample without narrowing it.
    drag(nav, {now, 40.0f}, {{now + 3000.0f, 40.0f}});
    b = rig.bounds();
    EXPECT_EQ(b.viewEnd, 47999);
    EXPECT_EQ(b.viewEnd - b.viewStart, 10000);
    EXPECT_EQ(rig.uiUpdates.gestures, 2);
}

TEST(NavigatorDrag, EdgesZoomAboutTheMiddleAndStopAtSixtyOneSamples)
{
    ViewRig rig;
    auto& nav = rig.navigator;
    rig.setBounds({10000, 20000, 0, 47999, 0, 47999});
    const float left = xOf(rig, 10000);
    ASSERT_EQ(nav.getDraggingTarget((int)left, 40), SampleNavigator::VIEW_START_EDGE);

    // Pulling the start edge out widens both ends about equally.
    drag(nav, {left, 40.0f}, {{left - 40.0f, 40.0f}});
    auto b = rig.bounds();
    EXPECT_LT(b.viewStart, 10000);
    EXPECT_NEAR(10000 - b.viewStart, b.viewEnd - 20000, 2);

    const float start = xOf(rig, (float)b.viewStart);
    // Dragging it far inwards stops at the narrowest width of 60.
    drag(nav, {start, 40.0f}, {{start + 400.0f, 40.0f}, {start + 2000.0f, 40.0f}});
    b = rig.bounds();
    EXPECT_EQ(b.viewEnd - b.viewStart, 60);
}

TEST(NavigatorDrag, ANarrowBoxKeepsItsEdgesApartForThePointer)
{
    ViewRig rig;
    auto& nav = rig.navigator;
    // A box about 10 pixels wide: its edge strips lie 10 pixels outside each end.
    const int span = (int)(10.0f * 48000.0f / (float)nav.getPainter().getWidth());
    rig.setBounds({24000, 24000 + span, 0, 47999, 0, 47999});
    const float v = xOf(rig, 24000);
    EXPECT_EQ(nav.getDraggingTarget((int)std::round(v), 40), SampleNavigator::VIEW_START_EDGE);
    EXPECT_EQ(nav.getDraggingTarget((int)std::round(v) + 5, 40), SampleNavigator::VIEW_BOX);
}

TEST(NavigatorWheel, ZoomsSymmetricallyOverTheNavigator)
{
    ViewRig rig;
    auto& nav = rig.navigator;
    rig.setBounds({10000, 30000, 0, 47999, 0, 47999});
    // The pointer at 12000 is off-centre, yet the navigator zooms symmetrically and sends no undo
    // point.
    nav.mouseWheelMove(mouseAt(nav, {xOf(rig, 12000), 40.0f}, {xOf(rig, 12000), 40.0f}), wheel(-0.3f));
    const auto b = rig.bounds();
    EXPECT_EQ(10000 - b.viewStart, b.viewEnd - 30000);
    EXPECT_GT(b.viewEnd - b.viewStart, 20000);
    EXPECT_EQ(rig.uiUpdates.gestures, 0);
}

TEST(NavigatorWheel, ASmoothWheelStepsThreeQuartersAsFar)
{
    ViewRig rig;
    rig.setBounds({10000, 30000, 0, 47999, 0, 47999});
    rig.navigator.scrollView(wheel(0.2f), 20000, false);
    const int plain = 20000 - (rig.bounds().viewEnd - rig.bounds().viewStart);
    rig.setBounds({10000, 30000, 0, 47999, 0, 47999});
    // The third argument marks a smooth wheel; on macOS it steps the same as a plain one.
    rig.navigator.scrollView(wheel(0.2f, 0.0f, true), 20000, false);
    const int smooth = 20000 - (rig.bounds().viewEnd - rig.bounds().viewStart);
#if JUCE_MAC
    EXPECT_EQ(smooth, plain);
#else
    EXPECT_NEAR(smooth, 0.75 * plain, 2.0);
#endif
}

TEST(NavigatorDoubleClick, ShowsTheWholeSampleAndRecordsThePinnedPlacesAgain)
{
    ViewRig rig;
    auto& nav = rig.navigator;
    rig.setBounds({10000, 20000, 12000, 18000, 11000, 19000});
    rig.state().pinView.store(true);
    const auto boundsBefore = rig.bounds();

    // The trailing 2 is the click count.
    nav.mouseDoubleClick(mouseAt(nav, {100.0f, 40.0f}, {100.0f, 40.0f}, {}, 2));
    auto b = rig.bounds();
    EXPECT_EQ(b.viewStart, 0);
    EXPECT_EQ(b.viewEnd, 47999);
    EXPECT_EQ(b.sampleStart, boundsBefore.sampleStart);
    EXPECT_EQ(b.loopEnd, boundsBefore.loopEnd);

    // The pinned places now describe the bounds in the whole sample: a zoom keeps them where they were
    // relative to the view instead of snapping them to their places in the old view.
    const auto recorded = ViewNavigation::recordPinned(b);
    // The places are recorded again from the whole-sample view, so the following zoom keeps sample
    // start near 12000 / 47999 of the view.
    EXPECT_EQ(nav.getPinnedPositions().sampleStart, recorded.sampleStart);
    nav.scrollView(wheel(-0.2f), 0, false);
    nav.scrollView(wheel(0.4f), 24000, false);
    b = rig.bounds();
    const double f = (double)(b.sampleStart - b.viewStart) / (b.viewEnd - b.viewStart);
    EXPECT_NEAR(f, 12000.0 / 47999.0, 0.01);
}

TEST(NavigatorFit, ShowsThePlayedRegion)
{
    ViewRig rig(testsupport::makeSignal(1, 1000, 48000.0), 48000);
    rig.setBounds({0, 999, 100, 120, 0, 999});
    rig.navigator.fitView();
    EXPECT_EQ(rig.bounds().viewStart, 100);
    EXPECT_EQ(rig.bounds().viewEnd, 159);
    rig.setBounds({0, 999, 980, 990, 0, 999});
    rig.navigator.fitView();
    EXPECT_EQ(rig.bounds().viewStart, 940);
    EXPECT_EQ(rig.bounds().viewEnd, 999);
}

TEST(NavigatorPin, TurningItOnBringsTheBoundsIntoTheViewAndMovesThemWithIt)
{
    ViewRig rig;
    rig.setBounds({20000, 30000, 10000, 40000, 0, 47999});
    // Setting pinView draws the sample bounds 10000..40000 onto the view 20000..30000.
    rig.state().pinView.store(true);
    auto b = rig.bounds();
    EXPECT_EQ(b.viewStart, 20000);
    EXPECT_EQ(b.viewEnd, 30000);
    EXPECT_EQ(b.sampleStart, 20000);
    EXPECT_EQ(b.sampleEnd, 30000);

    // Panning carries them along.
    const float middle = (xOf(rig, 20000) + xOf(rig, 30000)) / 2.0f;
    drag(rig.navigator, {middle, 40.0f}, {{middle - 100.0f, 40.0f}});
    b = rig.bounds();
    EXPECT_EQ(b.sampleStart, b.viewStart);
    EXPECT_EQ(b.sampleEnd, b.viewEnd);
    EXPECT_LT(b.viewStart, 20000);
}

TEST(NavigatorPin, ZoomingFarInKeepsTheBoundsApart)
{
    // At 100 Hz the bounds never get short enough for waveform mode, so the loop portions stay in use.
    ViewRig rig(testsupport::makeSignal(2, 48000, 48000.0), 100);
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.setParameter(PluginParameters::LOOPING_HAS_START, 1.0f);
    rig.setParameter(PluginParameters::LOOPING_HAS_END, 1.0f);
    // 2500 samples of 48,000 between the sample bounds, 1000 on either side for the loop portions: pinned
    // to the whole sample and zoomed in to the narrowest view, they would lie a few samples apart.
    rig.setBounds({0, 47999, 24000, 26500, 23000, 27500});
    rig.state().pinView.store(true);
    // Sixty large wheel steps reach the narrowest view of 60 samples around 25000.
    for (int i = 0; i < 60; ++i)
        rig.navigator.scrollView(wheel(4.0f), 25000, false);
    const auto b = rig.bounds();
    ASSERT_FALSE(rig.navigator.isWaveformMode());
    EXPECT_EQ(b.viewEnd - b.viewStart, 60);
    EXPECT_GE(b.sampleStart - b.loopStart, BOUND_SPACING);
    EXPECT_GE(b.sampleEnd - b.sampleStart, BOUND_SPACING);
    EXPECT_GE(b.loopEnd - b.sampleEnd, BOUND_SPACING);
}

TEST(NavigatorLoopSwitches, AnUntouchedLoopStartComesToTheView)
{
    ViewRig rig;
    rig.setBounds({20000, 40000, 25000, 35000, 0, 47999});
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.setParameter(PluginParameters::LOOPING_HAS_START, 1.0f);
    // Both loop bounds sit at the sample's ends, so each is treated as untouched and is brought to
    // the view's edge, 20000 and 40000.
    EXPECT_EQ(rig.state().loopStart.load(), 20000);
    rig.setParameter(PluginParameters::LOOPING_HAS_END, 1.0f);
    EXPECT_EQ(rig.state().loopEnd.load(), 40000);
}

TEST(NavigatorModes, RecordingIgnoresTheMouse)
{
    ViewRig rig;
    rig.setBounds({10000, 20000, 0, 47999, 0, 47999});
    // While recording, neither the drag nor the double click moves the view or sends an undo
    // point.
    rig.navigator.setRecordingMode(true);
    const float middle = (xOf(rig, 10000) + xOf(rig, 20000)) / 2.0f;
    drag(rig.navigator, {middle, 40.0f}, {{middle + 100.0f, 40.0f}});
    rig.navigator.mouseDoubleClick(mouseAt(rig.navigator, {100.0f, 40.0f}, {100.0f, 40.0f}, {}, 2));
    EXPECT_EQ(rig.bounds().viewStart, 10000);
    EXPECT_EQ(rig.uiUpdates.gestures, 0);
}
} // namespace
