/*
 * Runs JUCE's chorus over a voice's buffer: initialize prepares it, updateParams sets it through
 * mapSettings, and process feeds it chunks no longer than the prepared block. preparedChannels is
 * set only after a successful prepare, so process does nothing before initialize or after one
 * given no channels or rate.
 */
#include "Chorus.h"

#include "SamplerParameters.h"

Chorus::Chorus(int size) : blockSize(size) {}

void Chorus::initialize(int numChannels, int sampleRate)
{
    chorus.reset();
    preparedChannels = 0;
    if (numChannels < 1 || sampleRate < 1)
        return;
    // A block size below 1 still prepares for one frame, matching forEachChunk's lower limit on
    // chunk length.
    chorus.prepare({(double)sampleRate, (juce::uint32)std::max(1, blockSize), (juce::uint32)numChannels});
    preparedChannels = numChannels;
}

Chorus::Settings Chorus::mapSettings(float rate, float depth, float feedback, float centreDelay,
                                     float mix) noexcept
{
    return {rate, depth, feedback, std::min(centreDelay, MAX_CENTRE_DELAY), mix};
}

void Chorus::updateParams(const SamplerParameters& parameters, bool periodic)
{
    updateParams(parameters.chorusRate->get(), parameters.chorusDepth->get(),
                 parameters.chorusFeedback->get(), parameters.chorusCenterDelay->get(),
                 parameters.chorusMix->get(), periodic);
}

void Chorus::updateParams(float rate, float depth, float feedback, float centreDelay, float mix,
                          bool periodic)
{
    const auto s = mapSettings(rate, depth, feedback, centreDelay, mix);
    chorus.setRate(s.rate);
    chorus.setDepth(s.depth);
    chorus.setFeedback(s.feedback);
    if (!periodic)
        chorus.setCentreDelay(s.centreDelay);
    chorus.setMix(s.mix);
}

void Chorus::process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample)
{
    if (numSamples < 1 || preparedChannels == 0)
        return;
    // Never more channels or frames per call than the chorus was prepared for.
    const int channels = std::min(buffer.getNumChannels(), preparedChannels);
    // The block spans the whole buffer so that chunks are taken at absolute frames: startSample
    // 100, 2500 frames, blockSize 512 gives four 512-frame chunks from 100, then 452 from 2148.
    juce::dsp::AudioBlock<float> all(buffer.getArrayOfWritePointers(), (size_t)channels,
                                     (size_t)buffer.getNumSamples());
    forEachChunk(startSample, numSamples, std::min(MAX_CHUNK, blockSize),
                 [&](int start, int length)
                 {
                     auto block = all.getSubBlock((size_t)start, (size_t)length);
                     chorus.process(juce::dsp::ProcessContextReplacing<float>(block));
                 });
}
