#pragma once

// Signals for the grain stretcher and a player that feeds it the way a sampler voice does.

#include <grainstretch/GrainStretch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace grainstretchtests
{
using namespace grainstretch;

inline constexpr double pi = 3.14159265358979323846;
inline const double invalidPosition = std::numeric_limits<double>::quiet_NaN();

using Signal = std::vector<std::vector<float>>; // [channel][frame]

inline Signal tone(int channels, int frames, double hz, double rate, float amplitude = 0.5f)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                amplitude * static_cast<float>(std::sin(2.0 * pi * hz * i / rate + 0.7 * c));
    return s;
}

// A reproducible broadband signal: a few partials plus noise, different in each channel.
inline Signal richSignal(int channels, int frames)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    uint32_t seed = 12345u;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / (1 << 24)) - 0.5;
            const double t = i / 48000.0;
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(
                0.3 * std::sin(2 * pi * 310.0 * t + c) + 0.2 * std::sin(2 * pi * 1733.0 * t) + 0.2 * noise);
        }
    return s;
}

inline double chunkPosition(const OutputChunk& chunk, int j)
{
    const double p0 = chunk.request[0]->position;
    const double p1 = chunk.request[1]->position;
    return p0 + j * (p1 - p0) / chunk.frameCount;
}

// Feeds a stretcher from a sample held in memory, the way a sampler voice does: frames outside the
// sample are fed as silence, and so, during the pre-roll grains, are frames on the far side of the
// start position.
class Player
{
public:
    Player(SampleRates rates, const Signal& source)
        : owned(std::make_unique<Stretcher>(rates, static_cast<int>(source.size()))), stretcher(*owned),
          source(source)
    {
        input.reserve(static_cast<size_t>(stretcher.maxInputFrameCount()) * source.size());
    }

    // Plays through a stretcher made elsewhere (for the channel count of `source`).
    Player(Stretcher& external, const Signal& source) : stretcher(external), source(source) {}

    void start(double position, double speed, double pitch)
    {
        startPosition = position;
        prerollGrains = 3;
        request = {position, speed, pitch, true};
        stretcher.preroll(request);
    }

    // One grain; returns the synthesised chunk.
    const OutputChunk& grain()
    {
        const InputChunk range = stretcher.specifyGrain(request, 0.0);
        const int stride = range.end - range.begin;
        const auto length = static_cast<int>(source[0].size());
        int from = std::max(range.begin, 0);
        int to = std::min(range.end, length);
        if (prerollGrains > 0 && request.speed >= 0)
            from = std::max(from, static_cast<int>(std::ceil(startPosition)));
        else if (prerollGrains > 0)
            to = std::min(to, static_cast<int>(std::floor(startPosition)) + 1);
        prerollGrains = std::max(0, prerollGrains - 1);
        input.assign(static_cast<size_t>(stride) * source.size(), 0.0f);
        for (size_t c = 0; c < source.size(); ++c)
            for (int f = from; f < to; ++f)
                input[c * static_cast<size_t>(stride) + static_cast<size_t>(f - range.begin)] =
                    source[c][static_cast<size_t>(f)];
        stretcher.analyseGrain(input.data(), stride);
        stretcher.synthesiseGrain(chunk);
        stretcher.next(request);
        return chunk;
    }

    // Output from the start position on, as judged by the chunks' timestamps.
    Signal play(int frames)
    {
        Signal out(source.size());
        const bool forward = request.speed >= 0;
        for (int g = 0; g < 100000 && static_cast<int>(out[0].size()) < frames; ++g)
        {
            const OutputChunk& c = grain();
            if (std::isnan(c.request[0]->position) || std::isnan(c.request[1]->position))
                continue;
            for (int j = 0; j < c.frameCount; ++j)
            {
                const double p = chunkPosition(c, j);
                if (forward ? p < startPosition - 1e-9 : p > startPosition + 1e-9)
                    continue;
                for (size_t ch = 0; ch < source.size(); ++ch)
                    out[ch].push_back(c.data[static_cast<intptr_t>(ch) * c.channelStride + j]);
            }
        }
        for (auto& ch : out)
            ch.resize(std::min(ch.size(), static_cast<size_t>(frames)));
        return out;
    }

    std::unique_ptr<Stretcher> owned;
    Stretcher& stretcher;
    const Signal& source;
    Request request{};
    OutputChunk chunk{};
    std::vector<float> input;
    double startPosition = 0.0;
    int prerollGrains = 0;
};

inline double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}
} // namespace grainstretchtests
