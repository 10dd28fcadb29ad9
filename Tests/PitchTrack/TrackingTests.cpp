// Following the pitch after acquisition: steps, vibrato, the end of a note.

#include "Signals.h"
#include "TrackerDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using pitchtrack::PitchTracker;
using namespace pitchtests;
using namespace testsupport;

// ---------------------------------------------------------------------------------------------------------
// Tracking after acquisition.

TEST(Tracking, SemitoneStepIsFollowedOnceTheWindowHoldsTheNewNote)
{
    const double rate = 48000.0;
    ToneSpec first;
    first.frequency = 220.0;
    first.sampleRate = rate;
    first.seconds = 0.5;
    ToneSpec second = first;
    second.frequency = 220.0 * std::pow(2.0, 1.0 / 12.0);
    const std::vector<float> signal = concatenate(makeTone(first), makeTone(second));
    const size_t step = makeTone(first).size();

    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
    const Trace trace = runThrough(tracker, signal);

    EXPECT_LT(std::abs(centsBetween(trace.frequency[step - 1], first.frequency)), 5.0);
    // The window fills with the new note after one window; two confirming hops later it must be tracked.
    const size_t deadline = step + static_cast<size_t>(tracker.getWindowSize() + 2 * tracker.getHopSize());
    ASSERT_LT(deadline, signal.size());
    for (size_t i = deadline; i < signal.size(); ++i)
        ASSERT_LT(std::abs(centsBetween(trace.frequency[i], second.frequency)), 5.0) << "at sample " << i;
    // While the window straddles both notes it reports the old pitch (a frame may pull it by less than the
    // tracker's tolerance), the new pitch or nothing: never a wild value.
    for (size_t i = step; i < deadline; ++i)
    {
        const float f = trace.frequency[i];
        const double band = 1200.0 * std::log2(1.0 + PitchTracker::pitchTolerance);
        const bool known = f == 0.0f || std::abs(centsBetween(f, first.frequency)) <= band ||
                           std::abs(centsBetween(f, second.frequency)) <= band;
        ASSERT_TRUE(known) << f << " Hz at sample " << i;
    }
}

TEST(Tracking, VibratoIsFollowedFrameAfterFrame)
{
    ToneSpec spec;
    spec.frequency = 440.0;
    spec.sampleRate = 44100.0;
    spec.seconds = 2.0;
    spec.vibratoCents = 20.0;
    spec.vibratoRate = 6.0;
    spec.waveform = Waveform::Sawtooth;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    const Trace trace = runThrough(tracker, makeTone(spec));

    int accepted = 0;
    float lowest = 1.0e9f;
    float highest = 0.0f;
    for (size_t i = 0; i < trace.accepted.size(); ++i)
    {
        if (trace.accepted[i] == 0)
            continue;
        ++accepted;
        lowest = std::min(lowest, trace.frequency[i]);
        highest = std::max(highest, trace.frequency[i]);
        EXPECT_LT(std::abs(centsBetween(trace.frequency[i], spec.frequency)), 25.0) << "at sample " << i;
    }
    const int frames =
        static_cast<int>((trace.accepted.size() - static_cast<size_t>(tracker.getWindowSize())) /
                         static_cast<size_t>(tracker.getHopSize()));
    EXPECT_GE(accepted, frames - PitchTracker::acquireFrames);
    // The estimate moves with the vibrato instead of sitting on one value.
    EXPECT_GT(centsBetween(highest, lowest), 15.0);
}

TEST(Tracking, PitchIsDroppedWhenTheNoteEnds)
{
    const double rate = 44100.0;
    ToneSpec spec;
    spec.frequency = 110.0;
    spec.sampleRate = rate;
    spec.seconds = 0.5;
    spec.waveform = Waveform::Sawtooth;
    const std::vector<float> note = makeTone(spec);

    struct Case
    {
        const char* name;
        std::vector<float> after;
    };
    const std::vector<Case> cases = {{"silence", std::vector<float>(22050, 0.0f)},
                                     {"white noise", gaussianNoise(0.1, 44100, 21)}};
    for (const auto& c : cases)
    {
        PitchTracker tracker;
        ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
        const Trace trace = runThrough(tracker, concatenate(note, c.after));
        EXPECT_GT(trace.frequency[note.size() - 1], 0.0f) << c.name;
        EXPECT_EQ(tracker.getFrequency(), 0.0f) << c.name;
        EXPECT_EQ(tracker.predictFrequency(), 0.0f) << c.name;
        EXPECT_EQ(tracker.getClarity(), 0.0f) << c.name;
    }
}

} // namespace
