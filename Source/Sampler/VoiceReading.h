#pragma once

// The voice's sample reads at one playback point: where a read lands (the frame below the position and the
// kernel's weights, computed once per frame for all channels) and the ten-tap sum, through the channel's
// anti-aliasing stream while the low-pass is on. Both the per-frame path and the quiet runs read through
// these, so they are defined here, inline, for the two files that render frames.

#include "CustomSamplerVoice.h"

#include <algorithm>

inline void CustomSamplerVoice::prepareRead(long double position, bool lofi, ReadPoint& point) const noexcept
{
    if (position < 0.0L || position >= (long double)params.sample.getNumSamples())
    {
        point.silent = true;
        return;
    }
    point.silent = false;
    // floor without the x87 rounding-mode switches: truncate the double, then correct when it rounded up.
    int base = (int)(double)position;
    long double fraction = position - (long double)base;
    if (fraction < 0.0L)
    {
        --base;
        fraction += 1.0L;
    }
    point.index = base;
    if (!lofi)
        lanczos::computeWeights((double)fraction, point.weights);
}

forcedinline float CustomSamplerVoice::readChannel(int channel, const ReadPoint& point, bool lofi,
                                                   LowpassStream* stream) const noexcept
{
    if (point.silent)
        return 0.0f;
    if (lofi)
        return params.sample.getReadPointer(channel)[point.index];
    return applyTaps(channel, point.index, point.weights, stream);
}

forcedinline float CustomSamplerVoice::applyTaps(int channel, int i0, const lanczos::Weights& w,
                                                 LowpassStream* stream) const noexcept
{
    const float* x = params.sample.getReadPointer(channel);
    const int length = params.sample.getNumSamples();
    const int first = i0 + lanczos::FIRST_TAP;
    const int last = first + lanczos::NUM_TAPS - 1;

    if (lowpassActive && stream != nullptr)
    {
        auto& s = *stream;
        if (s.next < length)
            s.fillUpTo(x, length, std::min(last, length - 1));
        if (first >= s.base && first >= 0 && last < length)
            return lanczos::apply(s.window(first), w);

        float sum = 0.0f;
        for (int t = 0; t < lanczos::NUM_TAPS; ++t)
        {
            const int j = first + t;
            if (j >= 0 && j < length && j >= s.base)
                sum += w[(size_t)t] * s.at(j);
        }
        return sum;
    }

    if (first >= 0 && last < length)
        return lanczos::apply(x + first, w);

    float sum = 0.0f;
    for (int t = 0; t < lanczos::NUM_TAPS; ++t)
    {
        const int j = first + t;
        if (j >= 0 && j < length)
            sum += w[(size_t)t] * x[j];
    }
    return sum;
}
