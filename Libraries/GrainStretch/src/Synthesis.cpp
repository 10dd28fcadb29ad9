// Synthesis of one grain: the summed spectra rotated peak by peak and lapped into the accumulators.

#include "Engine.h"

#include <cstring>

namespace grainstretch::detail
{
// Sums the channel spectra of one grain and rotates the sum and every channel with the peak
// rotation map. It then overlap-adds the inverse transforms into the channel accumulators.
void Engine::synthesiseValidGrain(const Slot& slot)
{
    // Two sets of sum, lapped and energy buffers alternate. This grain writes the set that is not
    // the previous one, and the swap at the end makes it the previous set for the next grain.
    const int current = previousIndex ^ 1;
    Complex* x = sum[static_cast<size_t>(current)];
    Complex* y = lapped[static_cast<size_t>(current)];
    float* e = energy[static_cast<size_t>(current)];
    const Complex* xPrevious = sum[static_cast<size_t>(previousIndex)];
    const Complex* yPrevious = lapped[static_cast<size_t>(previousIndex)];
    const float* ePrevious = energy[static_cast<size_t>(previousIndex)];

    // When there was no analysis, the grain is synthesised from silent spectra.
    if (!analysed)
        std::fill(spectra, spectra + static_cast<size_t>(binCount) * static_cast<size_t>(channels),
                  Complex{});

    // Anti-alias band limit when the output stage will read faster than the lapped signal.
    int activeBins = binCount;
    // For example, fftSize 1024 and ratio 2 keep floor(512 / 2) + 1 = 257 bins.
    if (slot.ratio > 1.0)
        activeBins = std::clamp(static_cast<int>(std::floor((fftSize / 2) / slot.ratio)) + 1, 1, binCount);

    for (int c = 0; c < channels; ++c)
    {
        Complex* s = channelSpectrum(c);
        // Conjugating the spectrum of a real signal reverses that signal in time about the frame's
        // sample 0.
        if (slot.reverse)
            for (int n = 0; n < activeBins; ++n)
                s[n] = std::conj(s[n]);
        std::fill(s + activeBins, s + binCount, Complex{});
    }

    // The channels share one phase map, taken from their sum, so the stereo image is kept.
    std::copy(channelSpectrum(0), channelSpectrum(0) + binCount, x);
    // Only activeBins need adding, because every channel's bins above that point were just zeroed.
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
            // evens and odds split four interleaved bins into their real and imaginary lanes.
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

    // Without a previous grain there is no output phase to continue.
    const bool continuous = slot.continuous && hasPrevious;
    computeRotation(x, e, strongest, xPrevious, yPrevious, ePrevious, continuous, slot.hop, activeBins);

    // The rotated sum is kept as this grain's lapped spectrum, which the next grain reads as
    // yPrevious.
    multiplyInto(y, x, rotation, binCount);

    for (int c = 0; c < channels; ++c)
    {
        Complex* s = channelSpectrum(c);
        // Bins from activeBins on are zero, so only the band below that point needs rotating.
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
        // Channels go through the inverse transform two at a time, with the second carried in the
        // imaginary part. Because both signals are real, the real part of the result is channel c
        // and the imaginary part is channel c + 1.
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
            // A lone channel's half spectrum is mirrored with conjugates so that the result is
            // real. DC and Nyquist take only the real part.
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

// Builds the full circle of Z = A + iB from the half spectra a and b. Z[k] = A[k] + iB[k] gives
// (ar - bi, ai + br), and Z[N - k] = conj(A[k]) + i conj(B[k]) gives (ar + bi, br - ai). It reads
// bin fftSize / 2 of both inputs and uses only the real parts of bins 0 and fftSize / 2.
void Engine::combine(const float* a, const float* b, float* zr, float* zi) const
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
        // Lanes k to k + 3 belong at fftSize - k down to fftSize - k - 3, so they are reversed and
        // stored from fftSize - k - 3.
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
} // namespace grainstretch::detail
