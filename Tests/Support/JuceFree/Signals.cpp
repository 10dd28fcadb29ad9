/*
 * Builds repeatable test signals (sines, seeded uniform or Gaussian noise, band-limited harmonic
 * tones with vibrato, a DC offset and noise at a chosen SNR) and measures them by RMS and by the
 * frequency of their strongest windowed spectral peak. makeTone takes its partials from
 * harmonicAmplitudes, which keeps them below Nyquist; strongestFrequency scans a coarse grid and
 * then refines with a golden-section search.
 */
#include "Signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace testsupport
{

std::vector<float> sine(double amplitude, double frequency, double sampleRate, std::size_t frames)
{
    std::vector<float> out(frames);
    for (std::size_t n = 0; n < frames; ++n)
        out[n] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * double(n) / sampleRate));
    return out;
}

std::vector<float> uniformNoise(double peak, std::size_t frames, std::uint32_t seed)
{
    // A fixed seed gives the same samples on every run with a given standard library; mt19937 is
    // fully specified, but the distributions may differ between libraries.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> noise(-peak, peak);
    std::vector<float> result(frames);
    for (auto& v : result)
        v = static_cast<float>(noise(generator));
    return result;
}

std::vector<float> gaussianNoise(double rms, std::size_t frames, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, rms);
    std::vector<float> result(frames);
    for (auto& v : result)
        v = static_cast<float>(noise(generator));
    return result;
}

const char* waveformName(Waveform waveform)
{
    switch (waveform)
    {
    case Waveform::Sine:
        return "sine";
    case Waveform::Sawtooth:
        return "sawtooth";
    case Waveform::Square:
        return "square";
    case Waveform::WeakFundamental:
        return "weak-fundamental";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

namespace
{

std::vector<double> harmonicAmplitudes(const ToneSpec& spec)
{
    // Harmonics are counted against the highest pitch the vibrato reaches and kept under 0.49 of
    // the sample rate, with the fundamental always kept: 440 Hz with 100 cents of vibrato at 48
    // kHz peaks at 466.16 Hz, which gives floor(23520 / 466.16) = 50.
    const double highestInstantaneous = spec.frequency * std::pow(2.0, std::abs(spec.vibratoCents) / 1200.0);
    const int count =
        std::max(1, static_cast<int>(std::floor(0.49 * spec.sampleRate / highestInstantaneous)));
    std::vector<double> amplitudes(static_cast<size_t>(count), 0.0);
    static constexpr double weak[] = {0.1, 1.0, 0.8, 0.6, 0.5, 0.4, 0.3, 0.2};
    for (int k = 1; k <= count; ++k)
    {
        double a = 0.0;
        switch (spec.waveform)
        {
        case Waveform::Sine:
            a = k == 1 ? 1.0 : 0.0;
            break;
        case Waveform::Sawtooth:
            a = 1.0 / k;
            break;
        case Waveform::Square:
            a = k % 2 == 1 ? 1.0 / k : 0.0;
            break;
        case Waveform::WeakFundamental:
            // Only the table's first eight harmonics sound; higher ones stay silent.
            a = k <= 8 ? weak[k - 1] : 0.0;
            break;
        }
        amplitudes[static_cast<size_t>(k - 1)] = a;
    }
    return amplitudes;
}

} // namespace

std::vector<float> makeTone(const ToneSpec& spec)
{
    const int samples = static_cast<int>(spec.seconds * spec.sampleRate);
    const std::vector<double> amplitudes = harmonicAmplitudes(spec);
    std::vector<double> signal(static_cast<size_t>(samples));

    double phase = spec.startPhase;
    const double twoPi = 2.0 * std::numbers::pi;
    for (int i = 0; i < samples; ++i)
    {
        // sin(k phase) through the Chebyshev recurrence: one sin/cos pair per sample.
        const double s1 = std::sin(phase);
        const double twoCos = 2.0 * std::cos(phase);
        double previous = 0.0;
        double current = s1;
        double value = 0.0;
        for (size_t k = 0; k < amplitudes.size(); ++k)
        {
            value += amplitudes[k] * current;
            // Uses sin((k + 1)x) = 2 cos x sin(kx) - sin((k - 1)x), starting from sin(0) = 0 and
            // sin(x).
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        signal[static_cast<size_t>(i)] = value;

        const double t = i / spec.sampleRate;
        const double cents = spec.vibratoCents * std::sin(twoPi * spec.vibratoRate * t);
        // The phase moves on by the instantaneous frequency, bent by the vibrato's current
        // deviation in cents, so the pitch glides smoothly.
        phase += twoPi * spec.frequency * std::pow(2.0, cents / 1200.0) / spec.sampleRate;
        if (phase > twoPi)
            phase -= twoPi;
    }

    double peak = 0.0;
    double power = 0.0;
    for (double v : signal)
    {
        peak = std::max(peak, std::abs(v));
        power += v * v;
    }
    // The peak is scaled to 0.5; an all-zero signal gets gain 0 rather than a division by zero.
    const double gain = peak > 0.0 ? 0.5 / peak : 0.0;
    const double rms = std::sqrt(power / std::max(1, samples)) * gain;

    std::vector<float> result(static_cast<size_t>(samples));
    std::mt19937 generator(spec.noiseSeed);
    std::normal_distribution<double> noise(
        0.0, std::isfinite(spec.snrDb) ? rms / std::pow(10.0, spec.snrDb / 20.0) : 1.0);
    for (int i = 0; i < samples; ++i)
    {
        // The DC offset is added after scaling, so it can lift the peak past 0.5.
        double v = signal[static_cast<size_t>(i)] * gain + spec.dcOffset;
        if (std::isfinite(spec.snrDb))
            v += noise(generator);
        result[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    return result;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n)
        sum += double(x[n]) * double(x[n]);
    return std::sqrt(sum / double(to - from));
}

double strongestFrequency(const std::vector<float>& x, std::size_t offset, std::size_t length,
                          double sampleRate, double lo, double hi, int stepsPerBin)
{
    auto magnitude = [&](double hz)
    {
        double re = 0, im = 0;
        const double w = 2 * pi * hz / sampleRate;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double win =
                0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(length));
            re += win * x[offset + i] * std::cos(w * static_cast<double>(i));
            im -= win * x[offset + i] * std::sin(w * static_cast<double>(i));
        }
        return std::hypot(re, im);
    };
    // The scan moves in fractions of a DFT bin: 4096 frames at 48 kHz with 4 steps per bin gives
    // about 2.93 Hz.
    const double step = sampleRate / static_cast<double>(length) / stepsPerBin;
    double best = lo;
    double bestMagnitude = -1;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = magnitude(f);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    // A golden-section search then narrows the bracket of one step on each side of the best grid
    // point, assuming a single peak there; 40 rounds shrink it to 0.618^40, about 4e-9, of its
    // width.
    double a = best - step, b = best + step;
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 40; ++i)
    {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (magnitude(c) > magnitude(d))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2;
}

} // namespace testsupport
