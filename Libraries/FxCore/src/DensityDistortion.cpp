#include "fxcore/DensityDistortion.h"

#include "FlushDenormals.h"
#include "SineStages.h"

#include <algorithm>
#include <cmath>

namespace fxcore
{

namespace
{

constexpr double referenceRate = 44100.0;

// The high-pass: two one-pole low-passes on alternate samples, each taken off its samples. `first` is the
// state of x[0].
void runHighpass(double* x, int n, double a, double& first, double& second) noexcept
{
    const double keep = 1.0 - a;
    double even = first, odd = second;
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        even = even * keep + x[i] * a;
        x[i] -= even;
        odd = odd * keep + x[i + 1] * a;
        x[i + 1] -= odd;
    }
    if (i < n)
    {
        even = even * keep + x[i] * a;
        x[i] -= even;
    }
    first = even;
    second = odd;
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

    // The output level applies only below 1, and so does the mix; both fold into one gain on the wet signal.
    const double output = params.output < 1.0f ? params.output : 1.0;
    const double mix = params.mix < 1.0f ? params.mix : 1.0;
    wetGain = output * mix;
    dryGain = 1.0 - mix;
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
    processChannel(left, numFrames, highpassState[0]);
    // A lone channel fed as both sides is shaped once; the second side's states follow the first.
    if (right != left)
        processChannel(right, numFrames, highpassState[1]);
    else
    {
        highpassState[1][0] = highpassState[0][0];
        highpassState[1][1] = highpassState[0][1];
    }
    flip = flip != (numFrames % 2 == 1);
}

void DensityDistortion::processChannel(float* samples, int numFrames, double (&state)[2]) noexcept
{
    const detail::SineStages stages{fullPasses, blend, boost};
    const double a = highpassCoefficient;
    // Chunks but the last have an even length, so each one starts on the state the call starts on.
    static_assert(chunkSize % 2 == 0);
    double& first = state[flip ? 1 : 0];
    double& second = state[flip ? 0 : 1];
    double x[chunkSize];
    for (int start = 0; start < numFrames; start += chunkSize)
    {
        float* io = samples + start;
        const int n = std::min(chunkSize, numFrames - start);
        for (int i = 0; i < n; ++i)
            x[i] = io[i];

        if (a > 0.0)
            runHighpass(x, n, a, first, second);

        detail::runSineStages(stages, x, n);

        // The input is still in `io`: it is the dry signal.
        if (dryGain > 0.0)
            for (int i = 0; i < n; ++i)
                io[i] = static_cast<float>(x[i] * wetGain + io[i] * dryGain);
        else
            for (int i = 0; i < n; ++i)
                io[i] = static_cast<float>(x[i] * wetGain);
    }
}

} // namespace fxcore
