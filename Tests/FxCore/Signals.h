/*
 * Generates test signals (a sine and seeded uniform noise), measures RMS over a range of samples,
 * converts ratios to decibels, and drives an in-place stereo processor over two channels block by
 * block.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace fxcore_test
{

constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine(double amplitude, double frequency, double sampleRate, std::size_t frames)
{
    std::vector<float> out(frames);
    for (std::size_t n = 0; n < frames; ++n)
        out[n] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * double(n) / sampleRate));
    return out;
}

inline std::vector<float> noise(double amplitude, std::size_t frames, unsigned seed)
{
    // std::mt19937 is seeded, so the same seed gives the same noise on every run; samples lie in
    // [-amplitude, amplitude).
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<float> out(frames);
    for (auto& v : out)
        v = static_cast<float>(uniform(generator));
    return out;
}

inline double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    // Covers samples from index from up to, but not including, index to.
    for (std::size_t n = from; n < to; ++n)
        sum += double(x[n]) * double(x[n]);
    return std::sqrt(sum / double(to - from));
}

inline double toDb(double ratio)
{
    // A ratio of 0.5 gives about -6.02 dB.
    return 20.0 * std::log10(ratio);
}

// Runs a stereo in-place processor over two channels in blocks of blockSize frames.
template <typename Processor>
void processInBlocks(Processor& processor, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
    // The left channel's length sets the frame count, so the right channel must be at least as
    // long.
    const int frames = static_cast<int>(left.size());
    for (int start = 0; start < frames; start += blockSize)
    {
        // The last block takes whatever remains: 1000 frames in blocks of 512 run as 512, then
        // 488.
        const int n = std::min(blockSize, frames - start);
        processor.process(left.data() + start, right.data() + start, n);
    }
}

} // namespace fxcore_test
