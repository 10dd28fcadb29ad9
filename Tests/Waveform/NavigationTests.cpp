/*
 * Tests the pure navigation functions on SampleBounds, whose braced order, as the expectations
 * show, is view start, view end, sample start, sample end, loop start, loop end. They cover
 * fitting, edge and box moves, wheel scrolling, pan rates, "Pin View" and switching on the loop
 * portions. A seeded random walk of navigator gestures at the end checks the ordering and spacing
 * invariants together. None of these tests needs a component.
 */
#include "Components/BoundDragRules.h"
#include "Components/ViewNavigation.h"

#include <gtest/gtest.h>

// Lets the failure messages below stream SampleBounds.
std::ostream& operator<<(std::ostream& out, const SampleBounds& b);

namespace
{
using namespace ViewNavigation;

// The pin step given to scroll when nothing is pinned: the bounds pass through unchanged.
const auto noPin = [](SampleBounds b) { return b; };

// Sets only the view; the other bounds keep whatever b holds, by default those of a
// value-initialised SampleBounds.
SampleBounds view(int vs, int ve, SampleBounds b = {})
{
    b.viewStart = vs;
    b.viewEnd = ve;
    return b;
}

// With no loop portions the fit starts at the sample start and spans 60 samples past it: 100..159.
// Near the end it is pushed back inside the sample: 940..999. Each loop portion in use extends the
// fit out to its loop bound.
TEST(Fit, ShowsThePlayedRegionAtLeastSixtySamplesWide)
{
    EXPECT_EQ(fit({0, 999, 100, 120, 0, 999}, {}, 1000), (SampleBounds{100, 159, 100, 120, 0, 999}));
    EXPECT_EQ(fit({0, 999, 980, 990, 0, 999}, {}, 1000), (SampleBounds{940, 999, 980, 990, 0, 999}));
    EXPECT_EQ(fit({0, 999, 300, 600, 100, 800}, {true, false}, 1000),
              (SampleBounds{100, 600, 300, 600, 100, 800}));
    EXPECT_EQ(fit({0, 999, 300, 600, 100, 800}, {true, true}, 1000),
              (SampleBounds{100, 800, 300, 600, 100, 800}));
    // A sample shorter than the fit: all of it.
    EXPECT_EQ(fit({0, 29, 3, 20, 0, 29}, {}, 30), (SampleBounds{0, 29, 3, 20, 0, 29}));
}

// Edges pulled inwards 40 units at rate 3, fifty times, stop at a width of 60, 61 samples
// inclusive. The box moved 30 at rate 1 keeps its width of 200 and stops flush at 0 and at 999.
TEST(EdgeAndBoxMoves, StopAtSixtyOneSamplesAndAtTheSampleEnds)
{
    const int n = 1000;
    auto b = view(100, 900);
    for (int i = 0; i < 50; ++i)
        b = moveEnd(moveStart(b, 40, 3.0), -40, 3.0, n);
    EXPECT_EQ(b.viewEnd - b.viewStart, 60);

    b = view(100, 300);
    for (int i = 0; i < 50; ++i)
        b = moveBoth(b, -30, 1.0, n);
    EXPECT_EQ(b, view(0, 200));
    for (int i = 0; i < 100; ++i)
        b = moveBoth(b, 30, 1.0, n);
    EXPECT_EQ(b, view(799, 999));

    // Dragging the start edge outwards widens the view about its middle.
    b = view(400, 600);
    const double rate = 2.0;
    // A move is delta times rate: -10 × 2 = -20 on the start and +20 on the end, so 400..600
    // becomes 380..620.
    b = moveEnd(moveStart(b, -0.5 * 20, rate), 0.5 * 20, rate, n);
    EXPECT_EQ(b, view(380, 620));
}

TEST(Wheel, ZoomingInKeepsTheSampleUnderThePointerInPlace)
{
    const int n = 48000;
    auto b = view(10000, 30000);
    const int s = 15000;
    const double before = (double)(s - b.viewStart) / (b.viewEnd - b.viewStart);
    // The arguments are: bounds, horizontal and vertical wheel deltas, a step factor, a modifier
    // flag, the sample under the pointer, an editor-or-navigator flag, sample count, pixel width
    // and the pin step.
    b = scroll(b, 0.0f, 0.5f, 1.0f, false, s, false, n, 800.0, noPin);
    EXPECT_LT(b.viewEnd - b.viewStart, 20000);
    EXPECT_NEAR((double)(s - b.viewStart) / (b.viewEnd - b.viewStart), before, 0.001);
}

TEST(Wheel, ZoomingOutIsSymmetricFromTheNavigatorAndAnchoredFromTheEditor)
{
    const int n = 48000;
    const auto start = view(10000, 30000);
    // From the navigator a zoom out grows both sides equally, wherever the pointer is.
    const auto fromNavigator = scroll(start, 0.0f, -0.5f, 1.0f, false, 12000, false, n, 800.0, noPin);
    EXPECT_EQ(start.viewStart - fromNavigator.viewStart, fromNavigator.viewEnd - start.viewEnd);

    // From the editor, sample 12000 keeps its place: (12000 - 10000) / 20000 = 0.1 of the view.
    const auto fromEditor = scroll(start, 0.0f, -0.5f, 1.0f, false, 12000, true, n, 800.0, noPin);
    EXPECT_NEAR((double)(12000 - fromEditor.viewStart) / (fromEditor.viewEnd - fromEditor.viewStart), 0.1,
                0.001);

    // The same gesture over the editor while the view touches an end of the sample widens both sides.
    const auto atStart = view(0, 20000);
    // Held at 0 by the sample's start, the anchored zoom still adds to the end what a symmetric
    // zoom adds to each side.
    const auto widened = scroll(atStart, 0.0f, -0.5f, 1.0f, false, 12000, true, n, 800.0, noPin);
    EXPECT_EQ(widened.viewStart, 0);
    EXPECT_EQ(widened.viewEnd - 20000,
              scroll(view(10000, 30000), 0.0f, -0.5f, 1.0f, false, 0, false, n, 800.0, noPin).viewEnd -
                  30000);
}

TEST(Wheel, ASmoothWheelZoomsThreeQuartersAsFarAndASidewaysWheelPans)
{
    const int n = 48000;
    const auto start = view(10000, 30000);
    const auto plain = scroll(start, 0.0f, 0.5f, 1.0f, false, 20000, false, n, 800.0, noPin);
    const auto smooth = scroll(start, 0.0f, 0.5f, 0.75f, false, 20000, false, n, 800.0, noPin);
    // The 0.75 factor scales the zoom step, checked to within one sample.
    EXPECT_NEAR((double)(start.viewEnd - smooth.viewEnd), 0.75 * (start.viewEnd - plain.viewEnd), 1.0);

    const double rate = scaledRate(start, n, 800.0);
    const auto panned = scroll(start, 0.4f, 0.1f, 0.75f, false, 20000, false, n, 800.0, noPin);
    // A sideways delta pans by 60 × delta × rate samples and keeps the width.
    EXPECT_EQ(panned.viewStart - start.viewStart, (int)(60.0 * 0.4f * rate));
    EXPECT_EQ(panned.viewEnd - panned.viewStart, start.viewEnd - start.viewStart);

    // Any modifier pans with the vertical wheel.
    const auto fine = scroll(start, 0.0f, 0.5f, 1.0f, true, 20000, false, n, 800.0, noPin);
    // With a modifier the vertical delta pans instead: 60 × 0.5 × rate = 30 × rate.
    EXPECT_EQ(fine.viewStart - start.viewStart, (int)(30.0 * rate));
}

TEST(Rates, TheScaledRateIsLinearForTheWholeSampleAndShrinksWithTheView)
{
    // Over the whole sample both rates agree; a narrower view gets a smaller scaled rate, and a
    // zero pixel width gives 0.
    EXPECT_NEAR(scaledRate(view(0, 999), 1000, 100.0), linearRate(1000, 100.0), 1e-4);
    EXPECT_LT(scaledRate(view(0, 99), 1000, 100.0), linearRate(1000, 100.0));
    EXPECT_EQ(linearRate(1000, 0.0), 0.0);
    EXPECT_EQ(scaledRate(view(0, 999), 1000, 0.0), 0.0);
}

TEST(PinView, TurningItOnMapsTheActiveRegionOntoTheUnchangedView)
{
    const SampleBounds b{400, 600, 300, 700, 0, 999};
    // The view 400..600 stays put, and the sample bounds 300..700 are drawn in to its edges.
    const auto [pinned, fractions] = pinToView(b, {}, 1000);
    EXPECT_EQ(pinned.viewStart, 400);
    EXPECT_EQ(pinned.viewEnd, 600);
    EXPECT_EQ(pinned.sampleStart, 400);
    EXPECT_EQ(pinned.sampleEnd, 600);
    EXPECT_TRUE(fractions.valid);

    // Bounds already inside stay where they are.
    const SampleBounds inside{100, 900, 300, 700, 0, 999};
    EXPECT_EQ(pinToView(inside, {}, 1000).first, inside);
}

TEST(PinView, MovingTheViewCarriesTheBoundsAlong)
{
    const SampleBounds b{100, 300, 150, 250, 120, 280};
    // The bounds' places are recorded relative to the view, so moving the view 100 samples moves
    // each bound by 100.
    const auto pinned = recordPinned(b);
    auto moved = moveBoth(b, 100, 1.0, 1000);
    moved = applyPinned(moved, pinned, {true, true}, 1000);
    EXPECT_EQ(moved, (SampleBounds{200, 400, 250, 350, 220, 380}));
}

TEST(PinView, ZoomingFarInKeepsTheSpacing)
{
    // Bounds 20 samples apart in a view of 2000: zoomed in to 61 samples they would all but meet.
    const SampleBounds b{0, 2000, 1000, 1020, 980, 1040};
    // A view of 60 around bounds 20 apart would squeeze them together, so applyPinned must keep
    // BOUND_SPACING between them and keep the loop bounds inside the view.
    const auto pinned = recordPinned(b);
    auto zoomed = b;
    zoomed.viewStart = 970;
    zoomed.viewEnd = 1030;
    const auto moved = applyPinned(zoomed, pinned, {true, true}, 48000);
    EXPECT_GE(moved.sampleStart - moved.loopStart, BOUND_SPACING) << moved;
    EXPECT_GE(moved.sampleEnd - moved.sampleStart, BOUND_SPACING) << moved;
    EXPECT_GE(moved.loopEnd - moved.sampleEnd, BOUND_SPACING) << moved;
    EXPECT_GE(moved.loopStart, moved.viewStart);
    EXPECT_LE(moved.loopEnd, moved.viewEnd);
}

TEST(PinView, AOneSampleSampleLeavesTheBoundsAlone)
{
    const SampleBounds b{0, 0, 0, 0, 0, 0};
    // With no room to record places, pinning is invalid and applyPinned returns the bounds
    // unchanged.
    const auto pinned = recordPinned(b);
    EXPECT_FALSE(pinned.valid);
    EXPECT_EQ(applyPinned(b, pinned, {}, 1), b);
}

TEST(LoopPortions, SwitchingOnBringsAnUntouchedLoopBoundToTheView)
{
    // A loop start at the sample's first sample is moved to the view start, 500. One elsewhere,
    // 200, is kept unless the flag is true. The loop end behaves the same against the last sample
    // and the view end.
    EXPECT_EQ(startPortionSwitchedOn({500, 900, 600, 800, 0, 999}, false).loopStart, 500);
    EXPECT_EQ(startPortionSwitchedOn({500, 900, 600, 800, 200, 999}, false).loopStart, 200);
    EXPECT_EQ(startPortionSwitchedOn({500, 900, 600, 800, 200, 999}, true).loopStart, 500);
    EXPECT_EQ(endPortionSwitchedOn({500, 900, 600, 800, 0, 999}, false, 1000).loopEnd, 900);
    EXPECT_EQ(endPortionSwitchedOn({500, 900, 600, 800, 0, 950}, false, 1000).loopEnd, 950);
    EXPECT_EQ(endPortionSwitchedOn({500, 900, 600, 800, 0, 950}, true, 1000).loopEnd, 900);
}

TEST(LoopPortions, ALoopBoundNeverPassesItsSampleBound)
{
    // The sample start lies left of the view: the loop start may not jump past it to the view's edge.
    EXPECT_EQ(startPortionSwitchedOn({500, 900, 100, 800, 0, 999}, false).loopStart, 90);
    EXPECT_EQ(startPortionSwitchedOn({500, 900, 505, 800, 0, 999}, false).loopStart, 495);
    EXPECT_EQ(endPortionSwitchedOn({500, 900, 600, 950, 0, 999}, false, 1000).loopEnd, 960);
    // Never moved away from the view.
    EXPECT_EQ(startPortionSwitchedOn({500, 900, 5, 800, 0, 999}, false).loopStart, 0);
}

// Random navigator gestures with "Pin View" on: the bounds stay inside the sample, in order and spaced.
TEST(PinViewProperties, RandomGesturesKeepTheBoundsInOrder)
{
    // A fixed seed keeps the walk repeatable. The run stops after five failures so a broken rule
    // does not flood the log.
    juce::Random r(77);
    int failures = 0;
    for (int run = 0; run < 300 && failures < 5; ++run)
    {
        // Half the runs use short samples of 61..260, close to the narrowest view, where the
        // spacing rules bite hardest.
        const int n = r.nextBool() ? 1000 + r.nextInt(100000) : 61 + r.nextInt(200);
        const Portions portions{r.nextBool(), r.nextBool()};
        SampleBounds b{0, n - 1, 30, n - 31, 10, n - 11};
        auto pinned = recordPinned(b);
        // Every gesture except fit goes through applyPinned with the places recorded last.
        const auto follow = [&](SampleBounds moved) { return applyPinned(moved, pinned, portions, n); };
        for (int step = 0; step < 60 && failures < 5; ++step)
        {
            const auto before = b;
            const float dy = (r.nextFloat() - 0.5f) * 4.0f;
            switch (r.nextInt(4))
            {
            case 0:
                // The pointer sample is drawn from the view inclusive, and the editor flag is
                // chosen at random.
                b = scroll(b, 0.0f, dy, 1.0f, false, b.viewStart + r.nextInt(b.viewEnd - b.viewStart + 1),
                           r.nextBool(), n, 500.0, follow);
                break;
            case 1:
                b = follow(moveBoth(b, dy * 50, scaledRate(b, n, 500.0), n));
                break;
            case 2:
                b = follow(
                    moveEnd(moveStart(b, dy * 20, linearRate(n, 500.0)), -dy * 20, linearRate(n, 500.0), n));
                break;
            default:
                // A fit replaces the view, so the pinned places are recorded again from it.
                b = fit(b, portions, n);
                pinned = recordPinned(b);
                break;
            }
            // The loop spacing is required only for the portions in use; the sample bounds always
            // need BOUND_SPACING.
            const bool ok = b.viewStart >= 0 && b.viewEnd <= n - 1 && b.viewEnd - b.viewStart >= 59 &&
                            b.loopStart >= 0 && b.loopEnd <= n - 1 &&
                            b.sampleStart - b.loopStart >= (portions.start ? BOUND_SPACING : 0) &&
                            b.sampleEnd - b.sampleStart >= BOUND_SPACING &&
                            b.loopEnd - b.sampleEnd >= (portions.end ? BOUND_SPACING : 0);
            if (!ok)
            {
                ++failures;
                ADD_FAILURE() << "N " << n << "\n  before " << before << "\n  after  " << b;
            }
        }
    }
}
} // namespace
