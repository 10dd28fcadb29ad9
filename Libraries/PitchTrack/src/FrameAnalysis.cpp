#include "PitchTrackerFft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace pitchtrack
{

namespace
{

// A key maximum is chosen when it reaches this share of the highest key maximum of the frame.
constexpr float keyMaximumShare = 0.9f;

// Peaks at lags up to this are located from the spectrum rather than by a parabola.
constexpr int exactPeakLagLimit = 64;

// Short-lag key maxima reaching this share of the highest one are measured from the spectrum.
constexpr float exactPeakShare = 0.5f;

// An earlier key maximum at an exact submultiple of the chosen one wins when it reaches this share.
constexpr float submultipleShare = 0.75f;

// Peaks at multiples of the period take part in the refinement while they keep this share of the clarity.
constexpr float multiplePeakShare = 0.8f;

// Zero crossings are counted with this hysteresis (-120 dB).
constexpr float crossingHysteresis = 1.0e-6f;

// Vertex of the parabola through three neighbouring values: offset in [-0.5, 0.5] and height.
void parabolicPeak(float left, float centre, float right, float& offset, float& height)
{
    const float curvature = left - 2.0f * centre + right;
    if (curvature >= 0.0f)
    {
        offset = 0.0f;
        height = centre;
        return;
    }
    offset = std::clamp(0.5f * (left - right) / curvature, -0.5f, 0.5f);
    height = centre - 0.25f * (left - right) * offset;
}

} // namespace

PitchTracker::FrameEstimate PitchTracker::analyseFrame() noexcept
{
    const size_t n = static_cast<size_t>(windowSize);
    const size_t oldest = static_cast<size_t>(writePosition);

    // Oldest sample first; the zero padding behind the window stays untouched.
    std::copy(history.begin() + static_cast<std::ptrdiff_t>(oldest), history.end(), frame.begin());
    std::copy(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(oldest),
              frame.begin() + static_cast<std::ptrdiff_t>(n - oldest));

    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += frame[i];
    const float mean = static_cast<float>(sum / static_cast<double>(n));

    energyPrefix[0] = 0.0;
    int risingCrossings = 0;
    bool below = false;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = frame[i] - mean;
        frame[i] = x;
        energyPrefix[i + 1] = energyPrefix[i] + static_cast<double>(x) * x;
        if (x < -crossingHysteresis)
            below = true;
        else if (x > crossingHysteresis && below)
        {
            ++risingCrossings;
            below = false;
        }
    }

    const double totalEnergy = energyPrefix[n];
    const double silenceRms = std::pow(10.0, silenceThresholdDb / 20.0);
    if (totalEnergy < silenceRms * silenceRms * static_cast<double>(n) || risingCrossings == 0)
        return {};

    // Autocorrelation for lags 0..maxLag+1 through the power spectrum.
    kiss_fftr(fft->forward, frame.data(), fft->spectrum.data());
    for (auto& bin : fft->spectrum)
    {
        bin.r = bin.r * bin.r + bin.i * bin.i;
        bin.i = 0.0f;
    }
    kiss_fftri(fft->inverse, fft->spectrum.data(), correlation.data());

    const double scale = 1.0 / static_cast<double>(fftSize);
    for (int lag = 0; lag <= maxLag + 1; ++lag)
    {
        const size_t t = static_cast<size_t>(lag);
        const double squares = energyPrefix[n - t] + (totalEnergy - energyPrefix[t]);
        const double value = squares > 0.0 ? 2.0 * correlation[t] * scale / squares : 0.0;
        nsdf[t] = static_cast<float>(std::clamp(value, -1.0, 1.0));
    }

    float peakLag = 0.0f;
    float peakValue = 0.0f;
    if (!findKeyMaximum(peakLag, peakValue))
        return {};

    const float period = refinePeriod(peakLag, peakValue);
    if (!(period >= static_cast<float>(minLag) - 0.5f && period <= static_cast<float>(maxLag)))
        return {};

    FrameEstimate estimate;
    estimate.valid = true;
    estimate.frequency = static_cast<float>(rate / period);
    estimate.clarity = std::clamp(peakValue, 0.0f, 1.0f);
    return estimate;
}

bool PitchTracker::findKeyMaximum(float& lag, float& value) noexcept
{
    auto at = [this](int t) { return nsdf[static_cast<size_t>(t)]; };

    // Key maxima: the highest interior local maximum of each positive lobe of the NSDF after its first
    // negative-going zero crossing, within [minLag, maxLag]. Heights are taken at the interpolated vertex:
    // at short periods the sampled lags can miss a sharp peak by half a sample and drop well below it.
    keyMaximumCount = 0;
    int t = 1;
    while (t <= maxLag && at(t) > 0.0f)
        ++t;
    while (t <= maxLag)
    {
        while (t <= maxLag && at(t) <= 0.0f)
            ++t;
        int best = -1;
        while (t <= maxLag && at(t) > 0.0f)
        {
            const bool interiorPeak = t >= minLag && at(t) >= at(t - 1) && at(t) >= at(t + 1);
            if (interiorPeak && (best < 0 || at(t) > at(best)))
                best = t;
            ++t;
        }
        if (best > 0)
        {
            float offset = 0.0f;
            float height = 0.0f;
            parabolicPeak(at(best - 1), at(best), at(best + 1), offset, height);
            keyMaximumLags[static_cast<size_t>(keyMaximumCount)] = static_cast<float>(best) + offset;
            keyMaximumHeights[static_cast<size_t>(keyMaximumCount)] = std::min(height, 1.0f);
            ++keyMaximumCount;
        }
    }
    if (keyMaximumCount == 0)
        return false;

    auto highestKeyMaximum = [this]
    {
        float result = 0.0f;
        for (int i = 0; i < keyMaximumCount; ++i)
            result = std::max(result, keyMaximumHeights[static_cast<size_t>(i)]);
        return result;
    };

    // Short-lag peaks that could take part in the choice are measured again from the spectrum.
    const float roughHighest = highestKeyMaximum();
    for (int i = 0; i < keyMaximumCount; ++i)
    {
        const size_t k = static_cast<size_t>(i);
        if (keyMaximumLags[k] > static_cast<float>(exactPeakLagLimit))
            break;
        if (keyMaximumHeights[k] >= exactPeakShare * roughHighest)
            exactPeak(keyMaximumLags[k], keyMaximumLags[k], keyMaximumHeights[k]);
    }

    const float highestHeight = highestKeyMaximum();
    if (highestHeight <= 0.0f)
        return false;

    int chosen = 0;
    while (keyMaximumHeights[static_cast<size_t>(chosen)] < keyMaximumShare * highestHeight)
        ++chosen;

    // The chosen peak can still be a multiple of the true period when the period's own peak fell just short
    // of the share: take an exact submultiple that is nearly as strong.
    const float chosenLag = keyMaximumLags[static_cast<size_t>(chosen)];
    for (int i = 0; i < chosen; ++i)
    {
        const float candidate = keyMaximumLags[static_cast<size_t>(i)];
        const float ratio = chosenLag / candidate;
        const float nearest = std::round(ratio);
        if (nearest >= 2.0f &&
            std::abs(chosenLag - nearest * candidate) <= std::max(1.0f, 0.02f * chosenLag) &&
            keyMaximumHeights[static_cast<size_t>(i)] >= submultipleShare * highestHeight)
        {
            chosen = i;
            break;
        }
    }

    lag = keyMaximumLags[static_cast<size_t>(chosen)];
    value = keyMaximumHeights[static_cast<size_t>(chosen)];
    return true;
}

void PitchTracker::exactPeak(float estimate, float& lag, float& height) const noexcept
{
    // At short lags a harmonic-rich tone has NSDF peaks only a sample or two wide, where a parabola through
    // three lags misplaces the vertex and underestimates its height. The autocorrelation is band-limited, so
    // it is evaluated at fractional lags straight from the power spectrum and its maximum found by Newton
    // steps; the energy term changes slowly and is interpolated linearly.
    const auto& power = fft->spectrum;
    const int bins = fftSize / 2;
    const double step = 2.0 * std::numbers::pi / static_cast<double>(fftSize);

    auto evaluate = [&](double tau, double& value, double& slope, double& curvature)
    {
        const double angle = step * tau;
        const double c1 = std::cos(angle);
        const double s1 = std::sin(angle);
        double c = 1.0;
        double s = 0.0;
        double sum = 0.5 * power[0].r;
        double sumSlope = 0.0;
        double sumCurvature = 0.0;
        for (int k = 1; k < bins; ++k)
        {
            const double nextC = c * c1 - s * s1;
            s = s * c1 + c * s1;
            c = nextC;
            const double p = power[static_cast<size_t>(k)].r;
            sum += p * c;
            sumSlope -= p * k * s;
            sumCurvature -= p * static_cast<double>(k) * k * c;
        }
        const double nyquist = 0.5 * power[static_cast<size_t>(bins)].r;
        sum += nyquist * std::cos(std::numbers::pi * tau);
        value = sum;
        slope = sumSlope * step;
        curvature = sumCurvature * step * step;
    };

    const double centre = std::round(estimate);
    double tau = estimate;
    double value = 0.0;
    double slope = 0.0;
    double curvature = 0.0;
    for (int iteration = 0; iteration < 2; ++iteration)
    {
        evaluate(tau, value, slope, curvature);
        if (curvature >= 0.0)
            break;
        const double next = std::clamp(tau - slope / curvature, centre - 1.0, centre + 1.0);
        const double delta = next - tau;
        value += slope * delta + 0.5 * curvature * delta * delta;
        tau = next;
    }

    // Same scale as the lags filled in by analyseFrame: r(tau) = 2 * sum / fftSize.
    const double n = static_cast<double>(windowSize);
    const int below = static_cast<int>(std::floor(tau));
    const double fraction = tau - below;
    auto squaresAt = [&](int t)
    {
        const size_t u = static_cast<size_t>(std::clamp(t, 0, windowSize));
        return energyPrefix[static_cast<size_t>(n) - u] +
               (energyPrefix[static_cast<size_t>(n)] - energyPrefix[u]);
    };
    const double squares = (1.0 - fraction) * squaresAt(below) + fraction * squaresAt(below + 1);
    const double correlationAtTau = 2.0 * value / static_cast<double>(fftSize);
    const double nsdfValue = squares > 0.0 ? 2.0 * correlationAtTau / squares : 0.0;

    lag = static_cast<float>(tau);
    height = static_cast<float>(std::clamp(nsdfValue, -1.0, 1.0));
}

float PitchTracker::refinePeriod(float firstPeakLag, float clarity) const noexcept
{
    auto at = [this](int t) { return nsdf[static_cast<size_t>(t)]; };

    float offset = 0.0f;
    float height = 0.0f;
    const double first = firstPeakLag;

    // Least-squares fit of peak(m) = m * period through the peaks at the multiples of the period: the error
    // of each interpolated peak stays about the same while the lag grows, so the period gets m times finer.
    double sumLag = first;
    double sumWeight = 1.0;
    double period = first;
    const int climbLimit = std::max(1, static_cast<int>(0.25 * first));
    for (int multiple = 2;; ++multiple)
    {
        const double predicted = multiple * period;
        int t = static_cast<int>(std::lround(predicted));
        if (t + 1 > maxLag)
            break;
        int steps = 0;
        while (steps < climbLimit && t + 1 <= maxLag && at(t + 1) > at(t))
        {
            ++t;
            ++steps;
        }
        while (steps < climbLimit && t - 1 >= minLag && at(t - 1) > at(t))
        {
            --t;
            ++steps;
        }
        if (t + 1 > maxLag || std::abs(t - predicted) > climbLimit)
            break;
        if (at(t) < at(t - 1) || at(t) < at(t + 1))
            break;
        parabolicPeak(at(t - 1), at(t), at(t + 1), offset, height);
        if (height < multiplePeakShare * clarity)
            break;
        sumLag += multiple * (t + offset);
        sumWeight += static_cast<double>(multiple) * multiple;
        period = sumLag / sumWeight;
    }
    return static_cast<float>(period);
}

} // namespace pitchtrack
