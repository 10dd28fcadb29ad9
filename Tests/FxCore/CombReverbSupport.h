#pragma once

// The comb reverb's network as the tests model it, its impulse response and the decay time it implies.

#include "Signals.h"

#include <fxcore/CombReverb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace combreverbtests
{
using fxcore::CombReverb;
using namespace testsupport;

// The network's published constants: comb length ratios and input gains.
inline constexpr std::array<double, 12> ratios{1.00, 1.09, 1.16, 1.23, 1.32, 1.41,
                                               1.45, 1.56, 1.66, 1.71, 1.80, 1.90};
inline constexpr std::array<double, 12> gains{0.49, 0.76, 1.00, 0.91, 0.79, 0.71,
                                              0.59, 0.51, 0.42, 0.38, 0.35, 0.30};

inline double baseMs(float room)
{
    return 5.0 + 95.0 * double(room) * double(room);
}

inline double feedbackFor(float damping)
{
    return std::min(1.0 - double(damping) * double(damping), 0.95);
}

inline float predelayFader(double ms)
{
    return static_cast<float>(std::sqrt(ms / 250.0));
}

struct Response
{
    std::vector<float> left;
    std::vector<float> right;
};

// Wet-only response (unity wet gain, no dry) to a unit impulse on the left input.
inline Response impulseResponse(CombReverb& reverb, std::size_t frames)
{
    Response r{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    r.left[0] = 1.0f;
    processInBlocks(reverb, r.left, r.right, 512);
    return r;
}

inline std::size_t firstArrival(const std::vector<float>& x)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > 1e-9f)
            return n;
    return x.size();
}

// Time (s) for a backward-integrated energy curve to fall from -5 dB to -35 dB, doubled: the T60 that the
// decay slope implies.
inline double decayTimeFromEnergy(const std::vector<double>& energy, double sampleRate)
{
    std::vector<double> schroeder(energy.size() + 1, 0.0);
    for (std::size_t n = energy.size(); n-- > 0;)
        schroeder[n] = schroeder[n + 1] + energy[n];
    const double total = schroeder[0];
    auto crossing = [&](double db)
    {
        const double level = total * std::pow(10.0, db / 10.0);
        for (std::size_t n = 0; n < schroeder.size(); ++n)
            if (schroeder[n] <= level)
                return double(n);
        return double(schroeder.size());
    };
    return 2.0 * (crossing(-35.0) - crossing(-5.0)) / sampleRate;
}

inline double measuredDecayTime(const Response& r, double sampleRate)
{
    std::vector<double> energy(r.left.size());
    for (std::size_t n = 0; n < energy.size(); ++n)
        energy[n] = double(r.left[n]) * r.left[n] + double(r.right[n]) * r.right[n];
    return decayTimeFromEnergy(energy, sampleRate);
}

// What the network predicts: comb k echoes its input every ratio_k * L with amplitude g_k fb^(m-1); the
// combs' echo trains add up in energy, and the same backward integration gives the decay time.
inline double predictedDecayTime(float room, float damping, double sampleRate, std::size_t frames)
{
    const double fb = feedbackFor(damping);
    std::vector<double> energy(frames, 0.0);
    for (std::size_t k = 0; k < ratios.size(); ++k)
    {
        const double period = ratios[k] * baseMs(room) * sampleRate / 1000.0;
        double amplitude = gains[k];
        for (double t = period; t < double(frames); t += period)
        {
            energy[static_cast<std::size_t>(t)] += amplitude * amplitude;
            amplitude *= fb;
        }
    }
    return decayTimeFromEnergy(energy, sampleRate);
}

// Long enough for the slowest comb to fall well past -35 dB.
inline std::size_t tailFrames(float room, float damping, double sampleRate)
{
    const double slowestT60 = 3.0 * ratios.back() * baseMs(room) / 1000.0 / -std::log10(feedbackFor(damping));
    return static_cast<std::size_t>(1.2 * slowestT60 * sampleRate) + 4096;
}
} // namespace combreverbtests
