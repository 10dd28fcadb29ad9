// Reading the sample: the public reads at a fractional position, and the quiet runs, where long stretches
// of frames without any event of the state machine are rendered in tight loops.

#include "VoiceReading.h"

#include <array>
#include <cmath>

float CustomSamplerVoice::fetchSample(int channel, long double position, LowpassSet& streams) const
{
    const bool lofi = params.skipAntialiasing->get();
    ReadPoint point;
    prepareRead(position, lofi, point);
    return readChannel(channel, point, lofi, streams.empty() ? nullptr : streams[(size_t)channel].get());
}

float CustomSamplerVoice::lanczosInterpolate(int channel, long double position, LowpassSet& streams) const
{
    const long double base = std::floor(position);
    lanczos::Weights weights;
    lanczos::computeWeights((double)(position - base), weights);
    return applyTaps(channel, (int)base, weights, streams.empty() ? nullptr : streams[(size_t)channel].get());
}

int CustomSamplerVoice::quietRunLength(const VoiceContext& c, int limit) const noexcept
{
    if (!useFastRuns || c.state != PLAYING || c.isLoopCrossfading || c.isEndCrossfading || c.isReleasing ||
        noteReleased || !(speed > 0.0f))
        return 0;

    // The first source position at which the state machine acts: the wrap (or, without a loop, the automatic
    // release) and the end of playback; reads stay inside the sample.
    double next = doLoop ? (double)((float)noteSampleEnd - crossfadeLength)
                         : (double)((float)playEnd - speed * releaseSamples);
    next = std::min({next, (double)playEnd, (double)params.sample.getNumSamples()});
    const double position = (double)c.position;
    if (!(position >= 0.0) || !(position < next))
        return 0;
    // A margin keeps the rounding of the thresholds and of the position on the safe side.
    const double room = next - position - (std::abs(next) * 1.0e-9 + 1.0e-6);
    const double frames = room / (double)speed - 2.0;
    if (!(frames >= 1.0))
        return 0;
    return frames >= (double)limit ? limit : (int)frames;
}

void CustomSamplerVoice::renderQuietRun(VoiceContext& c, int start, int count, float velocityGain)
{
    const int channels = voiceBuffer.getNumChannels();
    float* const* out = voiceBuffer.getArrayOfWritePointers();
    float* const* env = envelopeBuffer.getArrayOfWritePointers();

    // The position as a whole frame plus a fraction: the head's positions in the run are first + j * speed,
    // each exact in double (as they are in the long double the per-frame path accumulates).
    const long double first = c.position;
    int firstIndex = (int)(double)first;
    long double firstFraction = first - (long double)firstIndex;
    if (firstFraction < 0.0L)
    {
        --firstIndex;
        firstFraction += 1.0L;
    }
    const double fraction0 = (double)firstFraction;
    const double step = (double)speed;

    // Frames `from` to `to` - 1 of the run; `read` writes the head's frame i, read at `index`, times `gain`.
    const auto frames = [&](int from, int to, auto&& read) __attribute__((always_inline))
    {
        // The state the frames advance stays in registers for the stretch (the output stores could alias it).
        bool attacking = c.isAttacking;
        float attackCounter = c.attackCounter;
        float gainDbSeen = lastGainDb, gainSeen = lastGain;
        const auto* const gainParameter = params.gain;
        lanczos::Weights weights;
        const auto frame = [&](int j, int whole, double fraction, const lanczos::Angle& angle)
            __attribute__((always_inline))
        {
            const int i = start + j;
            lanczos::computeWeights(fraction, angle, weights);

            float e = 1.0f;
            if (attacking)
            {
                if (attackCounter >= attackSamples)
                    attacking = false;
                else
                    e = curve(attackCounter / attackSamples, attackCurve);
            }
            attackCounter += 1.0f;

            // "Sample Gain" follows the parameter frame by frame.
            const float gainDb = gainParameter->get();
            if (gainDb != gainDbSeen)
            {
                gainDbSeen = gainDb;
                gainSeen = juce::Decibels::decibelsToGain(gainDb, -100.0f);
            }
            const float gain = gainSeen * velocityGain;

            read(i, firstIndex + whole, weights, gain);
            if (channels == 2)
            {
                env[0][i] = e;
                env[1][i] = e;
            }
            else
            {
                for (int ch = 0; ch < channels; ++ch)
                    env[ch][i] = e;
            }
        };
        // The kernel's angles come two frames at a time.
        for (int j = from; j < to; j += 2)
        {
            const double offset0 = fraction0 + (double)j * step;
            const double offset1 = j + 1 < to ? fraction0 + (double)(j + 1) * step : offset0;
            const int whole0 = (int)offset0, whole1 = (int)offset1;
            const double fractionA = offset0 - (double)whole0, fractionB = offset1 - (double)whole1;
            lanczos::Angle angle0, angle1;
            lanczos::computeAngles(fractionA, fractionB, angle0, angle1);
            frame(j, whole0, fractionA, angle0);
            if (j + 1 < to)
                frame(j + 1, whole1, fractionB, angle1);
        }
        c.isAttacking = attacking;
        c.attackCounter = attackCounter;
        lastGainDb = gainDbSeen;
        lastGain = gainSeen;
    };
    const auto readChannels = [&](int i, int index, const lanczos::Weights& weights, float gain)
        __attribute__((always_inline))
    {
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] = gain * applyTaps(ch, index, weights, mainLowpass[(size_t)ch].get());
    };

    // The two channels of a stereo note run their filters side by side, their state kept in registers.
    if (lowpassActive && channels == 2 && LowpassStream::Pair::inStep(*mainLowpass[0], *mainLowpass[1]))
    {
        const int length = params.sample.getNumSamples();
        const float* sourceA = params.sample.getReadPointer(0);
        const float* sourceB = params.sample.getReadPointer(1);
        const LowpassStream& lead = *mainLowpass[0];
        const LowpassStream& second = *mainLowpass[1];
        LowpassStream::Pair pair(*mainLowpass[0], *mainLowpass[1]);
        const auto ringRead = [&](int i, int index, const lanczos::Weights& weights, float gain)
            __attribute__((always_inline))
        {
            const int firstTap = index + lanczos::FIRST_TAP;
            const int lastTap = firstTap + lanczos::NUM_TAPS - 1;
            if (lead.next < length)
                pair.fillUpTo(sourceA, sourceB, length, std::min(lastTap, length - 1));
            if (firstTap >= lead.base && firstTap >= 0 && lastTap < length)
            {
                float a, b;
                lanczos::applyPair(lead.window(firstTap), second.window(firstTap), weights, a, b);
                out[0][i] = gain * a;
                out[1][i] = gain * b;
            }
            else
            {
                readChannels(i, index, weights, gain);
            }
        };

        // Where every tap of a stretch of frames is inside the sample and filtered since the last reset, the
        // filters first run through the whole stretch into local buffers, and the frames then read from
        // those: the same values as through the rings, in two tight loops.
        constexpr int capacity = 512;
        alignas(16) std::array<float, capacity> bufferA, bufferB;
        const auto firstTapAt = [&](int j)
        { return firstIndex + (int)(fraction0 + (double)j * step) + lanczos::FIRST_TAP; };
        const int chunk = (int)std::min((double)count, (double)(capacity - 4 * lanczos::NUM_TAPS) / step);
        for (int j = 0; j < count;)
        {
            const int firstTap = firstTapAt(j);
            const int bufferStart = std::min(firstTap, lead.next);
            const auto fits = [&](int k)
            {
                const int lastTap = firstTapAt(k) + lanczos::NUM_TAPS - 1;
                return lastTap < length && lastTap - bufferStart < capacity;
            };
            if (chunk < 1 || firstTap < lead.base || bufferStart < 0 ||
                bufferStart < lead.next - LowpassStream::RING_SIZE || !fits(j))
            {
                frames(j, j + 1, ringRead);
                ++j;
                continue;
            }
            // The frames that fit are a prefix of the next `chunk` ones.
            int end = std::min(count, j + chunk);
            if (!fits(end - 1))
            {
                int good = j, bad = end - 1;
                while (bad - good > 1)
                {
                    const int middle = good + (bad - good) / 2;
                    (fits(middle) ? good : bad) = middle;
                }
                end = good + 1;
            }
            const int last = firstTapAt(end - 1) + lanczos::NUM_TAPS - 1;
            pair.fillLinear(sourceA, sourceB, last, bufferA.data(), bufferB.data(), bufferStart);
            frames(
                j, end,
                [&](int i, int index, const lanczos::Weights& weights, float gain)
                    __attribute__((always_inline)) {
                        const int offset = index + lanczos::FIRST_TAP - bufferStart;
                        float a, b;
                        lanczos::applyPair(bufferA.data() + offset, bufferB.data() + offset, weights, a, b);
                        out[0][i] = gain * a;
                        out[1][i] = gain * b;
                    });
            j = end;
        }
        pair.finish();
    }
    else if (!lowpassActive && channels == 2)
    {
        const int length = params.sample.getNumSamples();
        const float* sourceA = params.sample.getReadPointer(0);
        const float* sourceB = params.sample.getReadPointer(1);
        frames(
            0, count,
            [&](int i, int index, const lanczos::Weights& weights, float gain)
                __attribute__((always_inline)) {
                    const int firstTap = index + lanczos::FIRST_TAP;
                    if (firstTap >= 0 && firstTap + lanczos::NUM_TAPS <= length)
                    {
                        float a, b;
                        lanczos::applyPair(sourceA + firstTap, sourceB + firstTap, weights, a, b);
                        out[0][i] = gain * a;
                        out[1][i] = gain * b;
                    }
                    else
                    {
                        readChannels(i, index, weights, gain);
                    }
                });
    }
    else
    {
        frames(0, count, readChannels);
    }
    c.position = first + (long double)count * (long double)speed;
}
