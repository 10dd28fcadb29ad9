// The equaliser response view: the curve against the equaliser's own magnitude, the cutoff bars' reach and
// limits, the double-click reset as one undo step, the help texts.

#include "Components/FilterResponse.h"
#include "PluginProcessor.h"
#include "TestSupport.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <cmath>

using fxpaneltest::mouseEvent;
using fxpaneltest::ThemedHost;

using fxpaneltest::parameterValue;
using fxpaneltest::setParameter;

namespace
{
// Together with the height below, this is the design size that the distortion curve test also
// checks, so the bars' pixel positions here match the panel as drawn.
constexpr int width = 498;
constexpr int height = 103;

// The processor is declared before the view because the view's constructor takes the processor's
// parameter state, and members are built in declaration order. They are destroyed in reverse
// order, so the view goes first.
struct ViewRig
{
    // A rate of 0 gives a view that the host has not yet prepared, as one test below relies on.
    explicit ViewRig(int sampleRate = 48000) : view(processor.apvts, sampleRate)
    {
        // Hosting gives the view its local bounds of 498 by 103. Until then, freqToPos and barX
        // would map into empty bounds.
        host.host(view, {0, 0, width, height});
    }

    // The result is a fractional x. The tests floor, ceil or round it where they need a whole
    // pixel.
    float barX(float freq) const { return view.freqToPos(view.getLocalBounds().toFloat(), freq); }

    /** A drag of a bar from its place to panel x positions, as JUCE delivers it. */
    void drag(float fromX, std::initializer_list<float> toXs)
    {
        // The height 50 lies inside the 103-pixel panel. Every drag event carries this press
        // point, so the view can measure from where the drag began.
        const juce::Point<float> down{fromX, 50.0f};
        view.mouseDown(mouseEvent(view, down));
        for (const float x : toXs)
            view.mouseDrag(mouseEvent(view, {x, 50.0f}, down));
        // The release lands at the last target, so the caller must pass at least one x.
        view.mouseUp(mouseEvent(view, {*(toXs.end() - 1), 50.0f}, down));
    }

    TovrelAudioProcessor processor;
    ThemedHost host;
    FilterResponse view;
};
} // namespace

TEST(FilterResponseAxis, TwentyHertzAtTheLeftAndSeventeenAndAHalfKilohertzAtTheLastPixel)
{
    ViewRig rig;
    const auto bounds = rig.view.getLocalBounds().toFloat();
    // The axis is logarithmic in effect: these three checks pin both ends and show that posToFreq
    // inverts freqToPos.
    EXPECT_NEAR(rig.view.freqToPos(bounds, 20.0f), 0.0f, 1.0e-4f);
    EXPECT_NEAR(rig.view.freqToPos(bounds, 17500.0f), (float)(width - 1), 1.0e-2f);
    EXPECT_NEAR(rig.view.posToFreq(bounds, rig.view.freqToPos(bounds, 1234.0f)), 1234.0f, 0.1f);
}

TEST(FilterResponseCurve, FlatAtZeroDecibelsWithTheBarOpeningsAtTheirLevel)
{
    ViewRig rig;
    const auto drawing = rig.view.createDrawing((float)width, (float)height);
    const auto curve = fxpaneltest::pathPoints(drawing.curve);
    // The curve has one point per pixel, 498 in all.
    ASSERT_EQ(curve.size(), (size_t)width);
    for (const auto& p : curve)
        ASSERT_NEAR(p.y, 0.40625f * height, 0.01f) << p.x;

    // The openings are centred at 0.392 H + 0.012 on the bars' own level mapping.
    const float centre = 0.392f * height + 0.012f;
    // With 498 pixels, the gap is 498 * 0.004 * 6 = 11.952. Each opening runs from about 28.44 to
    // 52.34 around a centre of 40.388.
    const float gap = width * 0.004f * 6.0f;
    for (const auto& bar : drawing.barRects)
    {
        EXPECT_NEAR(bar[0].getBottom(), centre - gap, 0.01f);
        EXPECT_NEAR(bar[1].getY(), centre + gap, 0.01f);
        EXPECT_NEAR(bar[1].getBottom(), (float)height, 0.01f);
    }
    // The bars sit at the default cutoffs of 200 Hz and 2000 Hz, snapped down to whole pixels.
    EXPECT_NEAR(drawing.barRects[0][0].getCentreX(), std::floor(rig.barX(200.0f)), 0.01f);
    EXPECT_NEAR(drawing.barRects[1][0].getCentreX(), std::floor(rig.barX(2000.0f)), 0.01f);
}

TEST(FilterResponseCurve, TheCurveIsTheEqualisersOwnMagnitude)
{
    ViewRig rig;
    setParameter(rig.processor.apvts, PluginParameters::EQ_LOW_GAIN, -18.0f);
    setParameter(rig.processor.apvts, PluginParameters::EQ_MID_GAIN, 12.0f);
    setParameter(rig.processor.apvts, PluginParameters::EQ_HIGH_GAIN, 4.0f);
    setParameter(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ, 150.0f);
    setParameter(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ, 5000.0f);

    BandEQ reference;
    reference.initialize(1, 48000);
    // The reference gets the same five settings as the parameters above, at the rate the view was
    // built with.
    reference.updateParams(150.0f, 5000.0f, -18.0f, 12.0f, 4.0f);

    const auto curve = fxpaneltest::pathPoints(rig.view.createDrawing((float)width, (float)height).curve);
    const auto bounds = rig.view.getLocalBounds().toFloat();
    for (const int x : {0, 60, 150, 250, 320, 400, width - 1})
    {
        const double f = rig.view.posToFreq(bounds, (float)x);
        const double level = 20.0 * std::log10(reference.getMagnitudeForFrequencyArray({f})[0]);
        // The height spans -19 dB at the bottom to +13 dB at the top. For example, -18 dB gives y
        // = 103 - 103 / 32, about 99.78.
        const float expectedY = height - height * ((float)level + 19.0f) / 32.0f;
        EXPECT_NEAR(curve[(size_t)x].y, expectedY, 0.01f) << "x " << x << ", " << f << " Hz";
    }
    // Far below the low cutoff, near -18 dB; between the cutoffs, towards +12 dB (the shelves are broad).
    const auto levelAt = [&](size_t x) { return (height - curve[x].y) / height * 32.0f - 19.0f; };
    // Pixel 0 is 20 Hz, far below the 150 Hz low cutoff.
    EXPECT_LT(levelAt(0), -17.0f);
    EXPECT_GT(levelAt((size_t)rig.barX(900.0f)), 9.0f);
}

TEST(FilterResponseCurve, RatesAndSizesThatWouldDivideByZeroDrawSoundPictures)
{
    // Not yet prepared by the host: the rate is 0, and the curve is the one the equaliser designs at its
    // fallback rate.
    ViewRig unprepared(0);
    ViewRig prepared(48000);
    const auto a = fxpaneltest::pathPoints(unprepared.view.createDrawing((float)width, (float)height).curve);
    // Both views share the same default parameters, so the only difference between them is the
    // rate.
    const auto b = fxpaneltest::pathPoints(prepared.view.createDrawing((float)width, (float)height).curve);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i].y, b[i].y, 1.0e-4f);

    // A width of 1 puts the first and last pixel together, and 0 and 2 sit at either side of it.
    // An empty curve is accepted, but any points it has must be finite.
    for (const float w : {0.0f, 1.0f, 2.0f})
    {
        const auto drawing = prepared.view.createDrawing(w, (float)height);
        EXPECT_TRUE(drawing.curve.isEmpty() || drawing.curve.getBounds().isFinite()) << w;
        for (const auto& bar : drawing.barRects)
            for (const auto& rect : bar)
                EXPECT_TRUE(rect.isFinite()) << w;
    }
    // With bounds one pixel wide, the first-to-last span is zero.
    EXPECT_TRUE(std::isfinite(prepared.view.posToFreq({1.0f, 10.0f}, 0.0f)));
}

TEST(FilterResponseBars, GrabbedWithinTenPixelsAndNotBeyond)
{
    ViewRig rig;
    const int low = (int)std::round(rig.barX(200.0f));
    const int high = (int)std::round(rig.barX(2000.0f));
    // Nine pixels to either side of a bar still grabs it, while 11 or 12 pixels away grabs
    // nothing.
    EXPECT_EQ(rig.view.getClosestPartInRange(low + 9, 10), FilterResponse::LOW_CUTOFF_BAR);
    EXPECT_EQ(rig.view.getClosestPartInRange(low - 9, 90), FilterResponse::LOW_CUTOFF_BAR);
    EXPECT_EQ(rig.view.getClosestPartInRange(low + 11, 50), FilterResponse::NONE);
    EXPECT_EQ(rig.view.getClosestPartInRange(high - 9, 50), FilterResponse::HIGH_CUTOFF_BAR);
    EXPECT_EQ(rig.view.getClosestPartInRange(high + 12, 50), FilterResponse::NONE);

    // Close together: the nearer bar wins.
    setParameter(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ, 600.0f);
    setParameter(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ, 700.0f);
    const float a = rig.barX(600.0f), b = rig.barX(700.0f);
    // The floor of the low bar's x lies at or left of it, and the ceil of the high bar's x lies at
    // or right of it. Each point is therefore nearer its own bar.
    EXPECT_EQ(rig.view.getClosestPartInRange((int)std::floor(a), 50), FilterResponse::LOW_CUTOFF_BAR);
    EXPECT_EQ(rig.view.getClosestPartInRange((int)std::ceil(b), 50), FilterResponse::HIGH_CUTOFF_BAR);
}

TEST(FilterResponseBars, DraggingStopsAtEachCutoffsLimitsSoTheBarsNeverCross)
{
    ViewRig rig;
    // Dragging far past the right edge stops the low cutoff at 600 Hz, which is its top.
    rig.drag(rig.barX(200.0f), {100.0f, 300.0f, (float)width + 50.0f});
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ), 600.0f);
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ),
                    2000.0f); // untouched

    rig.drag(rig.barX(2000.0f), {200.0f, -40.0f});
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ), 700.0f);

    // The low bar follows the pointer inside its range.
    const float target = rig.barX(400.0f);
    rig.drag(rig.barX(600.0f), {target});
    // A 12 Hz tolerance allows for pixel rounding of the target.
    EXPECT_NEAR(parameterValue(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ), 400.0f, 12.0f);
}

TEST(FilterResponseBars, WhileDraggingTheHelpTextNamesTheDraggedCutoff)
{
    ViewRig rig;
    EXPECT_EQ(rig.view.getCustomHelpText(), "Drag to adjust filter cutoffs");
    const juce::Point<float> down{rig.barX(2000.0f), 50.0f};
    rig.view.mouseDown(mouseEvent(rig.view, down));
    rig.view.mouseDrag(mouseEvent(rig.view, {(float)width + 300.0f, 50.0f}, down));
    // The text is read before the release. The high cutoff clamps at 15500 Hz, short of the 17500
    // Hz right edge.
    EXPECT_EQ(rig.view.getCustomHelpText(), "EQ High Cutoff: 15500 Hz");
    rig.view.mouseUp(mouseEvent(rig.view, {(float)width + 300.0f, 50.0f}, down));
}

TEST(FilterResponseBars, ADoubleClickResetsACutoffInOneUndoStep)
{
    ViewRig rig;
    setParameter(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ, 6000.0f);
    // The setup write must be stored before the history is cleared, so that the reset is the only
    // undo step left to count.
    ASSERT_TRUE(fxpaneltest::waitUntilStored(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ));
    rig.processor.undoManager.clearUndoHistory();

    // What JUCE delivers for a double-click: press, release, press, double-click, release.
    const juce::Point<float> at{rig.barX(6000.0f) + 3.0f, 40.0f};
    // The press is 3 pixels from the bar, inside the grab range.
    rig.view.mouseDown(mouseEvent(rig.view, at));
    rig.view.mouseUp(mouseEvent(rig.view, at));
    rig.view.mouseDown(mouseEvent(rig.view, at, at, 2));
    rig.view.mouseDoubleClick(mouseEvent(rig.view, at, at, 2));
    rig.view.mouseUp(mouseEvent(rig.view, at, at, 2));
    // The double-click restores the high cutoff's default of 2000 Hz.
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ), 2000.0f);

    // The undo entry shows up only after messages are pumped.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return rig.processor.undoManager.canUndo(); }));
    EXPECT_EQ(rig.processor.undoManager.getUndoDescriptions().size(), 1);
    rig.processor.undoManager.undo();
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ), 6000.0f);

    // Away from both bars nothing happens.
    const juce::Point<float> away{5.0f, 40.0f};
    // At x 5 the pointer is near 20 Hz, well away from both bars.
    rig.view.mouseDoubleClick(mouseEvent(rig.view, away, away, 2));
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_HIGH_FREQ), 6000.0f);
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ), 200.0f);
}

TEST(FilterResponseBars, ADisabledViewStartsNoDragButADoubleClickStillResets)
{
    ViewRig rig;
    rig.view.setEnabled(false);
    // Because the view is disabled, the press starts no drag, and the low cutoff stays at its
    // default of 200 Hz.
    rig.drag(rig.barX(200.0f), {400.0f});
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ), 200.0f);
    rig.view.mouseMove(mouseEvent(rig.view, {rig.barX(200.0f), 40.0f}));
    // Hovering over a bar also shows no drag cursor while the view is disabled.
    EXPECT_EQ(rig.view.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    // With the equaliser off, a double-click on a bar puts its cutoff back, as one undo step.
    setParameter(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ, 450.0f);
    ASSERT_TRUE(fxpaneltest::waitUntilStored(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ));
    rig.processor.undoManager.clearUndoHistory();
    // The press is 2 pixels left of the bar, still within the grab range.
    const juce::Point<float> at{rig.barX(450.0f) - 2.0f, 40.0f};
    rig.view.mouseDown(mouseEvent(rig.view, at));
    rig.view.mouseUp(mouseEvent(rig.view, at));
    rig.view.mouseDown(mouseEvent(rig.view, at, at, 2));
    rig.view.mouseDoubleClick(mouseEvent(rig.view, at, at, 2));
    rig.view.mouseUp(mouseEvent(rig.view, at, at, 2));
    EXPECT_FLOAT_EQ(parameterValue(rig.processor.apvts, PluginParameters::EQ_LOW_FREQ), 200.0f);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return rig.processor.undoManager.canUndo(); }));
    EXPECT_EQ(rig.processor.undoManager.getUndoDescriptions().size(), 1);
}
