// Signals without a pitch, and how a pitch is first acquired.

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
// Signals without a pitch must leave the plug-in's tuning alone: no accepted frame, estimate 0.

struct NoPitchCase
{
    const char* name;
    double sampleRate;
    // The whole signal, fed both to the plug-in style detector and to a bare tracker.
    std::vector<float> signal;
};

TEST(NoPitch, SilenceAndWhiteNoiseAreNeverAcceptedAndEstimateZero)
{
    // Two seconds at each rate: 2 x 44100 and 2 x 48000 samples.
    const int twoSeconds44 = 88200;
    const int twoSeconds48 = 96000;
    // A constant offset never oscillates, and the noise runs from far below audibility up to full
    // scale, so no level of noise may be taken for a pitch.
    const std::vector<NoPitchCase> cases = {
        {"digital silence 44.1k", 44100.0, std::vector<float>(twoSeconds44, 0.0f)},
        {"digital silence 48k", 48000.0, std::vector<float>(twoSeconds48, 0.0f)},
        {"constant offset", 48000.0, std::vector<float>(twoSeconds48, 0.25f)},
        {"noise below -70 dBFS", 48000.0, gaussianNoise(1.0e-4, twoSeconds48, 3)},
        {"gaussian noise -40 dBFS", 44100.0, gaussianNoise(0.01, twoSeconds44, 4)},
        {"gaussian noise -10 dBFS", 44100.0, gaussianNoise(0.316, twoSeconds44, 5)},
        {"gaussian noise -10 dBFS", 48000.0, gaussianNoise(0.316, twoSeconds48, 6)},
        {"uniform noise full scale", 44100.0, uniformNoise(1.0, twoSeconds44, 7)},
        {"uniform noise full scale", 48000.0, uniformNoise(1.0, twoSeconds48, 8)},
        {"uniform noise -30 dBFS", 48000.0, uniformNoise(0.03, twoSeconds48, 9)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectLikeThePlugin(c.signal, c.sampleRate), 0.0f);

        PitchTracker tracker;
        ASSERT_TRUE(tracker.prepare(c.sampleRate, 50.0f, 20000.0f));
        const Trace trace = runThrough(tracker, c.signal);
        // Checked at the tracker's level too: not one frame accepted over the whole signal, and
        // the final estimate still 0.
        EXPECT_EQ(countAccepted(trace), 0);
        EXPECT_EQ(tracker.predictFrequency(), 0.0f);
    }
}

TEST(NoPitch, ManyNoiseSeedsNeverProduceAnEstimate)
{
    for (std::uint32_t seed = 100; seed < 140; ++seed)
    {
        // Forty seeds, 100 to 139, alternate between the two rates; rate / 2 makes each signal
        // half a second long, 22050 or 24000 samples.
        const double rate = seed % 2 == 0 ? 44100.0 : 48000.0;
        EXPECT_EQ(detectLikeThePlugin(gaussianNoise(0.2, static_cast<int>(rate / 2), seed), rate), 0.0f)
            << "seed " << seed;
    }
}

TEST(NoPitch, RegionTooShortToConfirmAPitchEstimatesZero)
{
    PitchTracker probe;
    ASSERT_TRUE(probe.prepare(48000.0, 50.0f, 20000.0f));
    // The first frame completes after a full window, and acquireFrames - 1 more frames, one hop
    // apart, must confirm it before anything is accepted.
    const int needed = probe.getWindowSize() + (PitchTracker::acquireFrames - 1) * probe.getHopSize();

    ToneSpec spec;
    spec.frequency = 440.0;
    spec.sampleRate = 48000.0;
    std::vector<float> tone = makeTone(spec);

    // Every length below needed, down to an empty region, must give 0; one sample short of needed
    // is the tightest case.
    for (int length : {0, 1, 100, probe.getWindowSize(), needed - 1})
    {
        const std::vector<float> region(tone.begin(), tone.begin() + length);
        EXPECT_EQ(detectLikeThePlugin(region, 48000.0), 0.0f) << "region of " << length << " samples";
    }
    const std::vector<float> region(tone.begin(), tone.begin() + needed);
    // Exactly needed samples are enough to land on 440 Hz within half a hertz.
    EXPECT_NEAR(detectLikeThePlugin(region, 48000.0), 440.0f, 0.5f);
}

// ---------------------------------------------------------------------------------------------------------
// Acquisition and the meaning of tick()'s result.

TEST(Acquisition, FirstAcceptanceComesAfterConfirmingFramesAndEstimatesBeforeItAreZero)
{
    for (double rate : {44100.0, 48000.0})
    {
        ToneSpec spec;
        spec.frequency = 196.0;
        spec.sampleRate = rate;
        spec.waveform = Waveform::Sawtooth;
        PitchTracker tracker;
        ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
        const Trace trace = runThrough(tracker, makeTone(spec));

        // Index of the first sample whose tick accepted a frame; first + 1 is the number of
        // samples fed by then.
        size_t first = 0;
        while (first < trace.accepted.size() && trace.accepted[first] == 0)
            ++first;
        ASSERT_LT(first, trace.accepted.size());

        const size_t expected = static_cast<size_t>(tracker.getWindowSize() +
                                                    (PitchTracker::acquireFrames - 1) * tracker.getHopSize());
        EXPECT_EQ(first + 1, expected) << "samples fed until the first accepted frame";
        // Two periods of the lowest frequency plus confirmation stay short enough for small selections.
        EXPECT_LT(static_cast<double>(first + 1) / rate, 0.1);
        // No estimate leaks out before acceptance: every prediction before that sample is 0.
        for (size_t i = 0; i < first; ++i)
            ASSERT_EQ(trace.predicted[i], 0.0f) << "at sample " << i;
        EXPECT_LT(std::abs(centsBetween(trace.predicted[first], 196.0)), 5.0);
    }
}

TEST(Acquisition, TicksReturnOneOnlyWhereAFrameCompletes)
{
    ToneSpec spec;
    spec.frequency = 330.0;
    spec.sampleRate = 44100.0;
    spec.seconds = 1.0;
    spec.waveform = Waveform::Square;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    const Trace trace = runThrough(tracker, makeTone(spec));

    int frames = 0;
    int acceptedFrames = 0;
    for (size_t i = 0; i < trace.accepted.size(); ++i)
    {
        const long fed = static_cast<long>(i) + 1;
        // Frames end once a full window has been fed and then once every hop: with a window of
        // 1000 and a hop of 250, at 1000, 1250 and 1500 samples fed.
        const bool frameEnds =
            fed >= tracker.getWindowSize() && (fed - tracker.getWindowSize()) % tracker.getHopSize() == 0;
        frames += frameEnds ? 1 : 0;
        if (trace.accepted[i] != 0)
        {
            ++acceptedFrames;
            EXPECT_TRUE(frameEnds) << "tick returned 1 between frames at sample " << i;
        }
    }
    // On a steady tone every frame after the confirming ones is accepted.
    EXPECT_EQ(acceptedFrames, frames - (PitchTracker::acquireFrames - 1));
}

TEST(Acquisition, PredictedFrequencyFollowsTheTrackedOne)
{
    ToneSpec spec;
    spec.frequency = 220.0;
    spec.sampleRate = 48000.0;
    spec.seconds = 1.0;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    const Trace trace = runThrough(tracker, makeTone(spec));
    // Predicted and tracked frequencies must match at every sample, including the zeros before
    // acquisition.
    for (size_t i = 0; i < trace.predicted.size(); ++i)
        ASSERT_EQ(trace.predicted[i], trace.frequency[i]) << "at sample " << i;
    // 0.22 Hz is a tenth of a percent of 220 Hz.
    EXPECT_NEAR(tracker.predictFrequency(), 220.0f, 0.22f);
    EXPECT_GT(tracker.getClarity(), 0.99f);
}

// Clean sines are measured to a tenth of a percent, well inside what tuning by ear can resolve.
TEST(Acquisition, CleanSinesWithinATenthOfAPercent)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (double frequency : {55.0, 220.0, 1760.0, 3951.07})
        {
            ToneSpec spec;
            spec.frequency = frequency;
            spec.sampleRate = rate;
            const float detected = detectLikeThePlugin(makeTone(spec), rate);
            // The ratio bound scales with pitch: at 55 Hz it allows 0.055 Hz, at 3951.07 Hz about
            // 3.95 Hz.
            EXPECT_NEAR(detected / frequency, 1.0, 0.001) << frequency << " Hz at " << rate << " Hz";
        }
    }
}

// Signals a musician actually selects: the region may start before the note, the note may decay, be quiet,
// or ride on an offset.
TEST(Acquisition, RealisticRegionsLandWithinFiveCents)
{
    struct Case
    {
        const char* name;
        double frequency;
        std::vector<float> signal;
    };
    const double rate = 44100.0;
    // The lambda reads rate by reference, so every case is made at 44.1 kHz.
    auto tone = [&](Waveform waveform, double frequency, double seconds)
    {
        ToneSpec spec;
        spec.waveform = waveform;
        spec.frequency = frequency;
        spec.sampleRate = rate;
        spec.seconds = seconds;
        return makeTone(spec);
    };

    std::vector<Case> cases;
    // 4410 samples are 100 ms at 44.1 kHz.
    cases.push_back({"100 ms of silence before the note", 261.63,
                     concatenate(std::vector<float>(4410, 0.0f), tone(Waveform::Sawtooth, 261.63, 0.4))});
    cases.push_back({"noise floor before the note", 392.0,
                     concatenate(gaussianNoise(0.003, 6000, 11), tone(Waveform::Square, 392.0, 0.4))});

    std::vector<float> decaying = tone(Waveform::Sawtooth, 82.41, 0.6);
    for (size_t i = 0; i < decaying.size(); ++i)
        decaying[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / (0.15 * rate)));
    cases.push_back({"fast decaying low E", 82.41, decaying});

    std::vector<float> quiet = tone(Waveform::WeakFundamental, 146.83, 0.4);
    for (auto& v : quiet)
        v *= 0.005f;
    cases.push_back({"note at -46 dBFS", 146.83, quiet});

    ToneSpec offset;
    offset.frequency = 659.26;
    offset.sampleRate = rate;
    offset.dcOffset = 0.3;
    cases.push_back({"note on a DC offset", 659.26, makeTone(offset)});

    for (const auto& c : cases)
    {
        const float detected = detectLikeThePlugin(c.signal, rate);
        // Five cents is 5/1200 of an octave, a frequency ratio of about 1.0029.
        EXPECT_LT(std::abs(centsBetween(detected, c.frequency)), 5.0) << c.name << ": " << detected << " Hz";
    }
}

} // namespace
