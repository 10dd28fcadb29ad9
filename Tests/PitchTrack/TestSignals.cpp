/*
 * Builds repeatable test signals for the pitch tracker tests and measures the tracker's results
 * against them. makeTone adds harmonics up to just below the Nyquist limit, with the waveform
 * setting their levels, and drives them all from one phase that also carries the vibrato. It then
 * scales the peak to 0.5 and adds DC offset and seeded Gaussian noise at the requested SNR. The
 * noise generators are seeded, so a given seed reproduces its buffer. detectLikeThePlugin runs a
 * fresh tracker over a region, and centsBetween turns its answer into a pitch error in cents.
 */
#include "TestSignals.h"

#include "pitchtrack/PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace pitchtrack::testing
{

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
    // Reached only for a value outside the four enumerators, since every enumerator returns above.
    return "?";
}

namespace
{

std::vector<double> harmonicAmplitudes(const ToneSpec& spec)
{
    // The harmonic count is set by the highest frequency the vibrato reaches, so no partial passes
    // the limit at the top of the swing.
    const double highestInstantaneous = spec.frequency * std::pow(2.0, std::abs(spec.vibratoCents) / 1200.0);
    // Keeps harmonics below 0.49 of the sample rate, with at least one. Example: 440 Hz at 48000
    // Hz without vibrato gives floor(23520 / 440) = 53, and with 20 cents of vibrato the top is
    // about 445.1 Hz, so the count drops to 52.
    const int count =
        std::max(1, static_cast<int>(std::floor(0.49 * spec.sampleRate / highestInstantaneous)));
    std::vector<double> amplitudes(static_cast<size_t>(count), 0.0);
    // Levels of harmonics 1 to 8 for WeakFundamental: the fundamental is a tenth of the second,
    // and harmonics above the eighth are silent.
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
            // This is sin((k+1)x) = 2cos(x)sin(kx) - sin((k-1)x), started from sin(0) = 0 and
            // sin(x), so current holds sin((k+1)x) when amplitude k is applied.
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        signal[static_cast<size_t>(i)] = value;

        // Vibrato shifts the instantaneous frequency by a sinusoidal number of cents, and the
        // phase sums those steps, so the waveform stays continuous as the pitch moves.
        const double t = i / spec.sampleRate;
        const double cents = spec.vibratoCents * std::sin(twoPi * spec.vibratoRate * t);
        phase += twoPi * spec.frequency * std::pow(2.0, cents / 1200.0) / spec.sampleRate;
        // Wrapping keeps the phase small so sin and cos stay precise over long tones; one
        // subtraction is enough whenever the instantaneous frequency is below the sample rate,
        // because each step is then under 2 pi.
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
    // Scales the loudest sample to 0.5; an empty or all-zero signal gets gain 0 instead of a
    // division by zero.
    const double gain = peak > 0.0 ? 0.5 / peak : 0.0;
    // The RMS after scaling sets the noise level: a sine at peak 0.5 has an RMS of about 0.354, so
    // snrDb 20 gives a noise standard deviation of about 0.0354.
    const double rms = std::sqrt(power / std::max(1, samples)) * gain;

    std::vector<float> result(static_cast<size_t>(samples));
    std::mt19937 generator(spec.noiseSeed);
    // The standard deviation of 1.0 for an infinite SNR is never drawn from, because noise is
    // added only when snrDb is finite.
    std::normal_distribution<double> noise(
        0.0, std::isfinite(spec.snrDb) ? rms / std::pow(10.0, spec.snrDb / 20.0) : 1.0);
    for (int i = 0; i < samples; ++i)
    {
        // The DC offset is added after scaling, so the 0.5 peak holds for the tone alone.
        double v = signal[static_cast<size_t>(i)] * gain + spec.dcOffset;
        if (std::isfinite(spec.snrDb))
            v += noise(generator);
        result[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    return result;
}

std::vector<float> makeWhiteNoise(int samples, double rms, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, rms);
    std::vector<float> result(static_cast<size_t>(samples));
    for (auto& v : result)
        v = static_cast<float>(noise(generator));
    return result;
}

std::vector<float> makeUniformNoise(int samples, double peak, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> noise(-peak, peak);
    std::vector<float> result(static_cast<size_t>(samples));
    for (auto& v : result)
        v = static_cast<float>(noise(generator));
    return result;
}

float detectLikeThePlugin(const std::vector<float>& region, double sampleRate)
{
    PitchTracker detector;
    detector.prepare(sampleRate, 50.0f, 20000.0f);
    // The estimate is read whether or not any tick returned non-zero.
    for (float sample : region)
        if (detector.tick(sample) != 0)
            break;
    const float detected = detector.predictFrequency();
    detector.release();
    return detected;
}

double centsBetween(double detected, double reference)
{
    // Example: 466.16 Hz against 440 Hz gives about +100 cents; a detected value of 0 gives
    // negative infinity.
    return 1200.0 * std::log2(detected / reference);
}

} // namespace pitchtrack::testing
