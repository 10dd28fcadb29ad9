#include "grainstretch/GrainStretch.h"

#include "Fft.h"
#include "PageBlock.h"
#include "Simd.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace grainstretch
{
namespace
{

using Complex = std::complex<float>;

constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int slotCount = 4;
// Samples kept before the segment being emitted, for the interpolator's left neighbours.
constexpr int historyFrames = 4;
// Samples of the following segment appended for the interpolator's right neighbours.
constexpr int padFrames = 4;
// Peaks weaker than this (relative to the strongest bin of the grain) are not tracked.
constexpr float peakFloor = 1.0e-9f; // -90 dB in energy
// A peak whose energy grew by more than this factor since the previous grain restarts its phase.
constexpr float onsetGrowth = 2.0f;

// A phase in turns wrapped to [-1/2, 1/2).
inline float wrapTurns(float turns)
{
    return turns - std::floor(turns + 0.5f);
}

// e^(2 pi i t) for |t| <= 1 turn, to within about 3e-7: quarter turns taken out exactly, then Taylor
// series over the remaining eighth of a turn either side.
inline std::complex<float> unitTurn(float t)
{
    const float quarters = std::floor(4.0f * t + 0.5f);
    const float y = 6.28318530718f * (t - 0.25f * quarters);
    const float y2 = y * y;
    const float s = y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f))));
    const float c =
        1.0f + y2 * (-0.5f + y2 * (1.0f / 24.0f + y2 * (-1.0f / 720.0f + y2 * (1.0f / 40320.0f))));
    // Quarter 0 to 3 (mod 4), found without an integer conversion so that a NaN phase stays harmless.
    const float quarter = quarters - 4.0f * std::floor(0.25f * quarters);
    if (quarter == 1.0f)
        return {-s, c};
    if (quarter == 2.0f)
        return {-c, -s};
    if (quarter == 3.0f)
        return {s, -c};
    return {c, s};
}

// atan2 to within about 1e-7 rad (odd polynomial for atan on [0, 1], then octant folding).
float fastAtan2(float y, float x)
{
    const float ax = std::abs(x);
    const float ay = std::abs(y);
    const float big = std::max(ax, ay);
    if (big == 0.0f)
        return 0.0f;
    const float t = std::min(ax, ay) / big;
    const float t2 = t * t;
    float a = -0.0040540580f;
    a = a * t2 + 0.0218612288f;
    a = a * t2 - 0.0559098861f;
    a = a * t2 + 0.0964200441f;
    a = a * t2 - 0.1390853351f;
    a = a * t2 + 0.1994653599f;
    a = a * t2 - 0.3332985605f;
    a = a * t2 + 0.9999993329f;
    a *= t;
    if (ay > ax)
        a = 1.5707963268f - a;
    if (x < 0.0f)
        a = 3.1415926536f - a;
    return y < 0.0f ? -a : a;
}

// Argument in turns.
float fastArgTurns(Complex z)
{
    return fastAtan2(z.imag(), z.real()) * static_cast<float>(1.0 / twoPi);
}

#if GRAINSTRETCH_VECTORS
// Four lanes of wrapTurns, unitTurn and fastArgTurns.
inline simd::F4 wrapTurns(simd::F4 turns)
{
    return turns - simd::floor(turns + simd::broadcast(0.5f));
}

inline void unitTurn(simd::F4 t, simd::F4& re, simd::F4& im)
{
    using namespace simd;
    const F4 quarters = simd::floor(broadcast(4.0f) * t + broadcast(0.5f));
    const F4 y = broadcast(6.28318530718f) * (t - broadcast(0.25f) * quarters);
    const F4 y2 = y * y;
    const F4 s =
        y * (broadcast(1.0f) + y2 * (broadcast(-1.0f / 6.0f) +
                                     y2 * (broadcast(1.0f / 120.0f) + y2 * broadcast(-1.0f / 5040.0f))));
    const F4 c =
        broadcast(1.0f) +
        y2 * (broadcast(-0.5f) + y2 * (broadcast(1.0f / 24.0f) +
                                       y2 * (broadcast(-1.0f / 720.0f) + y2 * broadcast(1.0f / 40320.0f))));
    // Quarter q: (c, s), (-s, c), (-c, -s), (s, -c) for q = 0, 1, 2, 3 (mod 4).
    const I4 q = __builtin_convertvector(quarters, I4) & 3;
    const I4 swap = (q & 1) != 0;
    const F4 r = select(swap, s, c);
    const F4 i = select(swap, c, s);
    const I4 signBit = I4{INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    re = reinterpret_cast<F4>(reinterpret_cast<I4>(r) ^ ((((q + 1) & 2) != 0) & signBit));
    im = reinterpret_cast<F4>(reinterpret_cast<I4>(i) ^ (((q & 2) != 0) & signBit));
}

inline simd::F4 atan2Turns(simd::F4 y, simd::F4 x)
{
    using namespace simd;
    const F4 ax = simd::abs(x), ay = simd::abs(y);
    const F4 big = simd::max(ax, ay);
    const F4 t = select(big > broadcast(0.0f), simd::min(ax, ay) / big, broadcast(0.0f));
    const F4 t2 = t * t;
    F4 a = broadcast(-0.0040540580f);
    a = a * t2 + broadcast(0.0218612288f);
    a = a * t2 + broadcast(-0.0559098861f);
    a = a * t2 + broadcast(0.0964200441f);
    a = a * t2 + broadcast(-0.1390853351f);
    a = a * t2 + broadcast(0.1994653599f);
    a = a * t2 + broadcast(-0.3332985605f);
    a = a * t2 + broadcast(0.9999993329f);
    a = a * t;
    a = select(ay > ax, broadcast(1.5707963268f) - a, a);
    a = select(x < broadcast(0.0f), broadcast(3.1415926536f) - a, a);
    a = select(y < broadcast(0.0f), -a, a);
    return a * broadcast(static_cast<float>(1.0 / twoPi));
}
#endif

// Plain complex product (std::complex's operator* also guards against inf/NaN, which keeps the
// loops below from vectorising).
inline Complex multiply(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Element-wise out[n] = a[n] * b[n] over interleaved complex arrays.
void multiplyInto(Complex* out, const Complex* a, const Complex* b, int count)
{
    auto* o = reinterpret_cast<float*>(out);
    const auto* x = reinterpret_cast<const float*>(a);
    const auto* y = reinterpret_cast<const float*>(b);
    for (int n = 0; n < count; ++n)
    {
        const float ar = x[2 * n], ai = x[2 * n + 1], br = y[2 * n], bi = y[2 * n + 1];
        o[2 * n] = ar * br - ai * bi;
        o[2 * n + 1] = ar * bi + ai * br;
    }
}

double clampPitch(double pitch)
{
    if (!(pitch == pitch))
        return 1.0;
    return std::clamp(pitch, minPitch, maxPitch);
}

long long roundToFrame(double position)
{
    constexpr double limit = 4.0e18;
    return std::llround(std::clamp(position, -limit, limit));
}

int clampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Tables every instance with the same hop shares: the transform (only read while transforming) and the
// two windows. Built once per hop size, on first use, and kept for the life of the process.
struct SharedTables
{
    explicit SharedTables(int log2Hop) : fft(log2Hop + 3)
    {
        const int hop = 1 << log2Hop;
        const int fftSize = fft.size();
        analysisWindow.resize(static_cast<size_t>(fftSize));
        for (int i = 0; i < fftSize; ++i)
        {
            const double j = i - fftSize / 2;
            analysisWindow[static_cast<size_t>(i)] =
                static_cast<float>(0.5 + 0.5 * std::cos(twoPi * j / fftSize));
        }

        // Synthesis window: a Hann window over the central 4 hops, divided by the overlap sum of
        // analysis x synthesis windows so that the windows sum exactly to 1 at hop H, and by the
        // inverse transform's gain.
        const int span = 4 * hop;
        std::vector<double> hann(static_cast<size_t>(span));
        for (int k = 0; k < span; ++k)
            hann[static_cast<size_t>(k)] = 0.5 + 0.5 * std::cos(twoPi * (k - 2 * hop) / span);
        std::vector<double> overlap(static_cast<size_t>(hop), 0.0);
        for (int k = 0; k < span; ++k)
        {
            const int j = k - 2 * hop;
            const double wa = 0.5 + 0.5 * std::cos(twoPi * j / fftSize);
            overlap[static_cast<size_t>(((j % hop) + hop) % hop)] += wa * hann[static_cast<size_t>(k)];
        }
        synthesisWindow.resize(static_cast<size_t>(span));
        for (int k = 0; k < span; ++k)
        {
            const int j = k - 2 * hop;
            const double sum = overlap[static_cast<size_t>(((j % hop) + hop) % hop)];
            synthesisWindow[static_cast<size_t>(k)] =
                static_cast<float>(hann[static_cast<size_t>(k)] / (sum * fftSize));
        }
    }

    SharedTables(const SharedTables&) = delete;
    SharedTables& operator=(const SharedTables&) = delete;

    const Fft fft;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
};

constexpr int minLog2Hop = 3;
constexpr int maxLog2Hop = 15;

// Creation runs on loading threads, never on the audio thread, so a lock is fine here.
const SharedTables& sharedTables(int log2Hop)
{
    static std::mutex mutex;
    static std::array<std::unique_ptr<const SharedTables>, maxLog2Hop + 1> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    auto& entry = tables[static_cast<size_t>(log2Hop)];
    if (entry == nullptr)
        entry = std::make_unique<const SharedTables>(log2Hop);
    return *entry;
}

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
    Engine(SampleRates rates, int channelCount, int log2HopAdjust)
        : channels(channelCount), inputRate(rates.input), outputRate(rates.output)
    {
        const int log2Rate = static_cast<int>(std::floor(std::log2(static_cast<double>(inputRate))));
        const int log2Hop = std::clamp(log2Rate - 6 + log2HopAdjust, minLog2Hop, maxLog2Hop);
        hop = 1 << log2Hop;
        fftSize = 8 * hop;
        binCount = fftSize / 2 + 1;
        rateRatio = static_cast<double>(inputRate) / static_cast<double>(outputRate);

        const double longestChunk = std::ceil(hop / (minPitch * rateRatio)) + 2.0;
        maxOutput = static_cast<int>(std::min(longestChunk, static_cast<double>(INT_MAX / 4 / channels)));

        const SharedTables& shared = sharedTables(log2Hop);
        fft = &shared.fft;
        analysisWindow = shared.analysisWindow.data();
        synthesisWindow = shared.synthesisWindow.data();

        // Channels go through the transforms in pairs, as the real and imaginary parts of one complex
        // signal; an odd last channel goes alone, with a silent partner.
        //
        // One block holds every per-instance array. Scratch space shares memory with arrays that are
        // dead while it is in use:
        // - while analysing, the pair's frames (then spectrum) sit in this grain's summed and rotated
        //   spectra (written only when synthesising) and the transform's work arrays in the pair's own
        //   spectra (written only after the transform); a lone last channel has work arrays of its own;
        // - while synthesising, the rotation map, the peak list with each peak's rotation and the inverse
        //   transform's arrays sit in the output buffer: the previous chunk is given up when
        //   synthesiseGrain is called, and the new chunk is written after the transforms.
        const auto bins = static_cast<size_t>(binCount);
        const auto size = static_cast<size_t>(fftSize);
        const auto channelCountSize = static_cast<size_t>(channels);
        accumulatorStride = historyFrames + 4 * hop + padFrames;
        const size_t outputBytes = sizeof(float) * static_cast<size_t>(maxOutput) * channelCountSize;
        const size_t rotationBytes =
            roundUp(sizeof(Complex) * bins) + roundUp(sizeof(int) * bins) + 2 * roundUp(sizeof(float) * bins);
        const size_t transformBytes = 4 * sizeof(float) * size; // spectrum and work, split
        const size_t scratchBytes = std::max({outputBytes, rotationBytes, transformBytes});

        BlockLayout layout;
        const size_t spectraAt = layout.add(sizeof(Complex) * bins * channelCountSize);
        size_t spectrumPairAt[2];
        for (auto& at : spectrumPairAt)
            at = layout.add(2 * sizeof(Complex) * bins); // summed spectrum, then rotated spectrum
        size_t energyAt[2];
        for (auto& at : energyAt)
            at = layout.add(sizeof(float) * bins);
        const size_t accumulatorAt =
            layout.add(sizeof(float) * static_cast<size_t>(accumulatorStride) * channelCountSize);
        const size_t outputAt = layout.add(scratchBytes);
        const size_t loneWorkAt = channels % 2 != 0 ? layout.add(2 * sizeof(float) * size) : 0;

        storage = std::make_unique<PageBlock>(layout);
        std::byte* base = storage->data();
        spectra = reinterpret_cast<Complex*>(base + spectraAt);
        for (size_t i = 0; i < 2; ++i)
        {
            sum[i] = reinterpret_cast<Complex*>(base + spectrumPairAt[i]);
            lapped[i] = sum[i] + bins;
            energy[i] = reinterpret_cast<float*>(base + energyAt[i]);
        }
        accumulator = reinterpret_cast<float*>(base + accumulatorAt);
        // The block comes zeroed, so the overlap-add accumulator starts silent; every other array is written
        // before it is read.
        output = reinterpret_cast<float*>(base + outputAt);
        rotation = reinterpret_cast<Complex*>(output);
        peaks = reinterpret_cast<int*>(base + outputAt + roundUp(sizeof(Complex) * bins));
        peakRe = reinterpret_cast<float*>(base + outputAt + roundUp(sizeof(Complex) * bins) +
                                          roundUp(sizeof(int) * bins));
        peakIm = peakRe + roundUp(sizeof(float) * bins) / sizeof(float);
        if (channels % 2 != 0)
            loneWork = reinterpret_cast<float*>(base + loneWorkAt);
    }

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

    InputChunk specifyGrain(const Request& request, double bufferStartPosition)
    {
        const Slot& previous = slots[static_cast<size_t>(newest)];
        newest = (newest + 1) % slotCount;
        Slot& slot = slots[static_cast<size_t>(newest)];
        slot.request = request;
        slot.valid = std::isfinite(request.position);
        analysed = false;
        if (!slot.valid)
        {
            slot.continuous = false;
            slot.ratio = previous.ratio;
            return {0, 0};
        }

        slot.ratio =
            std::clamp(clampPitch(request.pitch) * rateRatio, minPitch * rateRatio, maxPitch * rateRatio);
        slot.centre = roundToFrame(request.position);
        slot.continuous = previous.valid && !request.reset;
        if (request.reset)
            forgetOlderGrains();
        if (slot.continuous)
        {
            slot.hop = slot.centre - previous.centre;
        }
        else
        {
            const double speed = std::isfinite(request.speed) ? request.speed : 0.0;
            slot.hop = roundToFrame(speed * unitHop(request));
        }
        if (slot.hop != 0)
            slot.reverse = slot.hop < 0;
        else
            slot.reverse = slot.continuous ? previous.reverse : request.speed < 0.0;
        if (slot.continuous && slot.reverse != previous.reverse)
            slot.continuous = false;

        const long long centre = roundToFrame(request.position - bufferStartPosition);
        return {clampToInt(centre - fftSize / 2), clampToInt(centre + fftSize / 2)};
    }

    // After a reset the positions of the grains before it no longer describe this playback: a chunk that
    // begins with one of them says so with an invalid request, so that no caller aligns to it. Their sound
    // still fades out in the lapped signal.
    void forgetOlderGrains()
    {
        for (int k = 1; k < slotCount; ++k)
        {
            Slot& older = slots[static_cast<size_t>((newest + k) % slotCount)];
            older.valid = false;
            older.request.position = std::nan("");
        }
    }

    void analyseGrain(const float* data, intptr_t stride, int muteHead, int muteTail)
    {
        const Slot& slot = slots[static_cast<size_t>(newest)];
        if (!slot.valid)
            return;
        muteHead = std::clamp(muteHead, 0, fftSize);
        muteTail = std::clamp(muteTail, 0, fftSize - muteHead);
        const int readEnd = fftSize - muteTail;
        const int half = fftSize / 2;
        // With the whole chunk supplied, loading writes every frame slot; otherwise clear them first.
        const bool loadsEverything = data != nullptr && muteHead == 0 && readEnd == fftSize;

        // Windowed frame in zero-phase layout (the grain centre at index 0); non-finite input counts as
        // silence.
        auto load = [&](int c, float* target)
        {
            if (data == nullptr)
                return;
            const float* in = data + c * stride;
            const float* w = analysisWindow;
            const int firstHalfEnd = std::min(readEnd, half);
            for (int i = muteHead; i < firstHalfEnd; ++i)
            {
                const float x = in[i];
                target[i + half] = std::abs(x) <= std::numeric_limits<float>::max() ? x * w[i] : 0.0f;
            }
            for (int i = std::max(muteHead, half); i < readEnd; ++i)
            {
                const float x = in[i];
                target[i - half] = std::abs(x) <= std::numeric_limits<float>::max() ? x * w[i] : 0.0f;
            }
        };

        // Scratch (see the constructor): the pair's frames and spectrum in this grain's summed and rotated
        // spectra, the work arrays in the pair's own spectra.
        float* zr = reinterpret_cast<float*>(sum[static_cast<size_t>(previousIndex ^ 1)]);
        float* zi = zr + fftSize;
        for (int c = 0; c < channels; c += 2)
        {
            const bool pair = c + 1 < channels;
            if (!loadsEverything)
                std::fill(zr, zr + fftSize, 0.0f);
            load(c, zr);
            if (pair)
            {
                if (!loadsEverything)
                    std::fill(zi, zi + fftSize, 0.0f);
                load(c + 1, zi);
            }
            else
            {
                std::fill(zi, zi + fftSize, 0.0f);
            }
            float* work = pair ? reinterpret_cast<float*>(channelSpectrum(c)) : loneWork;
            fft->forward(zr, zi, work, work + fftSize);
            // Separate the two real signals' spectra by conjugate symmetry.
            float* af = reinterpret_cast<float*>(channelSpectrum(c));
            if (!pair)
            {
                for (int k = 0; k < binCount; ++k)
                {
                    af[2 * k] = zr[k];
                    af[2 * k + 1] = zi[k];
                }
                continue;
            }
            separate(zr, zi, af, reinterpret_cast<float*>(channelSpectrum(c + 1)));
        }
        analysed = true;
    }

    void synthesiseGrain(OutputChunk& chunk)
    {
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
    void separate(const float* zr, const float* zi, float* af, float* bf) const
    {
        using namespace simd;
        const int half = fftSize / 2;
        auto scalar = [&](int k)
        {
            const int m = (fftSize - k) & (fftSize - 1);
            const float ar = zr[k], ai = zi[k], mr = zr[m], mi = -zi[m];
            af[2 * k] = 0.5f * (ar + mr);
            af[2 * k + 1] = 0.5f * (ai + mi);
            bf[2 * k] = 0.5f * (ai - mi);
            bf[2 * k + 1] = -0.5f * (ar - mr);
        };
        scalar(0);
        int k = 1;
        const F4 h = broadcast(0.5f);
        for (; k + 3 < half; k += 4)
        {
            const F4 ar = load(zr + k), ai = load(zi + k);
            const F4 mr = reverse(load(zr + fftSize - k - 3)), mi = reverse(load(zi + fftSize - k - 3));
            const F4 aRe = h * (ar + mr), aIm = h * (ai - mi);
            const F4 bRe = h * (ai + mi), bIm = h * (mr - ar);
            store(af + 2 * k, interleaveLow(aRe, aIm));
            store(af + 2 * k + 4, interleaveHigh(aRe, aIm));
            store(bf + 2 * k, interleaveLow(bRe, bIm));
            store(bf + 2 * k + 4, interleaveHigh(bRe, bIm));
        }
        for (; k <= half; ++k)
            scalar(k);
    }

    // The inverse of separate: Z = A + iB over the whole circle from the half spectra A and B
    // (interleaved). The imaginary parts at DC and Nyquist are ignored (a real signal has none).
    void combine(const float* a, const float* b, float* zr, float* zi) const
    {
        using namespace simd;
        const int half = fftSize / 2;
        zr[0] = a[0];
        zi[0] = b[0];
        zr[half] = a[2 * half];
        zi[half] = b[2 * half];
        int k = 1;
        for (; k + 3 < half; k += 4)
        {
            const F4 a0 = load(a + 2 * k), a1 = load(a + 2 * k + 4);
            const F4 b0 = load(b + 2 * k), b1 = load(b + 2 * k + 4);
            const F4 ar = evens(a0, a1), ai = odds(a0, a1), br = evens(b0, b1), bi = odds(b0, b1);
            store(zr + k, ar - bi);
            store(zi + k, ai + br);
            store(zr + fftSize - k - 3, reverse(ar + bi));
            store(zi + fftSize - k - 3, reverse(br - ai));
        }
        for (; k < half; ++k)
        {
            const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
            zr[k] = ar - bi;
            zi[k] = ai + br;
            zr[fftSize - k] = ar + bi;
            zi[fftSize - k] = br - ai;
        }
    }

    Complex* channelSpectrum(int c)
    {
        return spectra + static_cast<size_t>(c) * static_cast<size_t>(binCount);
    }

    float* channelAccumulator(int c)
    {
        return accumulator + static_cast<size_t>(c) * static_cast<size_t>(accumulatorStride);
    }

    void synthesiseValidGrain(const Slot& slot)
    {
        const int current = previousIndex ^ 1;
        Complex* x = sum[static_cast<size_t>(current)];
        Complex* y = lapped[static_cast<size_t>(current)];
        float* e = energy[static_cast<size_t>(current)];
        const Complex* xPrevious = sum[static_cast<size_t>(previousIndex)];
        const Complex* yPrevious = lapped[static_cast<size_t>(previousIndex)];
        const float* ePrevious = energy[static_cast<size_t>(previousIndex)];

        if (!analysed)
            std::fill(spectra, spectra + static_cast<size_t>(binCount) * static_cast<size_t>(channels),
                      Complex{});

        // Anti-alias band limit when the output stage will read faster than the lapped signal.
        int activeBins = binCount;
        if (slot.ratio > 1.0)
            activeBins =
                std::clamp(static_cast<int>(std::floor((fftSize / 2) / slot.ratio)) + 1, 1, binCount);

        for (int c = 0; c < channels; ++c)
        {
            Complex* s = channelSpectrum(c);
            if (slot.reverse)
                for (int n = 0; n < activeBins; ++n)
                    s[n] = std::conj(s[n]);
            std::fill(s + activeBins, s + binCount, Complex{});
        }

        // The channels share one phase map, taken from their sum, so the stereo image is kept.
        std::copy(channelSpectrum(0), channelSpectrum(0) + binCount, x);
        for (int c = 1; c < channels; ++c)
        {
            const Complex* s = channelSpectrum(c);
            float* xf = reinterpret_cast<float*>(x);
            const float* sf = reinterpret_cast<const float*>(s);
            for (int n = 0; n < 2 * activeBins; ++n)
                xf[n] += sf[n];
        }
        float strongest = 0.0f;
        int n = 0;
#if GRAINSTRETCH_VECTORS
        {
            using namespace simd;
            const float* xf = reinterpret_cast<const float*>(x);
            F4 most = broadcast(0.0f);
            for (; n + 3 < binCount; n += 4)
            {
                const F4 a = load(xf + 2 * n), b = load(xf + 2 * n + 4);
                const F4 re = evens(a, b), im = odds(a, b);
                const F4 v = re * re + im * im;
                store(e + n, v);
                most = select(v > most, v, most);
            }
            for (int j = 0; j < 4; ++j)
                strongest = std::max(strongest, most[j]);
        }
#endif
        for (; n < binCount; ++n)
        {
            e[static_cast<size_t>(n)] = x[static_cast<size_t>(n)].real() * x[static_cast<size_t>(n)].real() +
                                        x[static_cast<size_t>(n)].imag() * x[static_cast<size_t>(n)].imag();
            strongest = std::max(strongest, e[static_cast<size_t>(n)]);
        }

        const bool continuous = slot.continuous && hasPrevious;
        computeRotation(x, e, strongest, xPrevious, yPrevious, ePrevious, continuous, slot.hop, activeBins);

        multiplyInto(y, x, rotation, binCount);

        for (int c = 0; c < channels; ++c)
        {
            Complex* s = channelSpectrum(c);
            multiplyInto(s, s, rotation, activeBins);
        }

        const int span = 4 * hop;
        const float* w = synthesisWindow;
        // Scratch in the output buffer (see the constructor); the rotation map is no longer needed.
        float* zr = output;
        float* zi = zr + fftSize;
        float* work = zi + fftSize;
        for (int c = 0; c < channels; c += 2)
        {
            const bool pair = c + 1 < channels;
            const float* a = reinterpret_cast<const float*>(channelSpectrum(c));
            const int half = fftSize / 2;
            // Z = A + iB over the full circle, B silent for a lone channel.
            if (pair)
            {
                combine(a, reinterpret_cast<const float*>(channelSpectrum(c + 1)), zr, zi);
            }
            else
            {
                zr[0] = a[0];
                zi[0] = 0.0f;
                zr[half] = a[2 * half];
                zi[half] = 0.0f;
                for (int k = 1; k < half; ++k)
                {
                    const float ar = a[2 * k], ai = a[2 * k + 1];
                    zr[k] = ar;
                    zi[k] = ai;
                    zr[fftSize - k] = ar;
                    zi[fftSize - k] = -ai;
                }
            }
            fft->inverse(zr, zi, work, work + fftSize);
            // Relative times [-2H, 0) sit at the end of the circular frame, [0, 2H) at its start.
            const int tail = fftSize - 2 * hop;
            float* accA = channelAccumulator(c) + historyFrames;
            for (int k = 0; k < 2 * hop; ++k)
                accA[k] += zr[tail + k] * w[k];
            for (int k = 2 * hop; k < span; ++k)
                accA[k] += zr[k - 2 * hop] * w[k];
            if (pair)
            {
                float* accB = channelAccumulator(c + 1) + historyFrames;
                for (int k = 0; k < 2 * hop; ++k)
                    accB[k] += zi[tail + k] * w[k];
                for (int k = 2 * hop; k < span; ++k)
                    accB[k] += zi[k - 2 * hop] * w[k];
            }
        }

        previousIndex = current;
        hasPrevious = true;
    }

    // Coarse frequency of a peak relative to its bin, in bins, from the Hann window's main-lobe shape.
    static float peakOffset(const float* e, int p)
    {
        const float centre = e[static_cast<size_t>(p)];
        const float left = e[static_cast<size_t>(p - 1)];
        const float right = e[static_cast<size_t>(p + 1)];
        if (!(centre > 0.0f))
            return 0.0f;
        const float a = std::sqrt(std::max(right, left) / centre);
        const float offset = std::clamp((2.0f * a - 1.0f) / (a + 1.0f), -0.5f, 0.5f);
        return right >= left ? offset : -offset;
    }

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
                         const Complex* xPrevious, const Complex* yPrevious, const float* ePrevious) const
    {
        if (e[static_cast<size_t>(p)] > onsetGrowth * ePrevious[static_cast<size_t>(p)])
            return {1.0f, 0.0f};
        const Complex xp = x[static_cast<size_t>(p)];
        const Complex xq = xPrevious[static_cast<size_t>(p)];
        float bins = peakOffset(e, p); // frequency above bin p
        // Phases in turns: a frequency of p + f bins advances (p h mod N) / N + f h / N turns over h
        // samples, the first term exact.
        if (k.refine)
        {
            const float advance = fastArgTurns(multiply(xp, std::conj(xq)));
            const float expected = static_cast<float>((p * k.absHop) & k.sizeMask) * k.inverseSize +
                                   bins * k.analysisTurnsPerBin;
            bins += wrapTurns(advance - expected) * k.binsPerAnalysisTurn;
        }
        const float turn =
            wrapTurns(static_cast<float>((p * static_cast<long long>(hop)) & k.sizeMask) * k.inverseSize +
                      bins * k.synthesisTurnsPerBin);
        const Complex towards = multiply(yPrevious[static_cast<size_t>(p)], std::conj(xp));
        const float size = std::sqrt(std::norm(towards));
        if (size > 0.0f)
            return multiply(unitTurn(turn), towards * (1.0f / size));
        return unitTurn(wrapTurns(turn - fastArgTurns(xp)));
    }

#if GRAINSTRETCH_VECTORS
    // peakRotation for the four peaks peaks[i..i+3] at once; false (nothing written) when one of them
    // needs the scalar path.
    bool peakRotations(const PeakPhases& k, int i, const Complex* x, const float* e, const Complex* xPrevious,
                       const Complex* yPrevious, const float* ePrevious, float* outRe, float* outIm) const
    {
        using namespace simd;
        const int* p = peaks + i;
        auto gather = [p](const float* a, int offset) {
            return F4{a[p[0] + offset], a[p[1] + offset], a[p[2] + offset], a[p[3] + offset]};
        };
        auto gatherComplex = [p](const Complex* z, F4& re, F4& im)
        {
            const float* f = reinterpret_cast<const float*>(z);
            re = F4{f[2 * p[0]], f[2 * p[1]], f[2 * p[2]], f[2 * p[3]]};
            im = F4{f[2 * p[0] + 1], f[2 * p[1] + 1], f[2 * p[2] + 1], f[2 * p[3] + 1]};
        };
        auto wholeTurns = [p, &k](long long step)
        {
            F4 t;
            for (int j = 0; j < 4; ++j)
                t[j] = static_cast<float>((p[j] * step) & k.sizeMask) * k.inverseSize;
            return t;
        };

        F4 xr, xi, yr, yi;
        gatherComplex(x, xr, xi);
        gatherComplex(yPrevious, yr, yi);
        // towards = yPrevious conj(xp)
        const F4 tr = yr * xr + yi * xi, ti = yi * xr - yr * xi;
        const F4 size2 = tr * tr + ti * ti;
        if (bits(size2 > broadcast(0.0f)) != 15)
            return false;

        const F4 centre = gather(e, 0), left = gather(e, -1), right = gather(e, 1);
        const I4 onset = centre > broadcast(onsetGrowth) * gather(ePrevious, 0);
        // Peak offset (see peakOffset); the centre of a peak is never 0.
        const I4 rising = right >= left;
        const F4 a = simd::sqrt(select(rising, right, left) / centre);
        const F4 one = broadcast(1.0f), half = broadcast(0.5f);
        F4 bins = simd::min(simd::max((a + a - one) / (a + one), -half), half);
        bins = select(rising, bins, -bins);
        if (k.refine)
        {
            F4 qr, qi;
            gatherComplex(xPrevious, qr, qi);
            const F4 advance = atan2Turns(xi * qr - xr * qi, xr * qr + xi * qi);
            const F4 expected = wholeTurns(k.absHop) + bins * broadcast(k.analysisTurnsPerBin);
            bins = bins + wrapTurns(advance - expected) * broadcast(k.binsPerAnalysisTurn);
        }
        const F4 turn = wrapTurns(wholeTurns(hop) + bins * broadcast(k.synthesisTurnsPerBin));
        F4 ur, ui;
        unitTurn(turn, ur, ui);
        const F4 scale = one / simd::sqrt(size2);
        const F4 nr = tr * scale, ni = ti * scale;
        store(outRe + i, select(onset, one, ur * nr - ui * ni));
        store(outIm + i, select(onset, broadcast(0.0f), ur * ni + ui * nr));
        return true;
    }
#endif

    void computeRotation(const Complex* x, const float* e, float strongest, const Complex* xPrevious,
                         const Complex* yPrevious, const float* ePrevious, bool continuous,
                         long long analysisHop, int activeBins)
    {
        int peakCount = 0;
        const float floor = strongest * peakFloor;
        // Bins from activeBins on are silent (band limit), so none of them can be a peak.
        const int searchEnd = std::min(activeBins, binCount - 1);
        int n = 1;
#if GRAINSTRETCH_VECTORS
        {
            using namespace simd;
            const F4 least = broadcast(floor);
            for (; n + 3 < searchEnd; n += 4)
            {
                const F4 v = load(e + n);
                int found = bits((v > least) & (v > load(e + n - 1)) & (v >= load(e + n + 1)));
                while (found != 0)
                {
                    peaks[static_cast<size_t>(peakCount++)] = n + __builtin_ctz(static_cast<unsigned>(found));
                    found &= found - 1;
                }
            }
        }
#endif
        for (; n < searchEnd; ++n)
        {
            const float v = e[static_cast<size_t>(n)];
            if (v > floor && v > e[static_cast<size_t>(n - 1)] && v >= e[static_cast<size_t>(n + 1)])
                peaks[static_cast<size_t>(peakCount++)] = n;
        }

        if (!continuous || peakCount == 0)
        {
            std::fill(rotation, rotation + binCount, Complex{1.0f, 0.0f});
            return;
        }

        PeakPhases k{};
        // The phase of a hop this long cannot be unwrapped against the coarse frequency estimate.
        k.absHop = std::llabs(analysisHop);
        k.refine = k.absHop >= 1 && k.absHop <= 2LL * fftSize;
        k.inverseSize = 1.0f / static_cast<float>(fftSize);
        k.analysisTurnsPerBin = static_cast<float>(k.absHop) * k.inverseSize;
        k.binsPerAnalysisTurn = k.refine ? static_cast<float>(fftSize) / static_cast<float>(k.absHop) : 0.0f;
        k.synthesisTurnsPerBin = static_cast<float>(hop) * k.inverseSize;
        k.sizeMask = fftSize - 1;

        int i = 0;
#if GRAINSTRETCH_VECTORS
        for (; i + 3 < peakCount; i += 4)
            if (!peakRotations(k, i, x, e, xPrevious, yPrevious, ePrevious, peakRe, peakIm))
                for (int j = i; j < i + 4; ++j)
                {
                    const Complex r = peakRotation(k, peaks[j], x, e, xPrevious, yPrevious, ePrevious);
                    peakRe[j] = r.real();
                    peakIm[j] = r.imag();
                }
#endif
        for (; i < peakCount; ++i)
        {
            const Complex r = peakRotation(k, peaks[i], x, e, xPrevious, yPrevious, ePrevious);
            peakRe[i] = r.real();
            peakIm[i] = r.imag();
        }

        // Each peak's rotation covers the bins from the previous trough up to its own trough.
        int regionStart = 0;
        for (i = 0; i < peakCount; ++i)
        {
            const int p = peaks[static_cast<size_t>(i)];
            int regionEnd = binCount;
            if (i + 1 < peakCount)
            {
                const int q = peaks[static_cast<size_t>(i + 1)];
                int trough = p + 1;
                for (int m = p + 1; m < q; ++m)
                    if (e[static_cast<size_t>(m)] < e[static_cast<size_t>(trough)])
                        trough = m;
                regionEnd = trough + 1;
            }
            std::fill(rotation + regionStart, rotation + regionEnd, Complex{peakRe[i], peakIm[i]});
            regionStart = regionEnd;
        }
    }

    void emit(OutputChunk& chunk)
    {
        const Slot& first = slots[static_cast<size_t>((newest + 2) % slotCount)];
        const Slot& second = slots[static_cast<size_t>((newest + 3) % slotCount)];
        double r0 = first.ratio;
        double r1 = second.ratio;
        if (!first.valid && second.valid)
            r0 = r1;

        int frames = 0;
        if (r0 == 1.0 && r1 == 1.0 && readPosition == 0.0)
        {
            frames = hop;
            for (int c = 0; c < channels; ++c)
                std::memcpy(output + static_cast<size_t>(c) * static_cast<size_t>(maxOutput),
                            channelAccumulator(c) + historyFrames, sizeof(float) * static_cast<size_t>(hop));
        }
        else
        {
            frames = resample(r0, r1);
        }

        // Advance the lapped signal by one hop, keeping some history for the interpolator.
        for (int c = 0; c < channels; ++c)
        {
            float* acc = channelAccumulator(c);
            const int keep = historyFrames + 3 * hop;
            std::memmove(acc, acc + hop, sizeof(float) * static_cast<size_t>(keep));
            std::fill(acc + keep, acc + accumulatorStride, 0.0f);
        }

        chunk.data = output;
        chunk.frameCount = frames;
        chunk.channelStride = maxOutput;
        chunk.request[0] = &first.request;
        chunk.request[1] = &second.request;
    }

    int resample(double r0, double r1)
    {
        const double slope = (r1 - r0) / hop;
        double position = readPosition;
        int frames = 0;
        // Each output frame reads at `position` within the hop being emitted; the read step ramps
        // between the two bracketing grains' ratios.
        while (position < hop && frames < maxOutput)
        {
            const double base = std::floor(position);
            const int index = static_cast<int>(base);
            const float t = static_cast<float>(position - base);
            for (int c = 0; c < channels; ++c)
            {
                const float* s = channelAccumulator(c) + historyFrames + index;
                // 4-point cubic Hermite (Catmull-Rom) interpolation.
                const float xm1 = s[-1], x0 = s[0], x1 = s[1], x2 = s[2];
                const float c1 = 0.5f * (x1 - xm1);
                const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
                const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
                output[static_cast<size_t>(c) * static_cast<size_t>(maxOutput) +
                       static_cast<size_t>(frames)] = ((c3 * t + c2) * t + c1) * t + x0;
            }
            ++frames;
            position += r0 + slope * position;
        }
        // Back at ratio 1 the chunk ends exactly on the hop boundary so later chunks are plain copies.
        readPosition = r1 == 1.0 ? 0.0 : std::max(0.0, position - hop);
        return frames;
    }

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

Engine* engine(void* p)
{
    return static_cast<Engine*>(p);
}

const Engine* engine(const void* p)
{
    return static_cast<const Engine*>(p);
}

const char* editionName()
{
    return "GrainStretch";
}

const char* versionName()
{
    return "1.0.0";
}

void* createEngine(SampleRates rates, int channelCount, int log2HopAdjust)
{
    if (rates.input <= 0 || rates.output <= 0 || channelCount <= 0 || log2HopAdjust < -1 || log2HopAdjust > 1)
        return nullptr;
    try
    {
        return new Engine(rates, channelCount, log2HopAdjust);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void destroyEngine(void* p)
{
    delete engine(p);
}

void enableInstrumentation(void*, int) {}

int maxInputFrameCount(const void* p)
{
    return engine(p)->maxInputFrameCount();
}

void preroll(const void* p, Request& request)
{
    engine(p)->preroll(request);
}

void next(const void* p, Request& request)
{
    engine(p)->next(request);
}

InputChunk specifyGrain(void* p, const Request& request, double bufferStartPosition)
{
    return engine(p)->specifyGrain(request, bufferStartPosition);
}

void analyseGrain(void* p, const float* data, intptr_t stride, int muteHead, int muteTail)
{
    engine(p)->analyseGrain(data, stride, muteHead, muteTail);
}

void synthesiseGrain(void* p, OutputChunk& chunk)
{
    engine(p)->synthesiseGrain(chunk);
}

bool isFlushed(const void* p)
{
    return engine(p)->isFlushed();
}

int maxOutputFrameCount(const void* p)
{
    return engine(p)->maxOutputFrameCount();
}

int synthesisHop(const void* p)
{
    return engine(p)->synthesisHop();
}

} // namespace

const Functions& getFunctions()
{
    static const Functions functions{
        editionName,           versionName,        createEngine,    destroyEngine,
        enableInstrumentation, maxInputFrameCount, preroll,         next,
        specifyGrain,          analyseGrain,       synthesiseGrain, isFlushed,
        maxOutputFrameCount,   synthesisHop};
    return functions;
}

} // namespace grainstretch
