#pragma once

// Test signals and measurements on plain vectors of samples: no JUCE, so the standalone libraries' tests use
// them too.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace testsupport
{

constexpr double pi = 3.14159265358979323846;

/** A sine starting at phase 0. */
std::vector<float> sine(double amplitude, double frequency, double sampleRate, std::size_t frames);

/** Uniform white noise in [-peak, peak]. */
std::vector<float> uniformNoise(double peak, std::size_t frames, std::uint32_t seed);

/** Gaussian white noise with the given RMS. */
std::vector<float> gaussianNoise(double rms, std::size_t frames, std::uint32_t seed);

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

/** RMS of x[from, to). */
double rms(const std::vector<float>& x, std::size_t from, std::size_t to);

inline double toDb(double ratio)
{
    return 20.0 * std::log10(ratio);
}

inline double centsBetween(double detected, double reference)
{
    return 1200.0 * std::log2(detected / reference);
}

/** Frequency of the strongest partial between lo and hi Hz in x[offset, offset + length), from the maximum
    of a Hann-windowed DTFT: a scan in steps of 1 / stepsPerBin of a bin, then a golden-section search. */
double strongestFrequency(const std::vector<float>& x, std::size_t offset, std::size_t length,
                          double sampleRate, double lo, double hi, int stepsPerBin);

/** Runs a stereo in-place processor over two channels in blocks of blockSize frames. */
template <typename Processor>
void processInBlocks(Processor& processor, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
    const int frames = static_cast<int>(left.size());
    for (int start = 0; start < frames; start += blockSize)
    {
        const int n = std::min(blockSize, frames - start);
        processor.process(left.data() + start, right.data() + start, n);
    }
}

} // namespace testsupport
