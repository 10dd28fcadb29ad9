// One stretcher instance: its grains, its working memory and the steps of analysis and synthesis.

#pragma once

#include "grainstretch/GrainStretch.h"

#include "Fft.h"
#include "PageBlock.h"
#include "PhaseMath.h"
#include "Simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace grainstretch::detail
{
constexpr int slotCount = 4;
// Samples kept before the segment being emitted, for the interpolator's left neighbours.
constexpr int historyFrames = 4;
// Samples of the following segment appended for the interpolator's right neighbours.
constexpr int padFrames = 4;
// Peaks weaker than this (relative to the strongest bin of the grain) are not tracked.
constexpr float peakFloor = 1.0e-9f; // -90 dB in energy
// A peak whose energy grew by more than this factor since the previous grain restarts its phase.
constexpr float onsetGrowth = 2.0f;

struct Slot
{
    Request request{std::nan(""), std::nan(""), 1.0, false};
    bool valid = false;
    bool continuous = false;
    bool reverse = false;
    long long centre = 0; // rounded grain centre, input frames
    long long hop = 0;    // analysis hop in input frames (negative when reversing)
    double ratio = 1.0;   // output resampling ratio: input frames of the lapped signal per output frame
};

class Engine
{
public:
    /** An instance with working memory of its own, or the memory `reuse` holds when it can take this
        instance's layout (`reuseWritten`: whether it holds anything an instance wrote). */
    Engine(SampleRates rates, int channelCount, int log2HopAdjust, std::unique_ptr<PageBlock> reuse = nullptr,
           bool reuseWritten = false);

    /** Gives up the working memory, for a new instance to take; the instance must not be used after. */
    std::unique_ptr<PageBlock> releaseMemory() noexcept { return std::move(storage); }
    /** Whether the working memory holds anything an instance wrote: this one, or one that had the memory
        before it (an instance that never ran passes on what the one before it left). */
    bool hasWrittenMemory() const noexcept { return wroteMemory; }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Every grain reads exactly one analysis frame at any pitch and speed, because the pitch is applied
    // when the lapped output is resampled: callers that size their input by this hold no more than a grain.
    int maxInputFrameCount() const { return fftSize; }

    int maxOutputFrameCount() const { return maxOutput; }
    int synthesisHop() const { return hop; }

    double unitHop(const Request& request) const { return hop / clampPitch(request.pitch); }

    void preroll(Request& request) const
    {
        const double speed = request.speed == request.speed ? request.speed : 0.0;
        request.position -= speed * unitHop(request);
        request.reset = true;
    }

    void next(Request& request) const
    {
        if (request.speed == request.speed && request.position == request.position)
        {
            request.position += request.speed * unitHop(request);
            request.reset = false;
        }
    }

    InputChunk specifyGrain(const Request& request, double bufferStartPosition);

    // After a reset the positions of the grains before it no longer describe this playback: a chunk that
    // begins with one of them says so with an invalid request, so that no caller aligns to it. Their sound
    // still fades out in the lapped signal.
    void forgetOlderGrains();

    void analyseGrain(const float* data, intptr_t stride, int muteHead, int muteTail);

    void synthesiseGrain(OutputChunk& chunk)
    {
        storage->fenceForUse();
        wroteMemory = true;
        const Slot& slot = slots[static_cast<size_t>(newest)];
        if (slot.valid)
            synthesiseValidGrain(slot);
        else
            hasPrevious = false;
        emit(chunk);
    }

    bool isFlushed() const
    {
        return std::none_of(slots.begin(), slots.end(), [](const Slot& s) { return s.valid; });
    }

private:
    // The spectra A and B (bins 0 to N/2, interleaved) of two real signals from the spectrum Z (split) of
    // the complex signal a + ib: A[k] = (Z[k] + conj Z[N-k]) / 2, B[k] = (Z[k] - conj Z[N-k]) / 2i.
    void separate(const float* zr, const float* zi, float* af, float* bf) const;

    // The inverse of separate: Z = A + iB over the whole circle from the half spectra A and B
    // (interleaved). The imaginary parts at DC and Nyquist are ignored (a real signal has none).
    void combine(const float* a, const float* b, float* zr, float* zi) const;

    Complex* channelSpectrum(int c)
    {
        return spectra + static_cast<size_t>(c) * static_cast<size_t>(binCount);
    }

    float* channelAccumulator(int c)
    {
        return accumulator + static_cast<size_t>(c) * static_cast<size_t>(accumulatorStride);
    }

    void synthesiseValidGrain(const Slot& slot);

    // Coarse frequency of a peak relative to its bin, in bins, from the Hann window's main-lobe shape.
    static float peakOffset(const float* e, int p);

    // What the rotation of one peak depends on besides the spectra.
    struct PeakPhases
    {
        long long absHop;           // analysis hop
        bool refine;                // whether the measured phase advance refines the frequency
        float inverseSize;          // 1 / N
        float analysisTurnsPerBin;  // absHop / N
        float binsPerAnalysisTurn;  // N / absHop
        float synthesisTurnsPerBin; // H / N
        long long sizeMask;         // N - 1
    };

    // Rotation of peak p: r = e^(i omega H) * yPrevious / |yPrevious| * conj(xp) / |xp|, so the output
    // phase is the previous output phase plus omega H; 1 at an onset.
    Complex peakRotation(const PeakPhases& k, int p, const Complex* x, const float* e,
                         const Complex* xPrevious, const Complex* yPrevious, const float* ePrevious) const;

#if GRAINSTRETCH_VECTORS
    // peakRotation for the four peaks peaks[i..i+3] at once; false (nothing written) when one of them
    // needs the scalar path.
    bool peakRotations(const PeakPhases& k, int i, const Complex* x, const float* e, const Complex* xPrevious,
                       const Complex* yPrevious, const float* ePrevious, float* outRe, float* outIm) const;
#endif

    void computeRotation(const Complex* x, const float* e, float strongest, const Complex* xPrevious,
                         const Complex* yPrevious, const float* ePrevious, bool continuous,
                         long long analysisHop, int activeBins);

    void emit(OutputChunk& chunk);

    int resample(double r0, double r1);

    const int channels;
    const int inputRate;
    const int outputRate;
    int hop = 0;
    int fftSize = 0;
    int binCount = 0;
    double rateRatio = 1.0;
    int maxOutput = 0;

    static size_t roundUp(size_t bytes)
    {
        return (bytes + 63) & ~size_t{63};
    }

    const Fft* fft = nullptr;
    const float* analysisWindow = nullptr;
    const float* synthesisWindow = nullptr;

    std::array<Slot, slotCount> slots{};
    int newest = 0;
    bool analysed = false;
    bool wroteMemory = false;

    std::unique_ptr<PageBlock> storage;
    Complex* spectra = nullptr;
    // Summed analysis spectrum, its rotated (output) version and its energy, for this grain and the
    // previous one; previousIndex selects the previous grain's.
    std::array<Complex*, 2> sum{};
    std::array<Complex*, 2> lapped{};
    std::array<float*, 2> energy{};
    int previousIndex = 0;
    bool hasPrevious = false;
    Complex* rotation = nullptr; // scratch, inside the output buffer
    int* peaks = nullptr;        // scratch, inside the output buffer
    float* peakRe = nullptr;     // scratch, inside the output buffer: each peak's rotation
    float* peakIm = nullptr;
    float* loneWork = nullptr; // transform work arrays of an odd last channel while analysing

    int accumulatorStride = 0;
    float* accumulator = nullptr;
    float* output = nullptr;
    double readPosition = 0.0;
};
} // namespace grainstretch::detail
