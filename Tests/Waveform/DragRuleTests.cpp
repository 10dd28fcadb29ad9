/*
 * Tests dragStep, which moves one dragged bar of a SampleBounds (view, sample and loop bounds) to
 * a pointer position under a DragContext of sample length, active portions and Pin View. First a
 * table of named drags gives the exact bounds one step must produce. Then a property test builds
 * random worlds, runs drags of up to 40 steps in which each step starts from the previous result,
 * and now and then switches a portion or the pin mid-drag. After every step checkInvariants
 * compares before and after, so a failure report shows the world, the pointer and both bounds.
 */
#include "Components/BoundDragRules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

// Lets EXPECT_EQ and the failure reports print the six values in the same order that B takes them.
std::ostream& operator<<(std::ostream& out, const SampleBounds& b)
{
    return out << "(" << b.viewStart << ", " << b.viewEnd << ", " << b.sampleStart << ", " << b.sampleEnd
               << ", " << b.loopStart << ", " << b.loopEnd << ")";
}

namespace
{
// One table row: the context fields, the bounds before the step, the dragged bar, the pointer
// position and the exact bounds expected afterwards.
struct DragCase
{
    const char* what;
    int numSamples;
    bool startPortion, endPortion, pin;
    SampleBounds before;
    EditorPart part;
    int target;
    SampleBounds expected;
};

// Bits that combine with |; END | PIN is 6, for example, and dragCase unpacks them into the three
// booleans.
enum Flags
{
    PLAIN = 0,
    START = 1, // the start portion in use
    END = 2,   // the release portion in use
    PIN = 4    // "Pin View"
};

DragCase dragCase(const char* what, int numSamples, int flags, SampleBounds before, EditorPart part,
                  int target, SampleBounds expected)
{
    return {what,   numSamples, (flags & START) != 0, (flags & END) != 0, (flags & PIN) != 0, before, part,
            target, expected};
}

/** (view start, view end, sample start, sample end, loop start, loop end) */
SampleBounds B(int vs, int ve, int sS, int sE, int lS, int lE)
{
    return {vs, ve, sS, sE, lS, lE};
}

class DragTable : public ::testing::TestWithParam<DragCase>
{
};

TEST_P(DragTable, StepGivesTheBoundsTheRulesName)
{
    const auto& c = GetParam();
    const DragContext context{c.numSamples, c.startPortion, c.endPortion, c.pin};
    // A single step from the row's bounds; the whole struct must equal the expected bounds.
    EXPECT_EQ(dragStep(c.before, c.part, c.target, context), c.expected) << c.what;
}

// Values are (view start, view end, sample start, sample end, loop start, loop end).
INSTANTIATE_TEST_SUITE_P(
    Rules, DragTable,
    ::testing::Values(
        dragCase("start bar past the end pushes the end to a + 10", 1000, PLAIN, B(0, 999, 100, 900, 0, 999),
                 SAMPLE_START_BAR, 950, B(0, 999, 950, 960, 0, 999)),
        dragCase("pinned, release portion: the loop end is pushed within the view", 1000, END | PIN,
                 B(200, 800, 300, 600, 100, 700), SAMPLE_START_BAR, 750, B(200, 800, 750, 760, 100, 770)),
        dragCase("pinned, release portion: near the view's edge the view widens first", 1000, END | PIN,
                 B(200, 800, 300, 600, 100, 700), SAMPLE_START_BAR, 795, B(200, 815, 795, 805, 100, 815)),
        dragCase("end bar left pushes the start, which stays 10 after the loop start", 1000, START,
                 B(200, 800, 300, 600, 250, 700), SAMPLE_END_BAR, 290, B(200, 800, 280, 290, 250, 700)),
        dragCase("loop start right pushes both sample bounds", 1000, START | END,
                 B(0, 999, 300, 600, 250, 700), LOOP_START_BAR, 650, B(0, 999, 660, 670, 650, 700)),
        dragCase("loop end left pushes the sample end", 1000, START | END, B(0, 999, 300, 600, 250, 700),
                 LOOP_END_BAR, 500, B(0, 999, 300, 490, 250, 500)),
        dragCase("a 25-sample sample with both portions ignores drags", 25, START | END,
                 B(0, 24, 5, 15, 0, 24), SAMPLE_START_BAR, 10, B(0, 24, 5, 15, 0, 24)),
        dragCase("a 25-sample sample with the start portion accepts them", 25, START, B(0, 24, 12, 24, 0, 24),
                 SAMPLE_START_BAR, 14, B(0, 24, 14, 24, 0, 24)),
        dragCase("loop start left of 0 stores 0", 1000, START, B(0, 999, 300, 600, 250, 700), LOOP_START_BAR,
                 -40, B(0, 999, 300, 600, 0, 700)),
        dragCase("loop end right of the last sample stores the last sample", 1000, END,
                 B(0, 999, 300, 600, 250, 700), LOOP_END_BAR, 1200, B(0, 999, 300, 600, 250, 999)),
        // Where the rules as first written could leave the sample or the order:
        dragCase("exactly as many samples as the spacing needs: nothing moves (no -1 or N)", 10, PLAIN,
                 B(0, 9, 0, 9, 0, 9), SAMPLE_START_BAR, 5, B(0, 9, 0, 9, 0, 9)),
        dragCase("a loop start bar whose portion was switched off mid-drag stays put", 15, PLAIN,
                 B(0, 14, 0, 14, 0, 14), LOOP_START_BAR, 12, B(0, 14, 0, 14, 0, 14)),
        dragCase("a loop end bar whose portion was switched off mid-drag stays put", 1000, START,
                 B(0, 999, 300, 600, 250, 700), LOOP_END_BAR, -500, B(0, 999, 300, 600, 250, 700)),
        dragCase("start portion switched on over bounds closer than the spacing: the end makes way", 25,
                 START, B(0, 24, 6, 16, 0, 24), SAMPLE_START_BAR, 3, B(0, 24, 10, 20, 0, 24)),
        dragCase("release portion switched on over a region at the end: the loop start makes way", 45, END,
                 B(35, 44, 34, 44, 27, 44), SAMPLE_START_BAR, 47, B(35, 44, 24, 34, 24, 44)),
        dragCase("a pointer far beyond the sample stops the start 10 before the last sample", 1000, PLAIN,
                 B(0, 999, 100, 900, 0, 999), SAMPLE_START_BAR, 2000000000, B(0, 999, 989, 999, 0, 999)),
        dragCase("a pointer far before the sample stops the end at 10", 1000, PLAIN,
                 B(0, 999, 100, 900, 0, 999), SAMPLE_END_BAR, -2000000000, B(0, 999, 0, 10, 0, 999))));

// ---- Property test: thousands of random drags ------------------------------------------------------------

struct World
{
    // The sample count; valid positions run from 0 to n - 1.
    int n;
    bool startPortion, endPortion, pin;
    SampleBounds b;
};

// The width hi - lo + 1 is computed in 64 bits and nextInt64 is taken unsigned, so wide or
// negative ranges neither overflow nor give a negative remainder. lo must not exceed hi.
int randomIn(juce::Random& r, int lo, int hi) // inclusive
{
    return lo + (int)((juce::uint64)r.nextInt64() % (juce::uint64)((juce::int64)hi - lo + 1));
}

/** Bounds as a load leaves them (the whole sample), or as earlier edits may have left them. */
SampleBounds randomBounds(juce::Random& r, int n, bool hS, bool hE)
{
    const int last = n - 1;
    SampleBounds b{0, last, 0, last, 0, last};
    // One time in four, the bounds are the whole sample, as a load leaves them.
    if (r.nextInt(4) == 0)
        return b;
    // Room for a 10-sample region plus 10 for each portion in use; with both portions this is 30,
    // which is why callers pass at least 31 samples.
    const int needed = 10 + (hS ? 10 : 0) + (hE ? 10 : 0);
    const int lS = randomIn(r, 0, last - needed);
    // Each bound is drawn after the previous one and leaves room for the ones after it. For
    // example, with n = 31 and both portions the choices shrink to loop start 0, sample start 10,
    // sample end 20 and loop end 30.
    const int sS = randomIn(r, lS + (hS ? 10 : 0), last - 10 - (hE ? 10 : 0));
    const int sE = randomIn(r, sS + 10, last - (hE ? 10 : 0));
    const int lE = randomIn(r, sE + (hE ? 10 : 0), last);
    // The view is drawn apart from the other bounds, but always at least one sample wide.
    const int vs = randomIn(r, 0, last - 1);
    const int ve = randomIn(r, vs + 1, last);
    return {vs, ve, sS, sE, lS, lE};
}

// Returns every broken rule as text, or an empty string when all of them hold; a is the pointer
// position.
std::string checkInvariants(const World& w, const SampleBounds& before, const SampleBounds& after,
                            EditorPart part, int a)
{
    std::ostringstream problems;
    const auto& b = after;
    const int last = w.n - 1;
    for (int v : {b.viewStart, b.viewEnd, b.sampleStart, b.sampleEnd, b.loopStart, b.loopEnd})
        if (v < 0 || v > last)
            problems << "value " << v << " outside the sample; ";
    if (!(b.viewStart < b.viewEnd))
        problems << "view not ordered; ";
    if (!(b.loopStart <= b.sampleStart && b.sampleStart <= b.sampleEnd && b.sampleEnd <= b.loopEnd))
        problems << "bounds out of order; ";
    // The sample region must keep the spacing after every step, whatever it was before.
    if (b.sampleEnd - b.sampleStart < BOUND_SPACING)
        problems << "sample region narrower than the spacing; ";
    // A portion only has to keep its spacing if it had that spacing before the step; bounds closer
    // than the spacing, left after a portion is switched on, are allowed to stay close.
    const bool startSpaced = before.sampleStart - before.loopStart >= BOUND_SPACING;
    const bool endSpaced = before.loopEnd - before.sampleEnd >= BOUND_SPACING;
    if (w.startPortion && startSpaced && b.sampleStart - b.loopStart < BOUND_SPACING)
        problems << "start portion squeezed below the spacing; ";
    if (w.endPortion && endSpaced && b.loopEnd - b.sampleEnd < BOUND_SPACING)
        problems << "release portion squeezed below the spacing; ";
    // The view may widen but never shrinks on either side.
    if (b.viewStart > before.viewStart || b.viewEnd < before.viewEnd)
        problems << "the view narrowed; ";

    // Whether dragStep may move anything at all. The sample must be longer than the spacing times
    // one plus the number of portions in use (the booleans add as 0 or 1), and a loop bar may only
    // move while its portion is on. For example, 25 samples with both portions give 25 > 30,
    // false, so nothing moves.
    const bool stepRuns = w.n > BOUND_SPACING * (1 + w.startPortion + w.endPortion) &&
                          !(part == LOOP_START_BAR && !w.startPortion) &&
                          !(part == LOOP_END_BAR && !w.endPortion);
    if (!stepRuns && !(after == before))
        problems << "a step that must do nothing changed something; ";

    // True when every portion in use kept its spacing before the step.
    const bool spaced = (startSpaced || !w.startPortion) && (endSpaced || !w.endPortion);
    // Without "Pin View" the dragged bound lands on the pointer, clamped to the room the spacing leaves
    // (when the bounds kept the spacing before).
    if (stepRuns && !w.pin && spaced)
    {
        const int s = w.startPortion ? BOUND_SPACING : 0, e = w.endPortion ? BOUND_SPACING : 0;
        const int gap = BOUND_SPACING;
        int got = 0, lo = 0, hi = 0;
        switch (part)
        {
        case SAMPLE_START_BAR:
            // With 1000 samples and both portions in use, the sample start may range from 10 to
            // 979.
            got = b.sampleStart, lo = s, hi = last - gap - e;
            break;
        case SAMPLE_END_BAR:
            got = b.sampleEnd, lo = s + gap, hi = last - e;
            break;
        case LOOP_START_BAR:
            // A loop start only moves with the start portion on, so 2 * gap covers that portion
            // plus the sample region.
            got = b.loopStart, lo = 0, hi = last - 2 * gap - e;
            break;
        default:
            // Mirror of the loop start: the end portion plus the region, plus the start portion if
            // it is in use.
            got = b.loopEnd, lo = 2 * gap + s, hi = last;
            break;
        }
        // Moving a loop bar outward pushes nothing, so only the sample's own ends limit it; -40
        // stores 0, as in the table.
        const bool outwardLoopMove =
            (part == LOOP_START_BAR && a < before.loopStart) || (part == LOOP_END_BAR && a > before.loopEnd);
        // For example, a pointer at 2000000000 dragging the sample start of a 1000-sample sample,
        // with no portions, stops at 989.
        const int expected = outwardLoopMove ? std::clamp(a, 0, last) : std::clamp(a, lo, hi);
        if (got != expected)
            problems << "dragged bound at " << got << ", expected " << expected << "; ";
    }

    // With "Pin View", a loop bound in use inside the view is not pushed out of it (when the bounds kept the
    // spacing before).
    if (stepRuns && spaced && w.pin && w.startPortion && part != LOOP_START_BAR &&
        before.loopStart >= b.viewStart && b.loopStart < b.viewStart)
        problems << "pinned loop start pushed out of the view; ";
    // Mirror of the loop start check: a loop end that was inside the view must stay within the
    // view after the step, measured against the view as it is after the step, since the view may
    // have widened.
    if (stepRuns && spaced && w.pin && w.endPortion && part != LOOP_END_BAR && before.loopEnd <= b.viewEnd &&
        b.loopEnd > b.viewEnd)
        problems << "pinned loop end pushed out of the view; ";
    return problems.str();
}

TEST(DragProperties, RandomDragsKeepTheBoundsInsideTheSampleAndInOrder)
{
    // A fixed seed, so any failure repeats exactly.
    juce::Random r(20240601);
    // Lengths around the thresholds of stepRuns for a spacing of 10: 20 against 21 and 30 against
    // 31. The largest length exercises far-off positions.
    const int lengths[] = {11, 12, 20, 21, 25, 30, 31, 45, 100, 1000, 48000, 28800000};
    int steps = 0, failures = 0;

    // Stops early after ten failures, so the report stays readable.
    for (int drag = 0; drag < 4000 && failures < 10; ++drag)
    {
        World w;
        w.n = lengths[r.nextInt((int)std::size(lengths))];
        w.startPortion = r.nextBool();
        w.endPortion = r.nextBool();
        w.pin = r.nextBool();
        // randomBounds needs at least 31 samples to leave room for every bound, so bounds for a
        // shorter sample would run past its end; that is why the next line replaces them.
        w.b = randomBounds(r, std::max(w.n, 31), w.startPortion, w.endPortion);
        if (w.n < 31) // short samples start as a load leaves them
            w.b = {0, w.n - 1, 0, w.n - 1, 0, w.n - 1};

        // The hit test offers a loop bar only while its portion is in use.
        std::vector<EditorPart> offered{SAMPLE_START_BAR, SAMPLE_END_BAR};
        if (w.startPortion)
            offered.push_back(LOOP_START_BAR);
        if (w.endPortion)
            offered.push_back(LOOP_END_BAR);
        // The bar is fixed for the whole drag. A portion switched off later still leaves its loop
        // bar being dragged, which stepRuns covers.
        const auto part = offered[(size_t)r.nextInt((int)offered.size())];

        // Each drag has 1 to 40 steps, and each step starts from the bounds the previous one left.
        for (int step = 0, count = 1 + r.nextInt(40); step < count && failures < 10; ++step, ++steps)
        {
            // Now and then the host switches a portion or the pin during the drag.
            if (r.nextInt(20) == 0)
                w.startPortion = !w.startPortion;
            if (r.nextInt(20) == 0)
                w.endPortion = !w.endPortion;
            if (r.nextInt(30) == 0)
                w.pin = !w.pin;

            const int span = w.b.viewEnd - w.b.viewStart;
            // One pointer in ten lands anywhere from -n to 2n; the others fall within the view
            // widened by a quarter of its span on each side.
            const int a = r.nextInt(10) == 0 ? randomIn(r, -w.n, 2 * w.n)
                                             : randomIn(r, w.b.viewStart - span / 4, w.b.viewEnd + span / 4);
            const auto before = w.b;
            // The context is built in the same field order as at the table test: length, start
            // portion, end portion, pin.
            w.b = dragStep(before, part, a, {w.n, w.startPortion, w.endPortion, w.pin});
            const auto problems = checkInvariants(w, before, w.b, part, a);
            if (!problems.empty())
            {
                ++failures;
                ADD_FAILURE() << problems << "\n  N " << w.n << " hS " << w.startPortion << " hE "
                              << w.endPortion << " pin " << w.pin << " part " << part << " a " << a
                              << "\n  before " << before << "\n  after  " << w.b;
            }
        }
    }
    // 4000 drags averaging 20.5 steps give about 82000 steps; this floor checks that the drags
    // actually ran.
    EXPECT_GT(steps, 20000);
}
} // namespace
