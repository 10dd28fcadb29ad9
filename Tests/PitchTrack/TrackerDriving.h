#pragma once

// Drives the tracker over whole signals, the way the plug-in does and the way the tests watch it.

#include "pitchtrack/PitchTracker.h"

#include <vector>

namespace pitchtests
{

using pitchtrack::PitchTracker;

/** Runs the detector the way the plug-in does on a selected region: set up for 50..20000 Hz, feed the region
    from its start, stop at the first tick that returns non-zero, then ask for the estimate and release. */
inline float detectLikeThePlugin(const std::vector<float>& region, double sampleRate)
{
    PitchTracker detector;
    detector.prepare(sampleRate, 50.0f, 20000.0f);
    for (float sample : region)
        if (detector.tick(sample) != 0)
            break;
    const float detected = detector.predictFrequency();
    detector.release();
    return detected;
}

// Feeds a whole signal and records, for every sample, what tick() returned and the tracked frequency.
struct Trace
{
    std::vector<int> accepted;
    std::vector<float> frequency;
    std::vector<float> predicted;
};

inline Trace runThrough(PitchTracker& tracker, const std::vector<float>& signal)
{
    Trace trace;
    trace.accepted.reserve(signal.size());
    trace.frequency.reserve(signal.size());
    trace.predicted.reserve(signal.size());
    for (float sample : signal)
    {
        trace.accepted.push_back(tracker.tick(sample));
        trace.frequency.push_back(tracker.getFrequency());
        trace.predicted.push_back(tracker.predictFrequency());
    }
    return trace;
}

inline int countAccepted(const Trace& trace)
{
    int count = 0;
    for (int a : trace.accepted)
        count += a != 0 ? 1 : 0;
    return count;
}

inline std::vector<float> concatenate(std::vector<float> first, const std::vector<float>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace pitchtests
