// Every tone of a table, run the way the plug-in runs it, under clean, noisy and wavering conditions.

#include "Signals.h"
#include "TrackerDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using pitchtrack::PitchTracker;
using namespace pitchtests;
using namespace testsupport;

// Semitones and a few off-grid values from the low E of a bass region up to 4 kHz.
const std::vector<double> tableFrequencies = {50.0,   55.0,   61.7,   73.4,   82.41,  98.0,   110.0,   123.5,
                                              146.83, 174.6,  207.65, 246.94, 293.66, 349.23, 415.3,   440.0,
                                              523.25, 622.25, 739.99, 880.0,  1046.5, 1234.5, 1479.98, 1760.0,
                                              2093.0, 2489.0, 2960.0, 3333.3, 3520.0, 4000.0};

// Each of these four waveforms meets every table frequency, so one parameter case covers 4 × 30 =
// 120 tones.
const std::vector<Waveform> tableWaveforms = {Waveform::Sine, Waveform::Sawtooth, Waveform::Square,
                                              Waveform::WeakFundamental};

// A condition picks how each tone is built and, through toleranceCents, how far from the true
// pitch its detection may land.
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

// Used for both the test names and the summary line; a value outside the enum yields "?".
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

// Tolerances widen with the disturbance: 5 cents clean, 10 at 20 dB SNR and 25 under 20-cent
// vibrato; a value outside the enum gets 0.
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

// GoogleTest uses this to print a parameter as, for example, "Noise20dB @ 44100 Hz" instead of raw
// bytes.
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
            // The start phase shifts with the frequency index and the waveform's enum value, so
            // the tones do not all begin at the same point of their cycle.
            spec.startPhase = 0.37 * static_cast<double>(i) + static_cast<double>(waveform);
            // Seeds are fixed per tone: index 3 with a waveform whose enum value is 1 gets 1000 +
            // 21 + 1 = 1022.
            spec.noiseSeed = static_cast<std::uint32_t>(1000 + i * 7 + static_cast<size_t>(waveform));
            if (param.condition == Condition::Noise20dB)
                spec.snrDb = 20.0;
            if (param.condition == Condition::Vibrato20Cents)
            {
                spec.vibratoCents = 20.0;
                // The vibrato rate steps through 4.5, 4.6, … 6.4 Hz as the index grows and starts
                // over every 20 tones.
                spec.vibratoRate = 4.5 + 0.1 * static_cast<double>(i % 20);
            }

            const float detected = detectLikeThePlugin(makeTone(spec), spec.sampleRate);
            ++cases;
            // A result of zero, meaning nothing was found, becomes an infinite error. It then
            // counts as outside, sets worst to infinity and is not counted as an octave error.
            const double cents = detected > 0.0f ? centsBetween(detected, spec.frequency)
                                                 : std::numeric_limits<double>::infinity();
            worst = std::max(worst, std::abs(cents));
            // The comparison is negated so that a NaN error also lands in the failure list.
            if (!(std::abs(cents) <= tolerance))
            {
                ++outside;
                failures << "  " << waveformName(waveform) << " " << spec.frequency << " Hz -> " << detected
                         << " Hz (" << cents << " cents)\n";
            }
            // More than 600 cents is at least half an octave off; only tones that produced a pitch
            // are counted here.
            if (detected > 0.0f && std::abs(cents) > 600.0)
                ++octaveErrors;
        }
    }

    EXPECT_EQ(outside, 0) << outside << " of " << cases << " tones outside +-" << tolerance << " cents:\n"
                          << failures.str();
    // For the 120 tones the integer division allows at most 2 octave errors.
    EXPECT_LE(octaveErrors, cases / 50) << "octave errors in " << octaveErrors << " of " << cases << " tones";
    std::cout << "[          ] " << conditionName(param.condition) << " @ " << param.sampleRate
              << " Hz: worst error " << worst << " cents over " << cases << " tones\n";
}

// Two rates times three conditions give six instances; the lambda below names each one, for
// example Vibrato20Cents_48000.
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
