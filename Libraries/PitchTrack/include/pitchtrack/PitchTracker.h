#pragma once

#include <array>
#include <memory>
#include <vector>

namespace pitchtrack
{

/**
    Monophonic pitch detector fed one sample at a time.

    Every hop it analyses the most recent window with the normalised square difference function
    (autocorrelation through a real FFT, normalised by the frame energy), picks the first strong key maximum
    and refines the period with parabolic interpolation over the peak and its multiples. A small tracker on
    top only accepts a pitch once several consecutive frames are clear and agree, so the first accepted frame
    already carries a trustworthy estimate.

    prepare() and release() allocate and free; tick(), reset() and the getters never allocate.
*/
class PitchTracker
{
public:
    /** Frames needed, in a row, before a first pitch is accepted. */
    static constexpr int acquireFrames = 3;
    /** Frames needed, in a row, before a tracked pitch moves to an unrelated new pitch. */
    static constexpr int switchFrames = 2;
    /** Minimum frame clarity for a frame to count towards acquiring or switching. */
    static constexpr float acquireClarity = 0.9f;
    /** Minimum frame clarity for a frame to update a pitch that is already tracked. */
    static constexpr float holdClarity = 0.8f;
    /** Relative distance within which two estimates count as the same pitch (about 27 cents). */
    static constexpr float pitchTolerance = 1.0f / 64.0f;
    /** Consecutive frames without an accepted estimate after which a tracked pitch is dropped. */
    static constexpr int maxUnacceptedFrames = 4;
    /** Frames whose RMS (after removing their mean) lies below this level are treated as silence. */
    static constexpr float silenceThresholdDb = -70.0f;

    PitchTracker();
    ~PitchTracker();

    PitchTracker(const PitchTracker&) = delete;
    PitchTracker& operator=(const PitchTracker&) = delete;

    /**
        Sets the detector up for a sample rate and a frequency range, allocating everything it needs.
        Returns false (and leaves the detector released) when the arguments are unusable: a non-positive or
        non-finite rate or frequency, a lowest frequency not below the highest, or a window that would be
        unreasonably large. The highest frequency is limited to what the sample rate can represent.
    */
    bool prepare(double sampleRate, float lowestFrequency, float highestFrequency);

    /** Frees all memory; tick() then returns 0 and every estimate reads 0 until prepare() is called again. */
    void release();

    /** Forgets the audio history and the tracked pitch without reallocating. */
    void reset();

    bool isPrepared() const noexcept { return prepared; }

    /**
        Feeds one sample. Returns 1 on the sample at which an analysis frame completes and its estimate is
        accepted by the tracker, 0 otherwise. Non-finite samples are treated as 0.
    */
    int tick(float sample) noexcept;

    /** The current pitch estimate in Hz: the tracked pitch, or 0 when there is none. */
    float predictFrequency() const noexcept { return trackedFrequency; }

    /** The tracked pitch in Hz, or 0 while the pitch is indeterminate. */
    float getFrequency() const noexcept { return trackedFrequency; }

    /** Clarity (0..1) behind the tracked pitch, or 0 while the pitch is indeterminate. */
    float getClarity() const noexcept { return trackedClarity; }

    /** Raw result of the most recent frame: its frequency in Hz (0 when the frame was invalid). */
    float getFrameFrequency() const noexcept { return frameFrequency; }

    /** Raw result of the most recent frame: its clarity (0 when the frame was invalid). */
    float getFrameClarity() const noexcept { return frameClarity; }

    /** Samples per analysis window; the first frame completes after this many samples. */
    int getWindowSize() const noexcept { return windowSize; }

    /** Samples between two analysis frames. */
    int getHopSize() const noexcept { return hopSize; }

    /** Shortest and longest period (in samples) the analysis searches. */
    int getMinimumPeriod() const noexcept { return minLag; }
    int getMaximumPeriod() const noexcept { return maxLag; }

private:
    struct FrameEstimate
    {
        bool valid = false;
        float frequency = 0.0f;
        float clarity = 0.0f;
    };

    FrameEstimate analyseFrame() noexcept;
    bool findKeyMaximum(float& lag, float& value) noexcept;
    void exactPeak(float estimate, float& lag, float& height) const noexcept;
    float refinePeriod(float firstPeakLag, float clarity) const noexcept;
    int trackFrame(const FrameEstimate& frame) noexcept;
    void clearRun() noexcept;
    void pushRun(float frequency, float clarity) noexcept;
    float runMeanFrequency() const noexcept;
    float runMeanClarity() const noexcept;

    bool prepared = false;
    double rate = 0.0;
    int minLag = 0;
    int maxLag = 0;
    int windowSize = 0;
    int hopSize = 0;
    int fftSize = 0;

    // Audio history (ring) and the counters that schedule frames.
    std::vector<float> history;
    int writePosition = 0;
    int samplesUntilFrame = 0;

    // Analysis buffers.
    struct Fft;
    std::unique_ptr<Fft> fft;
    std::vector<float> frame;
    std::vector<float> correlation;
    std::vector<double> energyPrefix;
    std::vector<float> nsdf;
    std::vector<float> keyMaximumLags;
    std::vector<float> keyMaximumHeights;
    int keyMaximumCount = 0;

    // Tracker state.
    float trackedFrequency = 0.0f;
    float trackedClarity = 0.0f;
    float frameFrequency = 0.0f;
    float frameClarity = 0.0f;
    int unacceptedFrames = 0;
    std::array<float, acquireFrames> runFrequencies{};
    std::array<float, acquireFrames> runClarities{};
    int runLength = 0;
};

} // namespace pitchtrack
