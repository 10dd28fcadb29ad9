// The editor's decisions as tables: waveform mode on the 2400/2399-frame boundary, which control groups are
// usable in which state, the status text, and the wheel debounce that makes one undo point per gesture.

#include "EditorRules.h"

#include <gtest/gtest.h>

namespace
{
EditorConditions loadedWithBounds(int start, int end, double rate = 48000.0)
{
    EditorConditions c;
    c.loaded = true;
    c.sampleRate = rate;
    c.sampleStart = start;
    c.sampleEnd = end;
    return c;
}

TEST(WaveformMode, StartsAboveTwentyRepetitionsASecond)
{
    EXPECT_FALSE(loadedWithBounds(0, 2399).waveform()); // 2400 frames at 48 kHz: exactly 20 a second
    EXPECT_TRUE(loadedWithBounds(0, 2398).waveform());  // 2399 frames: 20.008 a second
    EXPECT_TRUE(loadedWithBounds(100, 100 + 2398).waveform());
    EXPECT_FALSE(loadedWithBounds(0, 0, 0.0).waveform()); // no sample rate: nothing repeats
}

TEST(WaveformMode, ARecordingOrASelectionTurnsItOff)
{
    auto c = loadedWithBounds(0, 99);
    c.selecting = true;
    EXPECT_FALSE(c.waveform());
    c.selecting = false;
    c.recordRequested = true;
    EXPECT_FALSE(c.waveform());
}

struct EnablementCase
{
    const char* state;
    EditorConditions conditions;
    bool needsSample, notInWaveformMode, notWhileLoading, idleOnly;
};

EditorConditions with(EditorConditions c, bool EditorConditions::*flag)
{
    c.*flag = true;
    return c;
}

const EditorConditions idle = loadedWithBounds(0, 47999);
const EditorConditions empty{};

const EnablementCase enablementCases[] = {
    {"idle with a sample", idle, true, true, true, true},
    {"no sample", empty, false, false, true, true},
    {"loading the first sample", with(empty, &EditorConditions::loading), false, false, false, true},
    {"loading another", with(idle, &EditorConditions::loading), true, true, false, true},
    {"recording", with(idle, &EditorConditions::recordRequested), true, true, true, false},
    {"selecting a region", with(idle, &EditorConditions::selecting), true, true, true, false},
    {"waveform mode", loadedWithBounds(0, 999), true, false, true, true},
};

class Enablement : public ::testing::TestWithParam<EnablementCase>
{
};

TEST_P(Enablement, EachGroupFollowsItsRule)
{
    const auto& c = GetParam();
    EXPECT_EQ(isControlEnabled({true, false, false, false}, c.conditions), c.needsSample);
    EXPECT_EQ(isControlEnabled({false, true, false, false}, c.conditions), c.notInWaveformMode);
    EXPECT_EQ(isControlEnabled({false, false, true, false}, c.conditions), c.notWhileLoading);
    EXPECT_EQ(isControlEnabled({false, false, false, true}, c.conditions), c.idleOnly);
    // A control in several groups needs all of them.
    EXPECT_EQ(isControlEnabled({true, false, false, true}, c.conditions), c.needsSample && c.idleOnly);
}

INSTANTIATE_TEST_SUITE_P(States, Enablement, ::testing::ValuesIn(enablementCases),
                         [](const auto& info)
                         {
                             auto name = juce::String(info.param.state).replaceCharacter(' ', '_');
                             return name.toStdString();
                         });

TEST(StatusText, TheFirstThatAppliesWins)
{
    EXPECT_EQ(statusText(empty), "Drop a sample!");
    EXPECT_TRUE(statusVisible(empty));
    // Dragging a file over an empty window frames the label but keeps its text.
    EXPECT_EQ(statusText(with(empty, &EditorConditions::fileDragActive)), "Drop a sample!");
    EXPECT_EQ(statusText(with(idle, &EditorConditions::fileDragActive)), "Replace sample");
    EXPECT_EQ(statusText(with(idle, &EditorConditions::loading)), "Loading...");
    EXPECT_EQ(statusText(with(idle, &EditorConditions::selecting)), "Select a region to analyze");
    EXPECT_EQ(statusText(with(idle, &EditorConditions::recordingMode)), "Recording...");
    EXPECT_EQ(statusText(with(with(idle, &EditorConditions::recordingMode), &EditorConditions::loading)),
              "Loading...");
    EXPECT_EQ(statusText(idle), "");
    EXPECT_FALSE(statusVisible(idle));
}

/** Runs a debounce over ticks; `wheel` lists the ticks at which a wheel event arrives, `view` gives the view
    at each tick. Returns the ticks at which the undo point went out. */
std::vector<int> run(
    int ticks, std::initializer_list<int> wheel, const std::function<std::pair<int, int>(int)>& view,
    const std::function<bool(int)>& mouseDown = [](int) { return false; })
{
    WheelUndoDebounce debounce;
    std::vector<int> sent;
    for (int t = 0; t < ticks; ++t)
    {
        if (std::find(wheel.begin(), wheel.end(), t) != wheel.end())
            debounce.wheelMoved();
        const auto [start, end] = view(t);
        if (debounce.tick(start, end, mouseDown(t)))
            sent.push_back(t);
    }
    return sent;
}

TEST(WheelDebounce, OneUndoPointTwentyTicksAfterTheLastMoveOfAGesture)
{
    // Four zooms five ticks apart, each moving both ends.
    const auto zoom = [](int t) { return std::pair{t / 5 * 10, 1000 - t / 5 * 10}; };
    EXPECT_EQ(run(60, {5, 10, 15, 20}, zoom), std::vector<int>{40});
}

TEST(WheelDebounce, AZoomHeldAtTheSampleStartCountsToo)
{
    // The view's start is clamped at 0; only its end moves.
    const auto zoom = [](int t) { return std::pair{0, 1000 - t / 5 * 10}; };
    EXPECT_EQ(run(60, {5, 10}, zoom), std::vector<int>{30});
}

TEST(WheelDebounce, NothingWithoutAViewChangeOrWhileAButtonIsDown)
{
    const auto still = [](int) { return std::pair{0, 1000}; };
    EXPECT_TRUE(run(60, {5, 10}, still).empty());
    const auto zoom = [](int t) { return std::pair{t / 5 * 10, 1000 - t / 5 * 10}; };
    EXPECT_TRUE(run(60, {5, 10}, zoom, [](int) { return true; }).empty());
    // A view moved by something else (a drag, the host) is no wheel gesture.
    EXPECT_TRUE(run(60, {}, zoom).empty());
}

TEST(WheelDebounce, TheFirstTickSendsNothing)
{
    WheelUndoDebounce debounce;
    EXPECT_FALSE(debounce.tick(0, 0, false));
    EXPECT_LT(debounce.countdown, 0);
}
} // namespace
