#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace pitchtrack::testing
{

enum class Waveform
{
    Sine,
    Sawtooth,
    Square,
    WeakFundamental, // strong 2nd..8th harmonics over a fundamental at -20 dB
};

const char* waveformName(Waveform waveform);

struct ToneSpec
{
    Waveform waveform = Waveform::Sine;
    double frequency = 440.0;
    double sampleRate = 48000.0;
    double seconds = 0.4;
    double startPhase = 0.0;                                // radians
    double vibratoCents = 0.0;                              // peak deviation
    double vibratoRate = 5.5;                               // Hz
    double snrDb = std::numeric_limits<double>::infinity(); // white Gaussian noise added at this SNR
    double dcOffset = 0.0;
    std::uint32_t noiseSeed = 1;
};

/** Band-limited additive tone, peak 0.5 before noise and offset. */
std::vector<float> makeTone(const ToneSpec& spec);

/** Gaussian white noise with the given RMS. */
std::vector<float> makeWhiteNoise(int samples, double rms, std::uint32_t seed);

/** Uniform white noise in [-peak, peak]. */
std::vector<float> makeUniformNoise(int samples, double peak, std::uint32_t seed);

/**
    Runs the detector the way the plug-in does on a selected region: set up for 50..20000 Hz, feed the region
    from its start, stop at the first tick that returns non-zero, then ask for the estimate and release.
*/
float detectLikeThePlugin(const std::vector<float>& region, double sampleRate);

double centsBetween(double detected, double reference);

} // namespace pitchtrack::testing
