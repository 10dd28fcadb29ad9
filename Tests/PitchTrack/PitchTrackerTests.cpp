/*
 * Tests PitchTracker by feeding it one sample at a time through tick(), in two ways.
 * detectLikeThePlugin stops at the first accepted frame and reads one estimate. runThrough
 * records, for every sample, tick's result and the tracked and predicted frequency in a Trace.
 * Expected timings are built from the tracker's own window size, hop size and acquireFrames, so
 * the checks follow whatever sizes prepare chose. Each tracker is prepared before it ticks, and
 * the lifecycle tests cover refused set-ups, release, reset and preparing again.
 */
#include "Signals.h"

#include "pitchtrack/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using pitchtrack::PitchTracker;
using namespace testsupport;

/** Runs the detector the way the plug-in does on a selected region: set up for 50..20000 Hz, feed the region
    from its start, stop at the first tick that returns non-zero, then ask for the estimate and release. */
float detectLikeThePlugin(const std::vector<float>& region, double sampleRate)
{
    // The detector is local to the call, so nothing from an earlier region can affect this
    // estimate.
    PitchTracker detector;
    // prepare's result is not checked here; with an unusable rate the answer is whatever an
    // unprepared detector reports.
    detector.prepare(sampleRate, 50.0f, 20000.0f);
    // Because the loop stops at the first non-zero tick, the estimate comes from the first
    // accepted frame, and later audio in the region never reaches the detector.
    for (float sample : region)
        if (detector.tick(sample) != 0)
            break;
    const float detected = detector.predictFrequency();
    // Release comes after the read because a released detector reports 0.
    detector.release();
    return detected;
}

// Semitones and a few off-grid values from the low E of a bass region up to 4 kHz.
const std::vector<double> tableFrequencies = {50.0,   55.0,   61.7,   73.4,   82.41,  98.0,   110.0,   123.5,
                                              146.83, 174.6,  207.65, 246.94, 293.66, 349.23, 415.3,   440.0,
                                              523.25, 622.25, 739.99, 880.0,  1046.5, 1234.5, 1479.98, 1760.0,
                                              2093.0, 2489.0, 2960.0, 3333.3, 3520.0, 4000.0};

// Four waveforms by 30 table frequencies give 120 tones for each parameter case.
const std::vector<Waveform> tableWaveforms = {Waveform::Sine, Waveform::Sawtooth, Waveform::Square,
                                              Waveform::WeakFundamental};

// A condition decides both how each tone is disturbed and which tolerance it is judged by.
enum class Condition
{
    Clean,
    Noise20dB,
    Vibrato20Cents,
};

struct TableCase
{
    double sampleRate;
    Condition condition;
};

// A value outside the enum prints as "?" in names and summaries.
std::string conditionName(Condition condition)
{
    switch (condition)
    {
    case Condition::Clean:
        return "Clean";
    case Condition::Noise20dB:
        return "Noise20dB";
    case Condition::Vibrato20Cents:
        return "Vibrato20Cents";
    }
    return "?";
}

// 5, 10 and 25 cents for clean tones, tones at 20 dB SNR and tones with 20-cent vibrato; any other
// value gets 0.
double toleranceCents(Condition condition)
{
    switch (condition)
    {
    case Condition::Clean:
        return 5.0;
    case Condition::Noise20dB:
        return 10.0;
    case Condition::Vibrato20Cents:
        return 25.0;
    }
    return 0.0;
}

// GoogleTest calls this to describe a failing parameter readably.
void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << conditionName(c.condition) << " @ " << c.sampleRate << " Hz";
}

class DetectionTable : public ::testing::TestWithParam<TableCase>
{
};

// Every tone of the table, run the way the plug-in runs it, must land within the condition's tolerance;
// the share of octave errors is checked on its own as the musician's minimum.
TEST_P(DetectionTable, LandsWithinToleranceOfTheTruePitch)
{
    const TableCase param = GetParam();
    const double tolerance = toleranceCents(param.condition);

    int cases = 0;
    int outside = 0;
    int octaveErrors = 0;
    double worst = 0.0;
    std::ostringstream failures;

    for (Waveform waveform : tableWaveforms)
    {
        for (size_t i = 0; i < tableFrequencies.size(); ++i)
        {
            ToneSpec spec;
            spec.waveform = waveform;
            spec.frequency = tableFrequencies[i];
            spec.sampleRate = param.sampleRate;
            spec.seconds = 0.25;
            // Offsetting the start phase by index and by the waveform's enum value keeps the tones
            // from sharing one starting point in their cycle.
            spec.startPhase = 0.37 * static_cast<double>(i) + static_cast<double>(waveform);
            // Example: index 2 with a waveform whose enum value is 3 gives 1000 + 14 + 3 = 1017.
            spec.noiseSeed = static_cast<std::uint32_t>(1000 + i * 7 + static_cast<size_t>(waveform));
            if (param.condition == Condition::Noise20dB)
                spec.snrDb = 20.0;
            if (param.condition == Condition::Vibrato20Cents)
            {
                spec.vibratoCents = 20.0;
                // Rates run 4.5 to 6.4 Hz in 0.1 Hz steps and start over every 20 indices.
                spec.vibratoRate = 4.5 + 0.1 * static_cast<double>(i % 20);
            }

            const float detected = detectLikeThePlugin(makeTone(spec), spec.sampleRate);
            ++cases;
            // When no pitch is found the error becomes infinity cents: outside the tolerance,
            // included in worst, but not an octave error.
            const double cents = detected > 0.0f ? centsBetween(detected, spec.frequency)
                                                 : std::numeric_limits<double>::infinity();
            worst = std::max(worst, std::abs(cents));
            // Negating the comparison also sends a NaN error to the failure list.
            if (!(std::abs(cents) <= tolerance))
            {
                ++outside;
                failures << "  " << waveformName(waveform) << " " << spec.frequency << " Hz -> " << detected
                         << " Hz (" << cents << " cents)\n";
            }
            // Beyond 600 cents means at least half an octave off; this is counted only for tones
            // that yielded a pitch.
            if (detected > 0.0f && std::abs(cents) > 600.0)
                ++octaveErrors;
        }
    }

    EXPECT_EQ(outside, 0) << outside << " of " << cases << " tones outside +-" << tolerance << " cents:\n"
                          << failures.str();
    // cases / 50 is 2 for the 120 tones.
    EXPECT_LE(octaveErrors, cases / 50) << "octave errors in " << octaveErrors << " of " << cases << " tones";
    // The summary goes to standard output on every run, whether the checks pass or fail.
    std::cout << "[          ] " << conditionName(param.condition) << " @ " << param.sampleRate
              << " Hz: worst error " << worst << " cents over " << cases << " tones\n";
}

// Six instances, named for example Clean_44100 by the lambda below.
INSTANTIATE_TEST_SUITE_P(PluginDriven, DetectionTable,
                         ::testing::Values(TableCase{44100.0, Condition::Clean},
                                           TableCase{48000.0, Condition::Clean},
                                           TableCase{44100.0, Condition::Noise20dB},
                                           TableCase{48000.0, Condition::Noise20dB},
                                           TableCase{44100.0, Condition::Vibrato20Cents},
                                           TableCase{48000.0, Condition::Vibrato20Cents}),
                         [](const ::testing::TestParamInfo<TableCase>& info)
                         {
                             return conditionName(info.param.condition) + "_" +
                                    std::to_string(static_cast<int>(info.param.sampleRate));
                         });

} // namespace

namespace
{

// Feeds a whole signal and records, for every sample, what tick() returned and the tracked frequency.
struct Trace
{
    std::vector<int> accepted;
    std::vector<float> frequency;
    // predicted holds predictFrequency() read right after each tick, so it lines up index for
    // index with frequency and accepted.
    std::vector<float> predicted;
};

Trace runThrough(PitchTracker& tracker, const std::vector<float>& signal)
{
    Trace trace;
    // Reserving the full length up front means the loop below only appends.
    trace.accepted.reserve(signal.size());
    trace.frequency.reserve(signal.size());
    trace.predicted.reserve(signal.size());
    for (float sample : signal)
    {
        // Tick comes first and the reads follow, so entry i reflects the state after sample i.
        trace.accepted.push_back(tracker.tick(sample));
        trace.frequency.push_back(tracker.getFrequency());
        trace.predicted.push_back(tracker.predictFrequency());
    }
    return trace;
}

int countAccepted(const Trace& trace)
{
    int count = 0;
    for (int a : trace.accepted)
        count += a != 0 ? 1 : 0;
    return count;
}

// first is taken by value, so the caller's vector is untouched; the copy is extended and returned.
std::vector<float> concatenate(std::vector<float> first, const std::vector<float>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// ---------------------------------------------------------------------------------------------------------
// Signals without a pitch must leave the plug-in's tuning alone: no accepted frame, estimate 0.

struct NoPitchCase
{
    const char* name;
    double sampleRate;
    std::vector<float> signal;
};

TEST(NoPitch, SilenceAndWhiteNoiseAreNeverAcceptedAndEstimateZero)
{
    // Two seconds at each rate: 2 × 44100 and 2 × 48000 samples.
    const int twoSeconds44 = 88200;
    const int twoSeconds48 = 96000;
    // The noise levels match the names: 0.01 gives 20·log10(0.01) = −40 dB, 0.316 about −10 dB and
    // 1e-4 gives −80 dB. The constant 0.25 is a DC level with no period at all.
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
        // Each signal goes through both paths: the plug-in's single estimate, and a full run that
        // must accept no frame and end with estimate 0.
        EXPECT_EQ(detectLikeThePlugin(c.signal, c.sampleRate), 0.0f);

        PitchTracker tracker;
        ASSERT_TRUE(tracker.prepare(c.sampleRate, 50.0f, 20000.0f));
        const Trace trace = runThrough(tracker, c.signal);
        EXPECT_EQ(countAccepted(trace), 0);
        EXPECT_EQ(tracker.predictFrequency(), 0.0f);
    }
}

TEST(NoPitch, ManyNoiseSeedsNeverProduceAnEstimate)
{
    // Forty seeds from 100 to 139 alternate between the rates, even at 44100 Hz and odd at 48000
    // Hz, each giving half a second of noise at level 0.2.
    for (std::uint32_t seed = 100; seed < 140; ++seed)
    {
        const double rate = seed % 2 == 0 ? 44100.0 : 48000.0;
        EXPECT_EQ(detectLikeThePlugin(gaussianNoise(0.2, static_cast<int>(rate / 2), seed), rate), 0.0f)
            << "seed " << seed;
    }
}

TEST(NoPitch, RegionTooShortToConfirmAPitchEstimatesZero)
{
    PitchTracker probe;
    ASSERT_TRUE(probe.prepare(48000.0, 50.0f, 20000.0f));
    // needed is the sample count at which the acquireFrames-th frame completes: one window plus a
    // hop for each further confirming frame.
    const int needed = probe.getWindowSize() + (PitchTracker::acquireFrames - 1) * probe.getHopSize();

    ToneSpec spec;
    spec.frequency = 440.0;
    spec.sampleRate = 48000.0;
    std::vector<float> tone = makeTone(spec);

    // Every length short of needed must give 0, including an empty region, a single sample and
    // exactly one window.
    for (int length : {0, 1, 100, probe.getWindowSize(), needed - 1})
    {
        const std::vector<float> region(tone.begin(), tone.begin() + length);
        EXPECT_EQ(detectLikeThePlugin(region, 48000.0), 0.0f) << "region of " << length << " samples";
    }
    // With exactly needed samples, the last confirming frame completes on the final sample and the
    // estimate must be within 0.5 Hz of 440 Hz.
    const std::vector<float> region(tone.begin(), tone.begin() + needed);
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

        // first becomes the index of the first sample whose tick returned non-zero.
        size_t first = 0;
        while (first < trace.accepted.size() && trace.accepted[first] == 0)
            ++first;
        // Stops the test if the tone is never accepted, before the indexing below relies on first.
        ASSERT_LT(first, trace.accepted.size());

        // Samples fed until acceptance: one full window, then one hop for each confirming frame
        // after the first.
        const size_t expected = static_cast<size_t>(tracker.getWindowSize() +
                                                    (PitchTracker::acquireFrames - 1) * tracker.getHopSize());
        EXPECT_EQ(first + 1, expected) << "samples fed until the first accepted frame";
        // Two periods of the lowest frequency plus confirmation stay short enough for small selections.
        EXPECT_LT(static_cast<double>(first + 1) / rate, 0.1);
        // Before acceptance the prediction must be exactly 0, and at the accepting sample it must
        // already be within 5 cents of 196 Hz.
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
        // fed counts samples including this one, so frames end at fed = window, window + hop,
        // window + 2·hop and so on.
        const long fed = static_cast<long>(i) + 1;
        const bool frameEnds =
            fed >= tracker.getWindowSize() && (fed - tracker.getWindowSize()) % tracker.getHopSize() == 0;
        frames += frameEnds ? 1 : 0;
        // A non-zero tick is allowed only where a frame ends.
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
    // On a steady tone the prediction must equal the tracked frequency at every sample, before and
    // after acquisition.
    for (size_t i = 0; i < trace.predicted.size(); ++i)
        ASSERT_EQ(trace.predicted[i], trace.frequency[i]) << "at sample " << i;
    // 0.22 Hz is 0.1 percent of 220 Hz.
    EXPECT_NEAR(tracker.predictFrequency(), 220.0f, 0.22f);
    EXPECT_GT(tracker.getClarity(), 0.99f);
}

// Clean sines are measured to a tenth of a percent, well inside what tuning by ear can resolve.
TEST(Acquisition, CleanSinesWithinATenthOfAPercent)
{
    // Twelve combinations: three rates by four frequencies from 55 Hz to about 3951 Hz.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (double frequency : {55.0, 220.0, 1760.0, 3951.07})
        {
            ToneSpec spec;
            spec.frequency = frequency;
            spec.sampleRate = rate;
            const float detected = detectLikeThePlugin(makeTone(spec), rate);
            // A ratio within 0.001 is about 1.7 cents, since 1200·log2(1.001) ≈ 1.73.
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
    // 4410 zeros are 100 ms at 44100 Hz before a 0.4 s sawtooth.
    cases.push_back({"100 ms of silence before the note", 261.63,
                     concatenate(std::vector<float>(4410, 0.0f), tone(Waveform::Sawtooth, 261.63, 0.4))});
    // 6000 samples, about 136 ms, of a low noise floor at level 0.003 precede the note.
    cases.push_back({"noise floor before the note", 392.0,
                     concatenate(gaussianNoise(0.003, 6000, 11), tone(Waveform::Square, 392.0, 0.4))});

    std::vector<float> decaying = tone(Waveform::Sawtooth, 82.41, 0.6);
    // The envelope has a 150 ms time constant, so after 0.6 s the level is e^−4, under 2 percent
    // of the start.
    for (size_t i = 0; i < decaying.size(); ++i)
        decaying[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / (0.15 * rate)));
    cases.push_back({"fast decaying low E", 82.41, decaying});

    std::vector<float> quiet = tone(Waveform::WeakFundamental, 146.83, 0.4);
    // Scaling by 0.005 gives 20·log10(0.005) ≈ −46 dB, matching the case name.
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
        // Each signal is detected from its start, so an early wrong acceptance on the leading
        // silence or noise would fail this check.
        const float detected = detectLikeThePlugin(c.signal, rate);
        EXPECT_LT(std::abs(centsBetween(detected, c.frequency)), 5.0) << c.name << ": " << detected << " Hz";
    }
}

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
    // One equal-tempered semitone up, about 233.08 Hz.
    second.frequency = 220.0 * std::pow(2.0, 1.0 / 12.0);
    const std::vector<float> signal = concatenate(makeTone(first), makeTone(second));
    // step is the index of the first sample of the second note.
    const size_t step = makeTone(first).size();

    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
    const Trace trace = runThrough(tracker, signal);

    // The last sample of the first note must still report the first pitch.
    EXPECT_LT(std::abs(centsBetween(trace.frequency[step - 1], first.frequency)), 5.0);
    // The window fills with the new note after one window; two confirming hops later it must be tracked.
    const size_t deadline = step + static_cast<size_t>(tracker.getWindowSize() + 2 * tracker.getHopSize());
    // The signal must run past the deadline, or the loop below would check nothing.
    ASSERT_LT(deadline, signal.size());
    for (size_t i = deadline; i < signal.size(); ++i)
        ASSERT_LT(std::abs(centsBetween(trace.frequency[i], second.frequency)), 5.0) << "at sample " << i;
    // While the window straddles both notes it reports the old pitch (a frame may pull it by less than the
    // tracker's tolerance), the new pitch or nothing: never a wild value.
    for (size_t i = step; i < deadline; ++i)
    {
        const float f = trace.frequency[i];
        // Converts the tracker's relative tolerance to cents: a ratio r gives 1200·log2(1 + r)
        // cents.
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
    // lowest starts far above any real pitch and highest at 0, so the first accepted frame sets
    // both.
    float lowest = 1.0e9f;
    float highest = 0.0f;
    for (size_t i = 0; i < trace.accepted.size(); ++i)
    {
        if (trace.accepted[i] == 0)
            continue;
        ++accepted;
        lowest = std::min(lowest, trace.frequency[i]);
        highest = std::max(highest, trace.frequency[i]);
        // Every accepted frame must stay within 25 cents of the centre frequency.
        EXPECT_LT(std::abs(centsBetween(trace.frequency[i], spec.frequency)), 25.0) << "at sample " << i;
    }
    // This count is one less than the number of frames that complete. The bound below therefore
    // lets two more frames go unaccepted than confirmation alone would.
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
    // After the 0.5 s note comes either half a second of silence or a second of noise at level
    // 0.1.
    const std::vector<Case> cases = {{"silence", std::vector<float>(22050, 0.0f)},
                                     {"white noise", gaussianNoise(0.1, 44100, 21)}};
    for (const auto& c : cases)
    {
        PitchTracker tracker;
        ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
        const Trace trace = runThrough(tracker, concatenate(note, c.after));
        // The note must be tracked on its last sample, so the zeros checked below mean the pitch
        // was dropped, not that it was never found.
        EXPECT_GT(trace.frequency[note.size() - 1], 0.0f) << c.name;
        // By the end of the tail the tracked frequency, the prediction and the clarity must all be
        // back to 0.
        EXPECT_EQ(tracker.getFrequency(), 0.0f) << c.name;
        EXPECT_EQ(tracker.predictFrequency(), 0.0f) << c.name;
        EXPECT_EQ(tracker.getClarity(), 0.0f) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Set-up, release and odd input.

TEST(Lifecycle, UnusableSetUpIsRefusedAndLeavesADetectorThatReportsNothing)
{
    struct Case
    {
        double rate;
        float lowest;
        float highest;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each set of arguments must be refused. The list covers a bad rate (zero, negative, NaN), a
    // bad lowest frequency (zero, negative, NaN), an inverted or empty range and an infinite
    // highest frequency. It also has a 1e-3 Hz lowest frequency, a period of 44,100,000 samples at
    // 44100 Hz.
    const std::vector<Case> cases = {
        {0.0, 50.0f, 20000.0f},      {-44100.0, 50.0f, 20000.0f}, {44100.0, 0.0f, 20000.0f},
        {44100.0, -50.0f, 20000.0f}, {44100.0, 500.0f, 400.0f},   {44100.0, 50.0f, 50.0f},
        {44100.0, nan, 20000.0f},    {44100.0, 50.0f, inf},       {static_cast<double>(nan), 50.0f, 20000.0f},
        {44100.0, 1.0e-3f, 20000.0f}};
    ToneSpec spec;
    spec.sampleRate = 44100.0;
    const std::vector<float> tone = makeTone(spec);
    for (const auto& c : cases)
    {
        PitchTracker tracker;
        EXPECT_FALSE(tracker.prepare(c.rate, c.lowest, c.highest))
            << c.rate << " Hz, " << c.lowest << ".." << c.highest;
        EXPECT_FALSE(tracker.isPrepared());
        // After a refusal no sample may be accepted, and the estimate stays 0.
        for (float sample : tone)
            ASSERT_EQ(tracker.tick(sample), 0);
        EXPECT_EQ(tracker.predictFrequency(), 0.0f);
    }
}

TEST(Lifecycle, ReleasedDetectorReportsNothingAndCanBeSetUpAgain)
{
    ToneSpec spec;
    spec.frequency = 523.25;
    spec.sampleRate = 44100.0;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    runThrough(tracker, makeTone(spec));
    ASSERT_GT(tracker.predictFrequency(), 0.0f);

    // Release must clear the estimate and the window size, and tick must then accept nothing.
    tracker.release();
    EXPECT_FALSE(tracker.isPrepared());
    EXPECT_EQ(tracker.predictFrequency(), 0.0f);
    EXPECT_EQ(tracker.getWindowSize(), 0);
    for (float sample : makeTone(spec))
        ASSERT_EQ(tracker.tick(sample), 0);

    // Preparing again at 96000 Hz must give a working detector that finds the same note within 5
    // cents.
    spec.sampleRate = 96000.0;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    runThrough(tracker, makeTone(spec));
    EXPECT_LT(std::abs(centsBetween(tracker.predictFrequency(), spec.frequency)), 5.0);
}

TEST(Lifecycle, ResetForgetsThePitchAndTheAudioHistory)
{
    ToneSpec spec;
    spec.frequency = 98.0;
    spec.sampleRate = 48000.0;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(spec.sampleRate, 50.0f, 20000.0f));
    runThrough(tracker, makeTone(spec));
    ASSERT_GT(tracker.getFrequency(), 0.0f);

    tracker.reset();
    EXPECT_EQ(tracker.getFrequency(), 0.0f);
    // A different note right after the reset is acquired as quickly as from a fresh start, untouched by the
    // old one.
    spec.frequency = 1318.5;
    const Trace trace = runThrough(tracker, makeTone(spec));
    size_t first = 0;
    while (first < trace.accepted.size() && trace.accepted[first] == 0)
        ++first;
    // Acquisition after the reset takes exactly one window plus one hop per further confirming
    // frame, the count a fresh tracker needs.
    EXPECT_EQ(first + 1, static_cast<size_t>(tracker.getWindowSize() +
                                             (PitchTracker::acquireFrames - 1) * tracker.getHopSize()));
    EXPECT_LT(std::abs(centsBetween(tracker.getFrequency(), spec.frequency)), 5.0);
}

TEST(Lifecycle, HighestFrequencyAboveNyquistIsLimitedToTheSampleRate)
{
    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(22050.0, 50.0f, 20000.0f));
    // 22050 / 20000 is only 1.1 samples, yet the shortest period must not drop below 2. A 3000 Hz
    // sawtooth, about 7.35 samples per period, must still be detected within 5 cents.
    EXPECT_GE(tracker.getMinimumPeriod(), 2);
    ToneSpec spec;
    spec.frequency = 3000.0;
    spec.sampleRate = 22050.0;
    spec.waveform = Waveform::Sawtooth;
    EXPECT_LT(std::abs(centsBetween(detectLikeThePlugin(makeTone(spec), 22050.0), 3000.0)), 5.0);
}

TEST(Lifecycle, PeriodRangeCoversTheLowestFrequency)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        PitchTracker tracker;
        ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
        // At 48000 Hz, for example: longest period above 960 samples, a window of at least two of
        // those periods, and a shortest period of at most 2 + 2 = 4 samples.
        EXPECT_GT(tracker.getMaximumPeriod(), rate / 50.0) << rate;
        EXPECT_GE(tracker.getWindowSize(), 2 * tracker.getMaximumPeriod()) << rate;
        EXPECT_LE(tracker.getMinimumPeriod(), static_cast<int>(rate / 20000.0) + 2) << rate;
    }
}

TEST(Robustness, NonFiniteSamplesDoNotPoisonTheDetector)
{
    const double rate = 48000.0;
    std::vector<float> junk(3000, std::numeric_limits<float>::quiet_NaN());
    // Every third index carries an infinity, positive at even indices and negative at odd ones;
    // the rest stay NaN.
    for (size_t i = 0; i < junk.size(); i += 3)
        junk[i] =
            i % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    ToneSpec spec;
    spec.frequency = 277.18;
    spec.sampleRate = rate;
    spec.seconds = 0.5;

    PitchTracker tracker;
    ASSERT_TRUE(tracker.prepare(rate, 50.0f, 20000.0f));
    const Trace trace = runThrough(tracker, concatenate(junk, makeTone(spec)));
    // No recorded frequency may be NaN or infinite, and the tone after the junk must still end
    // within 5 cents.
    for (float f : trace.frequency)
        ASSERT_TRUE(std::isfinite(f));
    EXPECT_LT(std::abs(centsBetween(tracker.getFrequency(), spec.frequency)), 5.0);
}

} // namespace
