// The lapped signal resampled into the chunk an instance hands out.

#include "Engine.h"

namespace grainstretch::detail
{
void Engine::emit(OutputChunk& chunk)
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

int Engine::resample(double r0, double r1)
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
            output[static_cast<size_t>(c) * static_cast<size_t>(maxOutput) + static_cast<size_t>(frames)] =
                ((c3 * t + c2) * t + c1) * t + x0;
        }
        ++frames;
        position += r0 + slope * position;
    }
    // Back at ratio 1 the chunk ends exactly on the hop boundary so later chunks are plain copies.
    readPosition = r1 == 1.0 ? 0.0 : std::max(0.0, position - hop);
    return frames;
}
} // namespace grainstretch::detail
