#include "fxcore/DensityDistortion.h"

#include "FlushDenormals.h"

#include <algorithm>
#include <cmath>

namespace fxcore
{

namespace
{

constexpr double halfPi = 1.5707963267948966;
constexpr double referenceRate = 44100.0;

// sin t for t in [0, pi/2], clamped to at most 1. A Taylor polynomial to t^13: its error on this range is
// below 1e-9, well under single-precision resolution, and it costs a handful of multiply-adds.
inline double sinQuarter(double t) noexcept
{
    const double t2 = t * t;
    double p = 1.0 / 6227020800.0;
    p = p * t2 - 1.0 / 39916800.0;
    p = p * t2 + 1.0 / 362880.0;
    p = p * t2 - 1.0 / 5040.0;
    p = p * t2 + 1.0 / 120.0;
    p = p * t2 - 1.0 / 6.0;
    p = p * t2 + 1.0;
    return std::min(p * t, 1.0);
}

// Phase of a sample for the shaper: |x| * pi/2, stopping at a quarter turn.
inline double phaseOf(double x) noexcept
{
    return std::min(std::fabs(x) * halfPi, halfPi);
}

float sanitise(float value, float previous) noexcept
{
    if (!std::isfinite(value))
        return previous;
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

DensityDistortion::DensityDistortion()
{
    updateDerived();
}

void DensityDistortion::setSampleRate(double newSampleRate) noexcept
{
    if (!(newSampleRate > 0.0) || !std::isfinite(newSampleRate))
        return;
    sampleRate = newSampleRate;
    updateDerived();
    reset();
}

void DensityDistortion::setParameters(float density, float highpass, float output, float mixKnob) noexcept
{
    params.density = sanitise(density, params.density);
    params.highpass = sanitise(highpass, params.highpass);
    params.output = sanitise(output, params.output);
    params.mix = sanitise(mixKnob, params.mix);
    updateDerived();
}

void DensityDistortion::updateDerived() noexcept
{
    // Knob arithmetic in single precision, so that the neutral knob 0.2 lands on exactly 0.
    const float density = 5.0f * params.density - 1.0f;
    boost = density > 0.0f;

    // The signed square of the density counts whole sine passes; what is left of |density| after whole
    // units are taken off (an exact integer leaves 1, not 0) blends in one more stage.
    double passesLeft = static_cast<double>(density) * std::fabs(static_cast<double>(density));
    int passes = 0;
    while (passesLeft > 1.0)
    {
        ++passes;
        passesLeft -= 1.0;
    }
    fullPasses = passes;
    double remainder = std::fabs(static_cast<double>(density));
    while (remainder > 1.0)
        remainder -= 1.0;
    blend = remainder;

    const double b = params.highpass;
    highpassCoefficient = std::clamp(b * b * b * referenceRate / sampleRate, 0.0, 1.0);

    outputOn = params.output < 1.0f;
    outputGain = params.output;
    mixOn = params.mix < 1.0f;
    mix = params.mix;
}

void DensityDistortion::reset() noexcept
{
    for (auto& channel : highpassState)
        channel[0] = channel[1] = 0.0;
    flip = false;
}

void DensityDistortion::process(float* left, float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;
    detail::FlushDenormals flush;
    for (int start = 0; start < numFrames; start += chunkSize)
        processChunk(left + start, right + start, std::min(chunkSize, numFrames - start));
}

void DensityDistortion::processChunk(float* left, float* right, int n) noexcept
{
    // All inputs of the chunk are read before any output is written: left and right may be the same channel.
    const double a = highpassCoefficient;
    const bool highpassOn = a > 0.0;
    for (int i = 0; i < n; ++i)
    {
        dryScratch[0][i] = left[i];
        dryScratch[1][i] = right[i];
        const int phase = flip ? 1 : 0;
        for (int c = 0; c < 2; ++c)
        {
            double x = dryScratch[c][i];
            if (highpassOn)
            {
                double& state = highpassState[c][phase];
                state = state * (1.0 - a) + x * a;
                x -= state;
            }
            wetScratch[c][i] = x;
        }
        flip = !flip;
    }

    // The shaping is memoryless, so each stage runs over the whole chunk: the samples' long chains of
    // dependent multiply-adds then overlap instead of waiting on each other.
    for (int c = 0; c < 2; ++c)
    {
        double* x = wetScratch[c];
        const double* dry = dryScratch[c];
        for (int pass = 0; pass < fullPasses; ++pass)
            for (int i = 0; i < n; ++i)
                x[i] = std::copysign(sinQuarter(phaseOf(x[i])), x[i]);

        if (blend > 0.0)
        {
            const double keep = 1.0 - blend;
            if (boost)
                for (int i = 0; i < n; ++i)
                    x[i] = x[i] * keep + std::copysign(sinQuarter(phaseOf(x[i])), x[i]) * blend;
            else
                for (int i = 0; i < n; ++i)
                    x[i] =
                        x[i] * keep + std::copysign(1.0 - sinQuarter(halfPi - phaseOf(x[i])), x[i]) * blend;
        }
        if (outputOn)
            for (int i = 0; i < n; ++i)
                x[i] *= outputGain;
        if (mixOn)
            for (int i = 0; i < n; ++i)
                x[i] = dry[i] * (1.0 - mix) + x[i] * mix;
    }

    for (int i = 0; i < n; ++i)
    {
        left[i] = static_cast<float>(wetScratch[0][i]);
        right[i] = static_cast<float>(wetScratch[1][i]);
    }
}

} // namespace fxcore
