// The peaks of a grain's spectrum and the rotation each one's region of bins gets.

#include "Engine.h"

namespace grainstretch::detail
{
// Finds where, in bins, the true frequency of peak p lies relative to bin p. It uses the amplitude
// ratio a of the larger neighbour to the centre; the square root is taken because the values are
// energies. The offset points towards the larger neighbour: a = 0.5 gives (1 - 1) / 1.5 = 0, and a
// = 1 gives 1 / 2 = 0.5. It reads e[p - 1] and e[p + 1], so p must lie strictly inside the array.
float Engine::peakOffset(const float* e, int p)
{
    const float centre = e[static_cast<size_t>(p)];
    const float left = e[static_cast<size_t>(p - 1)];
    const float right = e[static_cast<size_t>(p + 1)];
    // The negated test also catches a NaN centre and keeps the division below from running on
    // zero.
    if (!(centre > 0.0f))
        return 0.0f;
    const float a = std::sqrt(std::max(right, left) / centre);
    const float offset = std::clamp((2.0f * a - 1.0f) / (a + 1.0f), -0.5f, 0.5f);
    return right >= left ? offset : -offset;
}

// Returns the rotation for the bins around peak p. Multiplying xp by it gives the phase of the
// previous output yPrevious[p], advanced by the peak's frequency over the synthesis hop, so the
// peak's phase runs on from grain to grain.
Complex Engine::peakRotation(const PeakPhases& k, int p, const Complex* x, const float* e,
                             const Complex* xPrevious, const Complex* yPrevious, const float* ePrevious) const
{
    // An energy jump of more than onsetGrowth times marks an onset. The identity rotation then
    // lets the bins keep their analysed phases instead of carrying the old phase over.
    if (e[static_cast<size_t>(p)] > onsetGrowth * ePrevious[static_cast<size_t>(p)])
        return {1.0f, 0.0f};
    const Complex xp = x[static_cast<size_t>(p)];
    const Complex xq = xPrevious[static_cast<size_t>(p)];
    float bins = peakOffset(e, p); // frequency above bin p
    // Phases in turns: a frequency of p + f bins advances (p h mod N) / N + f h / N turns over h
    // samples, the first term exact.
    if (k.refine)
    {
        // This is the measured phase advance of bin p across the analysis hop, in turns. Its
        // deviation from the advance the coarse estimate predicts is wrapped to [-1/2, 1/2) and
        // scaled by fftSize / |analysis hop| into bins. For example, with fftSize 1024 and a hop
        // of 256, a deviation of 0.1 turn adds 0.4 bins.
        const float advance = fastArgTurns(multiply(xp, std::conj(xq)));
        const float expected =
            static_cast<float>((p * k.absHop) & k.sizeMask) * k.inverseSize + bins * k.analysisTurnsPerBin;
        bins += wrapTurns(advance - expected) * k.binsPerAnalysisTurn;
    }
    // The advance over the synthesis hop is built the same way as the expected advance above.
    const float turn =
        wrapTurns(static_cast<float>((p * static_cast<long long>(hop)) & k.sizeMask) * k.inverseSize +
                  bins * k.synthesisTurnsPerBin);
    // towards holds the phase difference from the current sum to the previous output, so xp times
    // the result has phase(yPrevious) + turn.
    const Complex towards = multiply(yPrevious[static_cast<size_t>(p)], std::conj(xp));
    const float size = std::sqrt(std::norm(towards));
    if (size > 0.0f)
        return multiply(unitTurn(turn), towards * (1.0f / size));
    // When towards is zero there is no previous phase to follow, so the result instead sets xp's
    // phase to turn itself.
    return unitTurn(wrapTurns(turn - fastArgTurns(xp)));
}

#if GRAINSTRETCH_VECTORS
// Computes the same rotations as peakRotation for the four peaks peaks[i..i+3] and stores them in
// outRe and outIm at i. It returns false and writes nothing when any lane's towards is zero, so
// the caller can handle those peaks through peakRotation's fallback.
bool Engine::peakRotations(const PeakPhases& k, int i, const Complex* x, const float* e,
                           const Complex* xPrevious, const Complex* yPrevious, const float* ePrevious,
                           float* outRe, float* outIm) const
{
    using namespace simd;
    const int* p = peaks + i;
    auto gather = [p](const float* a, int offset) {
        return F4{a[p[0] + offset], a[p[1] + offset], a[p[2] + offset], a[p[3] + offset]};
    };
    auto gatherComplex = [p](const Complex* z, F4& re, F4& im)
    {
        // std::complex<float> is laid out as a real float followed by an imaginary one, so bin n
        // sits at floats 2n and 2n + 1.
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
    // A result of 15 means all four lanes are set.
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
    // Onset lanes get the identity rotation, as in peakRotation.
    store(outRe + i, select(onset, one, ur * nr - ui * ni));
    store(outIm + i, select(onset, broadcast(0.0f), ur * ni + ui * nr));
    return true;
}
#endif

// Finds the spectral peaks of e and computes one rotation per peak. It then fills rotation[0,
// binCount) so that each bin takes the rotation of the peak whose region holds it.
void Engine::computeRotation(const Complex* x, const float* e, float strongest, const Complex* xPrevious,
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
            // A peak lies above the floor, strictly above its left neighbour and at least as high
            // as its right one, so a flat top yields only its first bin. Lanes come out lowest
            // first, which keeps peaks in ascending order for the region pass below.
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

    // Without a continuous previous grain, or with no peaks, every bin keeps its own analysed
    // phase.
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
    // The mask reduces p times a hop modulo fftSize exactly, as long as fftSize is a power of two.
    k.sizeMask = fftSize - 1;

    int i = 0;
#if GRAINSTRETCH_VECTORS
    // Groups of four peaks go through the vector path, and any group it rejects is redone one peak
    // at a time.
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
            // The bin after a peak is never itself a peak, so q >= p + 2 and the range (p, q) is
            // never empty. When bins tie for lowest, the first one wins.
            int trough = p + 1;
            for (int m = p + 1; m < q; ++m)
                if (e[static_cast<size_t>(m)] < e[static_cast<size_t>(trough)])
                    trough = m;
            // The trough joins the left peak's region. For example, with peaks at 5 and 12 and the
            // lowest energy at 9, bins 0 to 9 take the first peak's rotation and bins from 10 on
            // take the next one.
            regionEnd = trough + 1;
        }
        std::fill(rotation + regionStart, rotation + regionEnd, Complex{peakRe[i], peakIm[i]});
        regionStart = regionEnd;
    }
}
} // namespace grainstretch::detail
