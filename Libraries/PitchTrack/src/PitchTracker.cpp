/*
 * Turns a stream of samples into pitch reports. prepare derives the lag range, window, hop and
 * transform size from the sample rate and frequency range and sizes every buffer; tick stores each
 * sample in a circular history and, once per hop, analyses a frame and hands the estimate to
 * trackFrame. trackFrame keeps a tracked pitch plus a short run of candidate frames: it acquires a
 * pitch after acquireFrames close, clear frames, folds harmonics and subharmonics back onto it,
 * switches after switchFrames, and drops it after maxUnacceptedFrames unaccepted frames. Until
 * prepare succeeds, tick returns 0.
 */
#include "PitchTrackerFft.h"

#include <algorithm>
#include <cmath>

namespace pitchtrack
{

namespace
{

// Longest period searched, relative to the period of the lowest frequency: a semitone of slack so that a
// tone right at the lowest frequency still has a peak that can be interpolated.
constexpr double lowestFrequencySlack = 1.06;

// Frames analyse at most this many samples; beyond it the arguments are treated as unusable.
constexpr int largestWindow = 1 << 21;

// Largest harmonic number folded back onto a tracked pitch.
constexpr int largestHarmonicFold = 8;

bool isClose(float candidate, float reference)
{
    // The tolerance scales with the reference, so the same ratio is accepted at every pitch.
    return std::abs(candidate - reference) <= reference * PitchTracker::pitchTolerance;
}

} // namespace

PitchTracker::PitchTracker() = default;

PitchTracker::~PitchTracker() = default;

bool PitchTracker::prepare(double sampleRate, float lowestFrequency, float highestFrequency)
{
    // Releasing first means any failed prepare leaves the tracker unprepared, so tick returns 0.
    release();

    if (!std::isfinite(sampleRate) || !std::isfinite(lowestFrequency) || !std::isfinite(highestFrequency))
        return false;
    if (sampleRate <= 0.0 || lowestFrequency <= 0.0f || highestFrequency <= lowestFrequency)
        return false;

    // Example at 48000 Hz: a highest frequency of 1000 gives a shortest lag of 48, while a highest
    // frequency above 24000 is capped there and yields the floor of 2.
    const double usableHighest = std::min(static_cast<double>(highestFrequency), 0.5 * sampleRate);
    const int shortest = std::max(2, static_cast<int>(std::floor(sampleRate / usableHighest)));
    // Example: a lowest frequency of 50 at 48000 Hz gives 1017.6, so longest = 1018 + 2 = 1020.
    const double longestPeriod = lowestFrequencySlack * sampleRate / lowestFrequency;
    if (longestPeriod > largestWindow / 2)
        return false;
    // The extra 2 lets a peak at maxLag be interpolated, because nsdf stores lags up to maxLag +
    // 1.
    const int longest = static_cast<int>(std::ceil(longestPeriod)) + 2;
    if (longest < shortest + 4)
        return false;

    rate = sampleRate;
    minLag = shortest;
    maxLag = longest;
    // Two longest periods per window keep maxLag samples of overlap even at lag maxLag, and a hop
    // of maxLag makes successive frames overlap by half.
    windowSize = 2 * maxLag;
    hopSize = maxLag;
    // With at least windowSize + maxLag + 1 points, the circular autocorrelation of the
    // zero-padded frame does not wrap into lags 0..maxLag+1; for maxLag 1020 that means at least
    // 3062.
    fftSize = kiss_fftr_next_fast_size_real(windowSize + maxLag + 2);

    fft = std::make_unique<Fft>();
    if (!fft->create(fftSize))
    {
        release();
        return false;
    }

    history.assign(static_cast<size_t>(windowSize), 0.0f);
    // Only windowSize samples are copied into the frame, so the tail stays zero as padding.
    frame.assign(static_cast<size_t>(fftSize), 0.0f);
    correlation.assign(static_cast<size_t>(fftSize), 0.0f);
    // Prefix sums of squared samples, one more entry than the window.
    energyPrefix.assign(static_cast<size_t>(windowSize + 1), 0.0);
    nsdf.assign(static_cast<size_t>(maxLag + 2), 0.0f);
    keyMaximumLags.assign(static_cast<size_t>(maxLag + 2), 0.0f);
    keyMaximumHeights.assign(static_cast<size_t>(maxLag + 2), 0.0f);

    prepared = true;
    // reset zeroes the history and schedules the first frame.
    reset();
    return true;
}

void PitchTracker::release()
{
    prepared = false;
    fft.reset();
    history = {};
    frame = {};
    correlation = {};
    energyPrefix = {};
    nsdf = {};
    keyMaximumLags = {};
    keyMaximumHeights = {};
    keyMaximumCount = 0;
    rate = 0.0;
    minLag = maxLag = windowSize = hopSize = fftSize = 0;
    writePosition = 0;
    samplesUntilFrame = 0;
    trackedFrequency = trackedClarity = frameFrequency = frameClarity = 0.0f;
    unacceptedFrames = 0;
    clearRun();
}

void PitchTracker::reset()
{
    std::fill(history.begin(), history.end(), 0.0f);
    writePosition = 0;
    // The first analysis waits for a full window; after that, frames follow every hopSize samples.
    samplesUntilFrame = windowSize;
    trackedFrequency = trackedClarity = frameFrequency = frameClarity = 0.0f;
    unacceptedFrames = 0;
    clearRun();
}

int PitchTracker::tick(float sample) noexcept
{
    if (!prepared)
        return 0;

    // Non-finite samples are stored as 0 so they cannot spread through the transform.
    history[static_cast<size_t>(writePosition)] = std::isfinite(sample) ? sample : 0.0f;
    if (++writePosition == windowSize)
        writePosition = 0;

    if (--samplesUntilFrame > 0)
        return 0;
    samplesUntilFrame = hopSize;

    const FrameEstimate estimate = analyseFrame();
    // These hold the raw per-frame estimate, which is 0 when invalid and separate from the tracked
    // pitch.
    frameFrequency = estimate.valid ? estimate.frequency : 0.0f;
    frameClarity = estimate.valid ? estimate.clarity : 0.0f;
    return trackFrame(estimate);
}

int PitchTracker::trackFrame(const FrameEstimate& estimate) noexcept
{
    if (!estimate.valid)
    {
        // An invalid frame (silence, no crossing, or no peak) drops the tracked pitch at once.
        trackedFrequency = 0.0f;
        trackedClarity = 0.0f;
        unacceptedFrames = 0;
        clearRun();
        return 0;
    }

    const float f = estimate.frequency;
    const float clarity = estimate.clarity;

    if (trackedFrequency <= 0.0f)
    {
        if (clarity < acquireClarity)
        {
            clearRun();
            return 0;
        }
        // The run restarts whenever a frame is not close to the run's mean.
        if (runLength > 0 && !isClose(f, runMeanFrequency()))
            clearRun();
        pushRun(f, clarity);
        if (runLength < acquireFrames)
            return 0;
        trackedFrequency = runMeanFrequency();
        trackedClarity = runMeanClarity();
        unacceptedFrames = 0;
        clearRun();
        return 1;
    }

    if (clarity >= holdClarity)
    {
        // Same pitch, or a harmonic / subharmonic of it: fold back onto the tracked pitch.
        const float ratio = f / trackedFrequency;
        // Example: 300 Hz against 100 gives a ratio of 3, folded to 100; 50 Hz gives 1/0.5 = 2,
        // folded to 100.
        const int harmonic = static_cast<int>(std::lround(ratio >= 1.0f ? ratio : 1.0f / ratio));
        if (harmonic >= 1 && harmonic <= largestHarmonicFold)
        {
            const float folded =
                ratio >= 1.0f ? f / static_cast<float>(harmonic) : f * static_cast<float>(harmonic);
            if (isClose(folded, trackedFrequency))
            {
                trackedFrequency = folded;
                trackedClarity = clarity;
                unacceptedFrames = 0;
                clearRun();
                return 1;
            }
        }
    }

    // An unrelated pitch: move to it only once it is clear and confirmed.
    if (clarity >= acquireClarity)
    {
        if (runLength > 0 && !isClose(f, runMeanFrequency()))
            clearRun();
        pushRun(f, clarity);
        if (runLength >= switchFrames)
        {
            trackedFrequency = runMeanFrequency();
            trackedClarity = runMeanClarity();
            unacceptedFrames = 0;
            clearRun();
            return 1;
        }
    }
    else
    {
        // A frame that is not clear enough breaks the candidate run.
        clearRun();
    }

    // unacceptedFrames resets only on acceptance, so it counts frames since the last accepted one.
    if (++unacceptedFrames >= maxUnacceptedFrames)
    {
        trackedFrequency = 0.0f;
        trackedClarity = 0.0f;
        unacceptedFrames = 0;
    }
    return 0;
}

void PitchTracker::clearRun() noexcept
{
    runLength = 0;
}

void PitchTracker::pushRun(float frequency, float clarity) noexcept
{
    // At acquireFrames entries the oldest value is shifted out, so the run keeps the most recent
    // frames.
    if (runLength == acquireFrames)
    {
        std::rotate(runFrequencies.begin(), runFrequencies.begin() + 1, runFrequencies.end());
        std::rotate(runClarities.begin(), runClarities.begin() + 1, runClarities.end());
        --runLength;
    }
    runFrequencies[static_cast<size_t>(runLength)] = frequency;
    runClarities[static_cast<size_t>(runLength)] = clarity;
    ++runLength;
}

float PitchTracker::runMeanFrequency() const noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < runLength; ++i)
        sum += runFrequencies[static_cast<size_t>(i)];
    // An empty run yields 0.
    return runLength > 0 ? sum / static_cast<float>(runLength) : 0.0f;
}

float PitchTracker::runMeanClarity() const noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < runLength; ++i)
        sum += runClarities[static_cast<size_t>(i)];
    return runLength > 0 ? sum / static_cast<float>(runLength) : 0.0f;
}

} // namespace pitchtrack
