#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

/** The tuning that makes a detected pitch play as A440: whole semitones and cents, both toward zero. */
struct TuningOffset
{
    int semitones = 0;
    int cents = 0;
};

/** The offset from `detectedPitch` (Hz) up to 440 Hz, folded by octaves into [-12, 12] semitones;
    nothing for a pitch that is not above 0. */
std::optional<TuningOffset> tuningToA440(double detectedPitch);

/**
    Detects the pitch of a region of a sample on a thread of its own ("Pitch_Detector").

    The region's samples are read in short blocks under the lock that guards the sample; a sample swapped in
    while the detection runs (its generation changed) ends the detection without a result, so the detector
    never reads freed data and never reports the pitch of a sample that is gone. The part of the region that
    lies outside the sample is ignored. When the detection ends, the thread signals its listeners
    (juce::Thread::Listener::exitSignalSent) from the detection thread.
*/
class PitchDetector : public juce::Thread
{
public:
    static constexpr float lowestFrequency = 50.0f;
    static constexpr float highestFrequency = 20000.0f;
    /** Samples copied per lock taken. */
    static constexpr int readBlockSize = 4096;

    PitchDetector();
    ~PitchDetector() override;

    /**
        Starts a detection of `sample` from `start` to `end` (both included) at `rate`. `guard` must be held
       by whoever swaps the sample and `generation` (read under `guard`) must change with every swap. Returns
        false, and changes nothing, while a detection is still running.
    */
    bool startDetection(juce::AudioBuffer<float>& sample, int start, int end, double rate,
                        const juce::CriticalSection& guard, const juce::uint32& generation);

    void run() override;

    /** Runs the detection over the requested region and stores `detectedPitch` (0 when nothing is found). */
    void detectPitch();

    /** The number of values the last detection fed to the tracker. */
    juce::int64 getSamplesFed() const noexcept { return samplesFed.load(); }

    juce::AudioBuffer<float>* sampleToAnalyse = nullptr;
    int startSample = 0;
    int endSample = 0;
    double sampleRate = 0.0;
    /** The result of the last detection in Hz; 0 while a detection runs or when it found nothing. */
    std::atomic<double> detectedPitch{0.0};

private:
    const juce::CriticalSection* sampleGuard = nullptr;
    const juce::uint32* sampleGeneration = nullptr;
    juce::uint32 requestedGeneration = 0;
    std::atomic<juce::int64> samplesFed{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PitchDetector)
};
