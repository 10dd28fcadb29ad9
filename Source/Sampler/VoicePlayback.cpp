// Playback frame by frame: the general per-frame path (head and tail reads, crossfades, envelope, gains) and
// the playback state machine (loop wraps, release, the jump into the end portion, the end), with the
// hand-over of filters and time-stretchers to a tail at a wrap or a jump.

#include "VoiceReading.h"

#include <cmath>

namespace
{
constexpr float PI_F = 3.14159274f;

/** Equal-power gains at offset d of a crossfade of `length` source samples: in rises, out falls. */
inline void crossfadeGains(float d, float length, float& gainIn, float& gainOut) noexcept
{
    const float x = d * PI_F / length;
    gainIn = std::sqrt(0.5f + 0.5f * std::cos(PI_F + x));
    gainOut = std::sqrt(0.5f + 0.5f * std::cos(x));
}
} // namespace

void CustomSamplerVoice::renderFrames(int numSamples)
{
    VoiceContext c = context;
    if (c.state == STOPPED)
    {
        // Only effect tails run: the voice's own frames are silent.
        voiceBuffer.clear();
        envelopeBuffer.clear();
        c.stoppedCounter += numSamples;
        context = c;
        return;
    }

    const int channels = voiceBuffer.getNumChannels();
    const bool lofi = params.skipAntialiasing->get();
    followLofi(lofi);
    const float velocityGain = juce::Decibels::decibelsToGain(40.0f * std::log10(velocity), -100.0f);
    float* const* out = voiceBuffer.getArrayOfWritePointers();
    float* const* env = envelopeBuffer.getArrayOfWritePointers();
    // "Bungee" notes take their frames from the time-stretchers; the position only drives the transitions.
    const bool stretched = notePlaybackMode == 1;

    ReadPoint head, loopTail, endTail;
    for (int i = 0; i < numSamples; ++i)
    {
        // Long stretches without any event run through a tight loop; the frames around events take the
        // general path below.
        if (!stretched && !lofi)
        {
            const int run = quietRunLength(c, numSamples - i);
            if (run > 0)
            {
                renderQuietRun(c, i, run, velocityGain);
                i += run - 1;
                continue;
            }
        }

        if (c.state == STOPPED)
        {
            c.stoppedCounter += 1;
            for (int ch = 0; ch < channels; ++ch)
                out[ch][i] = env[ch][i] = 0.0f;
            continue;
        }

        // Where the head and any crossfading tails read in this frame.
        if (!stretched)
            prepareRead(c.position, lofi, head);

        bool loopFade = false;
        float loopIn = 0.0f, loopOut = 0.0f;
        if (c.isLoopCrossfading)
        {
            const float d = (float)(c.position - (long double)noteSampleStart);
            if (d >= crossfadeLength || crossfadeLength == 0.0f)
                c.isLoopCrossfading = false;
            else
            {
                crossfadeGains(d, crossfadeLength, loopIn, loopOut);
                // The tail is where the head would be had it not wrapped.
                if (!stretched)
                    prepareRead(c.position + (long double)loopShift(), lofi, loopTail);
                loopFade = true;
            }
        }

        bool endFade = false;
        float endIn = 0.0f, endOut = 0.0f;
        if (c.isEndCrossfading)
        {
            const float d = (float)(c.position - (long double)noteSampleEnd);
            if (d >= crossfadeLength)
                c.isEndCrossfading = false;
            else
            {
                crossfadeGains(d, crossfadeLength, endIn, endOut);
                if (!stretched)
                    prepareRead(c.tailPosition, lofi, endTail);
                c.tailPosition += speed;
                endFade = true;
            }
        }

        float e = 1.0f;
        if (c.isAttacking)
        {
            if (c.attackCounter >= attackSamples)
                c.isAttacking = false;
            else
                e = curve(c.attackCounter / attackSamples, attackCurve);
        }
        if (c.isReleasing)
            e *= curve(1.0f - c.releaseCounter / releaseSamples, releaseCurve);

        c.attackCounter += 1.0f;
        if (c.isReleasing)
            c.releaseCounter += 1.0f;
        c.position += speed;

        // "Sample Gain" follows the parameter frame by frame.
        const float gainDb = params.gain->get();
        if (gainDb != lastGainDb)
        {
            lastGainDb = gainDb;
            lastGain = juce::Decibels::decibelsToGain(gainDb, -100.0f);
        }
        const float gain = lastGain * velocityGain;

        // Read before the transitions, which may hand the streams over to a tail.
        if (stretched)
        {
            // Channel 0 pulls first: it stashes the frame's values of the further channels.
            for (int ch = 0; ch < channels; ++ch)
            {
                float h = nextSample(ch, &mainStretcher, mainStash, i);
                if (loopFade)
                    h = h * loopIn + nextSample(ch, &loopTailStretcher, loopTailStash, i) * loopOut;
                if (endFade)
                    h = h * endIn + nextSample(ch, &endTailStretcher, endTailStash, i) * endOut;
                out[ch][i] = gain * h;
                env[ch][i] = e;
            }
            advanceState(c);
            continue;
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            float h = readChannel(ch, head, lofi, mainLowpass[(size_t)ch].get());
            if (loopFade)
                h = h * loopIn + readChannel(ch, loopTail, lofi, loopTailLowpass[(size_t)ch].get()) * loopOut;
            if (endFade)
                h = h * endIn + readChannel(ch, endTail, lofi, endTailLowpass[(size_t)ch].get()) * endOut;
            out[ch][i] = gain * h;
            env[ch][i] = e;
        }

        advanceState(c);
    }

    context = c;
}

void CustomSamplerVoice::advanceState(VoiceContext& c)
{
    if (c.state == PLAYING_END_PORTION)
    {
        if (c.isReleasing)
            endCheck(c);
        else
            automaticRelease(c);
        return;
    }
    if (doLoop)
        loopStep(c);
    else if (c.isReleasing)
        endCheck(c);
    else if (noteReleased)
        releaseTransition(c);
    else
        automaticRelease(c);
}

void CustomSamplerVoice::endCheck(VoiceContext& c) const noexcept
{
    if (c.position > (long double)playEnd)
        c.state = STOPPED;
    else if (c.isReleasing && c.releaseCounter >= releaseSamples)
        c.state = STOPPED;
}

void CustomSamplerVoice::automaticRelease(VoiceContext& c) const noexcept
{
    // Release early enough that it ends at playEnd.
    if (c.position > (long double)((float)playEnd - speed * releaseSamples))
        c.isReleasing = true;
    endCheck(c);
}

void CustomSamplerVoice::loopStep(VoiceContext& c)
{
    if (c.position >= (long double)((float)noteSampleEnd - crossfadeLength))
    {
        c.position -= (long double)loopShift();
        // The tail carries on the playback from before the wrap; the head reads afresh.
        exchangeAndReset(mainLowpass, loopTailLowpass, (int)c.position);
        if (notePlaybackMode == 1)
            handOver(loopTailStretcher, c.position);
        c.isLoopCrossfading = true;
    }
    if (noteReleased && !c.isReleasing)
        releaseTransition(c);
    else
        endCheck(c);
}

void CustomSamplerVoice::releaseTransition(VoiceContext& c)
{
    if (doEndPortion)
    {
        c.tailPosition = c.position;
        c.position = (long double)(noteSampleEnd + 1);
        exchangeAndReset(mainLowpass, endTailLowpass, noteSampleEnd + 1);
        if (notePlaybackMode == 1)
            handOver(endTailStretcher, c.position);
        c.isEndCrossfading = true;
        c.state = PLAYING_END_PORTION;
        automaticRelease(c);
        return;
    }
    c.isReleasing = true;
    endCheck(c);
}

void CustomSamplerVoice::handOver(BungeeStretcher& tail, long double position)
{
    // The tail continues seamlessly where the head was; the head starts afresh at the new position with the
    // instance it has (no instance is created during a block).
    mainStretcher.exchangeWith(tail);
    mainStretcher.initialize(position, pitch, stretchSpeed, false);
}

float CustomSamplerVoice::nextSample(int channel, BungeeStretcher* stretcher, juce::AudioBuffer<float>& stash,
                                     int frameIndex) const
{
    if (channel >= 1)
        return stash.getSample(channel - 1, frameIndex);
    return stretcher->pull(stash, frameIndex);
}

void CustomSamplerVoice::exchangeAndReset(LowpassSet& main, LowpassSet& tail, int index) noexcept
{
    for (size_t ch = 0; ch < main.size(); ++ch)
    {
        std::swap(main[ch], tail[ch]);
        main[ch]->reset(index);
    }
}
