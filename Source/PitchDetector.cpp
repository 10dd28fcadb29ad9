/*
 * Converts a detected pitch into a semitone and cent offset to A440, and tracks the pitch of a
 * sample region on its own thread. startDetection records the region and the sample's generation;
 * run calls detectPitch, which copies short blocks under the sample's lock and feeds the tracker
 * outside it until a pitch is reported or the region ends.
 */
#include "PitchDetector.h"

#include <pitchtrack/PitchTracker.h>

#include <cmath>
#include <vector>

std::optional<TuningOffset> tuningToA440(double detectedPitch)
{
    if (!(detectedPitch > 0.0) || !std::isfinite(detectedPitch))
        return std::nullopt;

    // Example: 300 Hz gives 6.63, so 6 semitones and 63 cents; 100 Hz gives 25.65, folded to 1.65.
    // fmod keeps the sign and the casts cut toward zero.
    double semitones = 12.0 * std::log2(440.0 / detectedPitch);
    if (semitones < -12.0 || semitones > 12.0)
        semitones = std::fmod(semitones, 12.0);

    TuningOffset offset;
    offset.semitones = (int)semitones;
    offset.cents = (int)((semitones - offset.semitones) * 100.0);
    return offset;
}

PitchDetector::PitchDetector() : juce::Thread("Pitch_Detector") {}

PitchDetector::~PitchDetector()
{
    stopThread(1000);
}

bool PitchDetector::startDetection(juce::AudioBuffer<float>& sample, int start, int end, double rate,
                                   const juce::CriticalSection& guard, const juce::uint32& generation)
{
    // The running detection reads these fields: a request made meanwhile leaves them alone.
    if (isThreadRunning())
        return false;

    {
        const juce::ScopedLock sl(guard);
        // Read under the guard so it matches the sample installed now; detection stops once it no
        // longer does.
        requestedGeneration = generation;
    }
    sampleToAnalyse = &sample;
    startSample = start;
    endSample = end;
    sampleRate = rate;
    sampleGuard = &guard;
    sampleGeneration = &generation;
    return startThread();
}

void PitchDetector::run()
{
    if (sampleToAnalyse == nullptr)
        return;
    detectPitch();
    signalThreadShouldExit();
}

void PitchDetector::detectPitch()
{
    detectedPitch = 0.0;
    samplesFed = 0;
    if (sampleToAnalyse == nullptr || endSample < startSample)
        return;

    pitchtrack::PitchTracker tracker;
    if (!tracker.prepare(sampleRate, lowestFrequency, highestFrequency))
        return;

    std::vector<float> block((size_t)readBlockSize);
    // Stands in when no guard was given, so the read always takes a lock; exit requests count only
    // when running as this thread.
    const juce::CriticalSection unguarded;
    const bool onOwnThread = juce::Thread::getCurrentThread() == this;
    juce::int64 position = startSample;
    juce::int64 fed = 0;

    for (;;)
    {
        if (onOwnThread && threadShouldExit())
            return;

        int count = 0;
        {
            const juce::ScopedLock lock(sampleGuard != nullptr ? *sampleGuard : unguarded);
            if (sampleGeneration != nullptr && *sampleGeneration != requestedGeneration)
                return; // another sample was installed: its data is not ours to analyse

            const auto& sample = *sampleToAnalyse;
            const juce::int64 first = juce::jmax(position, (juce::int64)0);
            // A break here (no channels, or the region used up) still predicts from what was fed,
            // unlike the returns, which leave 0.
            const juce::int64 last =
                juce::jmin((juce::int64)endSample, (juce::int64)sample.getNumSamples() - 1);
            if (sample.getNumChannels() == 0 || first > last)
                break;

            position = first;
            count = (int)juce::jmin((juce::int64)readBlockSize, last - first + 1);
            const float* left = sample.getReadPointer(0, (int)first);
            if (sample.getNumChannels() == 2)
            {
                const float* right = sample.getReadPointer(1, (int)first);
                for (int i = 0; i < count; ++i)
                    block[(size_t)i] = (left[i] + right[i]) * 0.5f;
            }
            else
            {
                std::copy(left, left + count, block.begin());
            }
        }

        bool found = false;
        int used = 0;
        // Stops at the first tick that reports a pitch; position advances only past what was fed.
        while (used < count && !found)
            found = tracker.tick(block[(size_t)used++]) != 0;
        fed += used;
        position += used;
        samplesFed = fed;
        if (found)
            break;
    }

    detectedPitch = (double)tracker.predictFrequency();
}
