#pragma once

// Power-of-two complex FFT on split arrays (real parts in one array, imaginary parts in another).
//
// Radix-4 self-sorting (Stockham) passes, with one radix-2 pass when the size is an odd power of two;
// every pass works on four floats at a time. The tables are built by the constructor; transforming only
// reads them, so one instance may serve any number of threads at once.

#include <cstddef>
#include <vector>

namespace grainstretch
{

class Fft
{
public:
    static constexpr int minLog2Size = 4;
    static constexpr int maxLog2Size = 28;

    // Throws std::invalid_argument outside [minLog2Size, maxLog2Size].
    explicit Fft(int log2Size);

    int size() const { return length; }

    // In place: X[k] = sum over j of x[j] e^(-2 pi i j k / N), unscaled. The two work arrays (size()
    // floats each) are overwritten. No array may overlap another.
    void forward(float* re, float* im, float* workRe, float* workIm) const;

    // In place: x[j] = sum over k of X[k] e^(+2 pi i j k / N), unscaled (forward then inverse gives N x).
    void inverse(float* re, float* im, float* workRe, float* workIm) const
    {
        // Swapping the real and imaginary parts conjugates the exponent.
        forward(im, re, workIm, workRe);
    }

private:
    struct Pass
    {
        int radix;         // 4 or 2
        int span;          // length of each sub-transform this pass splits
        int stride;        // distance between its consecutive elements
        std::size_t table; // offset of this pass's twiddles in `twiddles`
    };

    int length;
    std::vector<Pass> passes;
    // Per radix-4 pass, for p in [0, span / 4): the real parts of w^p, w^2p, w^3p in blocks of four p
    // values, then the imaginary parts likewise, w = e^(-2 pi i / span); see the constructor.
    std::vector<float> twiddles;
};

} // namespace grainstretch
