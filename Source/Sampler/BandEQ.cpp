#include "BandEQ.h"

#include "SamplerParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

/** Shelves designed at a rate of 0 would not be numbers: an equaliser without a rate designs (and draws) at
    48000 Hz. */
double designRate(int sampleRate) noexcept
{
    return sampleRate > 0 ? (double)sampleRate : 48000.0;
}

float gainFromDecibels(float db) noexcept
{
    return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

/** Writes new values into a stage's shared coefficients in place: the storage already holds a biquad, so this
    neither allocates nor touches the filters' memories. */
void assign(BandEQ::Stage& stage, const std::array<float, 6>& values) noexcept
{
    *stage.state = values;
}

template <typename Chain, typename Fn>
void forEachStage(Chain& chain, Fn&& fn)
{
    fn(chain.template get<0>());
    fn(chain.template get<1>());
    fn(chain.template get<2>());
    fn(chain.template get<3>());
}
} // namespace

void BandEQ::initialize(int numChannels, int newSampleRate)
{
    sampleRate = newSampleRate;
    forEachStage(filterChain, [](Stage& stage) { stage.reset(); });
    preparedChannels = std::max(0, numChannels);
    filterChain.prepare({(double)sampleRate, 0, (juce::uint32)preparedChannels});
}

void BandEQ::updateParams(const SamplerParameters& parameters, bool)
{
    updateParams(parameters.eqLowFreq->get(), parameters.eqHighFreq->get(), parameters.eqLowGain->get(),
                 parameters.eqMidGain->get(), parameters.eqHighGain->get());
}

BandEQ::Settings BandEQ::mapSettings(float lowFreq, float highFreq, float lowGain, float midGain,
                                     float highGain, int sampleRate) noexcept
{
    Settings s;
    s.rate = designRate(sampleRate);
    // A corner at or above the Nyquist frequency (a high cutoff of 15.5 kHz at 22.05 kHz) would put the poles
    // outside the unit circle: corners stay just below it.
    const float highest = (float)(0.49 * s.rate);
    s.lowFreq = juce::jlimit(1.0f, highest, lowFreq);
    s.highFreq = juce::jlimit(1.0f, highest, highFreq);
    s.lowGain = gainFromDecibels(lowGain);
    s.midGain = gainFromDecibels(midGain);
    s.midCut = gainFromDecibels(-midGain);
    s.highGain = gainFromDecibels(highGain);
    return s;
}

void BandEQ::updateParams(float lowFreq, float highFreq, float lowGain, float midGain, float highGain)
{
    const auto s = mapSettings(lowFreq, highFreq, lowGain, midGain, highGain, sampleRate);
    const auto low = ArrayCoefficients::makeLowShelf(s.rate, s.lowFreq, Q, s.lowGain);
    const auto midUp = ArrayCoefficients::makeHighShelf(s.rate, s.lowFreq, Q, s.midGain);
    const auto midDown = ArrayCoefficients::makeHighShelf(s.rate, s.highFreq, Q, s.midCut);
    const auto high = ArrayCoefficients::makeHighShelf(s.rate, s.highFreq, Q, s.highGain);
    assign(filterChain.get<0>(), low);
    assign(filterChain.get<1>(), midUp);
    assign(filterChain.get<2>(), midDown);
    assign(filterChain.get<3>(), high);
}

void BandEQ::process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample)
{
    if (numSamples <= 0 || preparedChannels == 0)
        return;
    // Every stage has one filter per prepared channel: never hand it more.
    const int channels = std::min(buffer.getNumChannels(), preparedChannels);
    juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), (size_t)channels,
                                       (size_t)startSample, (size_t)numSamples);
    filterChain.process(juce::dsp::ProcessContextReplacing<float>(block));
}

juce::Array<double> BandEQ::getMagnitudeForFrequencyArray(juce::Array<double> frequencies) const
{
    juce::Array<double> result;
    const int n = frequencies.size();
    if (n == 0)
        return result;

    const double rate = designRate(sampleRate);
    result.resize(n);
    juce::FloatVectorOperations::fill(result.getRawDataPointer(), 1.0, n);
    juce::Array<double> stageMagnitudes;
    stageMagnitudes.resize(n);
    forEachStage(filterChain,
                 [&](const Stage& stage)
                 {
                     stage.state->getMagnitudeForFrequencyArray(frequencies.getRawDataPointer(),
                                                                stageMagnitudes.getRawDataPointer(),
                                                                (size_t)n, rate);
                     for (int i = 0; i < n; ++i)
                         result.getReference(i) *= stageMagnitudes[i];
                 });
    return result;
}
