#include "CustomSamplerVoice.h"

#include "BandEQ.h"
#include "Chorus.h"
#include "Distortion.h"
#include "Reverb.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI_F = 3.14159274f;

/** Builds the effect of one chain slot. */
std::unique_ptr<Effect> makeEffect(PluginParameters::FxTypes type, int blockSize)
{
    switch (type)
    {
    case PluginParameters::DISTORTION:
        return std::make_unique<Distortion>();
    case PluginParameters::CHORUS:
        return std::make_unique<Chorus>(blockSize);
    case PluginParameters::REVERB:
        return std::make_unique<Reverb>();
    case PluginParameters::EQ:
        return std::make_unique<BandEQ>();
    }
    return nullptr;
}

juce::AudioParameterBool* enableParameterFor(const SamplerParameters& params, PluginParameters::FxTypes type)
{
    switch (type)
    {
    case PluginParameters::DISTORTION:
        return params.distortionEnabled;
    case PluginParameters::CHORUS:
        return params.chorusEnabled;
    case PluginParameters::REVERB:
        return params.reverbEnabled;
    case PluginParameters::EQ:
        return params.eqEnabled;
    }
    return nullptr;
}

/** Equal-power gains at offset d of a crossfade of `length` source samples: in rises, out falls. */
inline void crossfadeGains(float d, float length, float& gainIn, float& gainOut) noexcept
{
    const float x = d * PI_F / length;
    gainIn = std::sqrt(0.5f + 0.5f * std::cos(PI_F + x));
    gainOut = std::sqrt(0.5f + 0.5f * std::cos(x));
}

/** True when the buffer is flagged clear, or when every channel's RMS over n frames is below `limit`
    (or exactly 0 when `limit` is 0). */
bool isQuiet(const juce::AudioBuffer<float>& buffer, int n, float limit)
{
    if (buffer.hasBeenCleared())
        return true;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer(ch);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double)x[i] * (double)x[i];
        const float rms = (float)std::sqrt(sum / (double)n);
        if (limit == 0.0f ? rms != 0.0f : rms >= limit)
            return false;
    }
    return true;
}
} // namespace

CustomSamplerVoice::CustomSamplerVoice(const SamplerParameters& p, int size, bool initialize)
    : blockSize(size), params(p), mainStretcher(p.sample, p.sampleRate),
      loopTailStretcher(p.sample, p.sampleRate), endTailStretcher(p.sample, p.sampleRate)
{
    effects.reserve(4);
    if (initialize)
        initializeSample();
}

CustomSamplerVoice::~CustomSamplerVoice() = default;

//==============================================================================
// Notes

void CustomSamplerVoice::startNote(int midiNoteNumber, float newVelocity, juce::SynthesiserSound* sound,
                                   int currentPitchWheelPosition)
{
    if (midiNoteNumber < params.midiStart->get() || midiNoteNumber > params.midiEnd->get())
        return;

    velocity = newVelocity;
    if (sound == nullptr)
        return;

    // A voice without an output rate, or not yet set up for the loaded sample, cannot play it.
    const double outputRate = getSampleRate();
    if (outputRate <= 0.0 || !isReadyForSample())
        return;

    sampleRateConversion = (float)((double)params.sampleRate / outputRate);

    noteSampleStart = params.sampleStart.load();
    noteSampleEnd = params.sampleEnd.load();
    isWaveform = (float)params.sampleRate / (float)(noteSampleEnd - noteSampleStart + 1) > 20.0f;

    notePlaybackMode = isWaveform ? 0 : params.getPlaybackMode();

    doLoop = params.isLooping->get() || isWaveform;
    noteLoopStart = params.loopStart.load();
    noteLoopEnd = params.loopEnd.load();
    doStartPortion =
        doLoop && params.loopingHasStart->get() && noteLoopStart < noteSampleStart && !isWaveform;
    doEndPortion = doLoop && params.loopingHasEnd->get() && noteLoopEnd > noteSampleEnd && !isWaveform;
    playStart = doStartPortion ? noteLoopStart : noteSampleStart;
    playEnd = doEndPortion ? noteLoopEnd : noteSampleEnd;

    attackSamples = (float)(outputRate * (double)params.attack->get() / 1000.0);
    releaseSamples = (float)(outputRate * (double)params.release->get() / 1000.0);
    attackCurve = params.attackShape->get();
    releaseCurve = params.releaseShape->get();
    if (doEndPortion)
        releaseSamples = std::min((float)(noteLoopEnd - noteSampleEnd), releaseSamples);

    crossfadeLength = std::min((float)(noteSampleEnd - noteSampleStart + 1) * 0.5f + 1.0f,
                               (float)params.crossfadeSamples->get());

    noteReleased = false;
    lowpassActive = false;
    lowpassCutoff = 0.0f;
    context = VoiceContext{};
    context.state = STOPPED;
    context.position = playStart;

    updateSpeedAndPitch(midiNoteNumber, currentPitchWheelPosition);

    if (notePlaybackMode == 1)
    {
        // The first frame the main stretcher hands out is the sound at playStart. The tails get the instance
        // this pitch needs now, so that a wrap or a jump never has to create one during a block.
        mainStretcher.initialize(playStart, pitch, stretchSpeed);
        if (doLoop)
            loopTailStretcher.prepareInstanceFor(pitch);
        if (doEndPortion)
            endTailStretcher.prepareInstanceFor(pitch);
    }

    effects.clear();
    initializeFx();

    fxUpdateCountdown = 0;
    context.state = PLAYING;
    context.isAttacking = attackSamples > 0.0f;
}

void CustomSamplerVoice::stopNote(float, bool allowTailOff)
{
    if (allowTailOff)
    {
        noteReleased = true;
        return;
    }

    // A hard stop plays on for 50 frames; the next blocks this voice renders fade them out.
    if (isReadyForSample())
    {
        haltScratch.setSize(haltBuffer.getNumChannels(), HALT_FADE_FRAMES, false, false, true);
        haltScratch.clear();
        renderNextBlock(haltScratch, 0, HALT_FADE_FRAMES);
        haltBuffer.makeCopyOf(haltScratch, true);
        haltFadeIndex = 0;
    }
    context.state = STOPPED;
    clearCurrentNote();
}

void CustomSamplerVoice::pitchWheelMoved(int newPitchWheelValue)
{
    updateSpeedAndPitch(getCurrentlyPlayingNote(), newPitchWheelValue);
}

void CustomSamplerVoice::controllerMoved(int, int) {}

void CustomSamplerVoice::setCurrentPlaybackSampleRate(double newRate)
{
    if (juce::approximatelyEqual(newRate, 0.0))
        return;
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate(newRate);
    // The stretchers are made here, in either playback mode, so that a note never has to make one for the
    // output rate.
    for (auto* stretcher : {&mainStretcher, &loopTailStretcher, &endTailStretcher})
        stretcher->setOutputRate((int)newRate);
}

void CustomSamplerVoice::immediateHalt()
{
    context.state = STOPPED;
    clearCurrentNote();
}

void CustomSamplerVoice::initializeSample()
{
    const int channels = params.sample.getNumChannels();
    const int frames = 2 * blockSize;

    for (auto* stretcher : {&mainStretcher, &loopTailStretcher, &endTailStretcher})
        stretcher->reset(params.sampleRate);

    voiceBuffer.setSize(channels, frames);
    envelopeBuffer.setSize(channels, frames);

    // Room for every channel of the sample, so that neither the hard stop nor the fade ever allocates.
    haltBuffer.setSize(std::max(2, channels), HALT_FADE_FRAMES);
    haltBuffer.clear();
    haltScratch.setSize(std::max(2, channels), HALT_FADE_FRAMES);
    haltScratch.clear();

    mainStash.setSize(channels, frames);
    loopTailStash.setSize(std::max(0, channels - 1), frames);
    endTailStash.setSize(std::max(0, channels - 1), frames);

    for (auto* set : {&mainLowpass, &loopTailLowpass, &endTailLowpass})
    {
        set->clear();
        for (int ch = 0; ch < channels; ++ch)
            set->push_back(std::make_unique<LowpassStream>());
    }
}

bool CustomSamplerVoice::isReadyForSample() const noexcept
{
    const auto channels = params.sample.getNumChannels();
    return channels > 0 && params.sample.getNumSamples() > 0 && voiceBuffer.getNumChannels() == channels &&
           (int)mainLowpass.size() == channels && (int)loopTailLowpass.size() == channels &&
           (int)endTailLowpass.size() == channels;
}

//==============================================================================
// Pitch and speed

void CustomSamplerVoice::updateSpeedAndPitch(int midiNote, int wheel)
{
    pitchWheel = wheel;

    const double noteHz = juce::MidiMessage::getMidiNoteInHertz(midiNote, 440.0);
    const float wheelRatio = std::pow(2.0f, ((2.0f * (float)wheel / 16383.0f) - 1.0f) / 12.0f);
    const float played = (float)noteHz * wheelRatio;
    const float tuningRatio = std::pow(
        2.0f, ((float)params.semitoneTuning->get() + (float)params.centTuning->get() / 100.0f) / 12.0f);
    pitch = played / (440.0f / tuningRatio);
    stretchSpeed = params.speedFactor->get() * ((pitch - 1.0f) * params.octaveSpeedFactor->get() + 1.0f);

    if (notePlaybackMode == 1)
    {
        for (auto* stretcher : {&mainStretcher, &loopTailStretcher, &endTailStretcher})
            stretcher->setPitchAndSpeed(pitch, stretchSpeed);
        speed = stretchSpeed * sampleRateConversion;
        return;
    }

    if (isWaveform)
    {
        const float waveformRatio = std::pow(2.0f, ((float)params.waveformSemitoneTuning->get() +
                                                    (float)params.waveformCentTuning->get() / 100.0f) /
                                                       12.0f);
        speed = 0.5f * waveformRatio * played *
                ((float)(noteSampleEnd - noteSampleStart + 1) - crossfadeLength) / (float)getSampleRate();
    }
    else
    {
        speed = pitch * sampleRateConversion;
    }

    // Anti-aliasing: whenever the note reads the sample faster than its own rate, the reads pass through a
    // low-pass at the sample's Nyquist frequency divided by the speed.
    if (speed > 1.0f)
    {
        const float nyquist = (float)params.sampleRate * 0.5f;
        const float cutoff = nyquist / speed;
        if (cutoff < nyquist - 10.0f)
        {
            if (!lowpassActive)
            {
                lowpassActive = true;
                for (auto& stream : mainLowpass)
                    stream->reset((int)context.position);
                // A tail that is already crossfading was read unfiltered so far: its filters start here too.
                if (context.isLoopCrossfading)
                    for (auto& stream : loopTailLowpass)
                        stream->reset((int)(context.position + (long double)loopShift()));
                if (context.isEndCrossfading)
                    for (auto& stream : endTailLowpass)
                        stream->reset((int)context.tailPosition);
            }
            lowpassCutoff = cutoff;
            const auto sections = LowpassStream::makeSections((double)params.sampleRate, (double)cutoff);
            for (auto* set : {&mainLowpass, &loopTailLowpass, &endTailLowpass})
                for (auto& stream : *set)
                    stream->setCoefficients(sections);
            return;
        }
    }
    lowpassActive = false;
    lowpassCutoff = 0.0f;
}

//==============================================================================
// Envelope

float CustomSamplerVoice::curve(float x, float shape) noexcept
{
    if (std::abs(shape) > 0.001f)
        return (std::exp(x * shape) - 1.0f) / (std::exp(shape) - 1.0f);
    return x;
}

float CustomSamplerVoice::getEnvelopeGain() const
{
    const VoiceContext c = context;
    float attackFactor = 1.0f;
    float releaseFactor = 1.0f;
    if (c.isAttacking && attackSamples > 0.0f)
        attackFactor = curve(c.attackCounter / attackSamples, attackCurve);
    if (c.isReleasing)
        releaseFactor =
            releaseSamples > 0.0f ? curve(1.0f - c.releaseCounter / releaseSamples, releaseCurve) : 0.0f;
    return juce::jlimit(0.0f, 1.0f, attackFactor * releaseFactor);
}

//==============================================================================
// Reading the sample

void CustomSamplerVoice::prepareRead(long double position, bool lofi, ReadPoint& point) const noexcept
{
    if (position < 0.0L || position >= (long double)params.sample.getNumSamples())
    {
        point.silent = true;
        return;
    }
    point.silent = false;
    // floor without the x87 rounding-mode switches: truncate the double, then correct when it rounded up.
    int base = (int)(double)position;
    long double fraction = position - (long double)base;
    if (fraction < 0.0L)
    {
        --base;
        fraction += 1.0L;
    }
    point.index = base;
    if (!lofi)
        lanczos::computeWeights((double)fraction, point.weights);
}

forcedinline float CustomSamplerVoice::readChannel(int channel, const ReadPoint& point, bool lofi,
                                                   LowpassStream* stream) const noexcept
{
    if (point.silent)
        return 0.0f;
    if (lofi)
        return params.sample.getReadPointer(channel)[point.index];
    return applyTaps(channel, point.index, point.weights, stream);
}

forcedinline float CustomSamplerVoice::applyTaps(int channel, int i0, const lanczos::Weights& w,
                                                 LowpassStream* stream) const noexcept
{
    const float* x = params.sample.getReadPointer(channel);
    const int length = params.sample.getNumSamples();
    const int first = i0 + lanczos::FIRST_TAP;
    const int last = first + lanczos::NUM_TAPS - 1;

    if (lowpassActive && stream != nullptr)
    {
        auto& s = *stream;
        if (s.next < length)
            s.fillUpTo(x, length, std::min(last, length - 1));
        if (first >= s.base && first >= 0 && last < length)
            return lanczos::apply(s.window(first), w);

        float sum = 0.0f;
        for (int t = 0; t < lanczos::NUM_TAPS; ++t)
        {
            const int j = first + t;
            if (j >= 0 && j < length && j >= s.base)
                sum += w[(size_t)t] * s.at(j);
        }
        return sum;
    }

    if (first >= 0 && last < length)
        return lanczos::apply(x + first, w);

    float sum = 0.0f;
    for (int t = 0; t < lanczos::NUM_TAPS; ++t)
    {
        const int j = first + t;
        if (j >= 0 && j < length)
            sum += w[(size_t)t] * x[j];
    }
    return sum;
}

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

//==============================================================================
// Rendering

void CustomSamplerVoice::renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (context.state == STOPPED && !(effectsActive && getCurrentlyPlayingSound() != nullptr))
    {
        clearCurrentNote();
        return;
    }
    if (!isReadyForSample())
    {
        context.state = STOPPED;
        clearCurrentNote();
        return;
    }
    if (numSamples <= 0)
        return;

    if (numSamples > voiceBuffer.getNumSamples())
    {
        // Only for segments longer than twice the block size.
        voiceBuffer.setSize(voiceBuffer.getNumChannels(), numSamples);
        envelopeBuffer.setSize(envelopeBuffer.getNumChannels(), numSamples);
    }
    if (notePlaybackMode == 1 && numSamples > mainStash.getNumSamples())
        for (auto* stash : {&mainStash, &loopTailStash, &endTailStash})
            stash->setSize(stash->getNumChannels(), numSamples);
    updateSpeedAndPitch(getCurrentlyPlayingNote(), pitchWheel);
    renderFrames(numSamples);

    if (!runEffectsAndEnvelope(numSamples))
    {
        clearCurrentNote();
        return;
    }
    mixInto(output, startSample, numSamples);
    addHaltFade(output, startSample, numSamples);
}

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

//==============================================================================
// Effects, envelope and output

void CustomSamplerVoice::initializeFx()
{
    const auto order = params.getFxOrder();
    const auto typeAt = [order](size_t k) { return (PluginParameters::FxTypes)((order >> (8 * k)) & 0xffu); };

    bool unchanged = effects.size() >= 4;
    for (size_t k = 0; unchanged && k < 4; ++k)
        unchanged = effects[k].type == typeAt(k);
    if (unchanged)
        return;

    effects.clear();
    for (size_t k = 0; k < 4; ++k)
    {
        auto effect = makeEffect(typeAt(k), blockSize);
        if (effect == nullptr)
            continue;
        EffectSlot slot;
        slot.type = typeAt(k);
        slot.effect = std::move(effect);
        slot.enableParameter = enableParameterFor(params, slot.type);
        effects.push_back(std::move(slot));
    }
}

void CustomSamplerVoice::applyEnvelope(int numSamples)
{
    if (voiceBuffer.hasBeenCleared())
        return;
    for (int ch = 0; ch < voiceBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply(voiceBuffer.getWritePointer(ch),
                                              envelopeBuffer.getReadPointer(ch), numSamples);
}

bool CustomSamplerVoice::runEffectsAndEnvelope(int numSamples)
{
    if (fxUpdateCountdown == 4)
        initializeFx();

    const bool fxBeforeEnvelope = params.preFx->get();
    if (!fxBeforeEnvelope)
        applyEnvelope(numSamples);

    const float outputRate = (float)getSampleRate();
    // Frames after the stop during which silence must not end a reverb.
    const int tailWindow = (int)(outputRate * params.reverbPredelay->get() / 1000.0f + 1000.0f);
    const bool stoppedLongBlock = context.state == STOPPED && numSamples > 10;

    bool anyActive = false;
    for (auto& slot : effects)
    {
        const bool enabled = slot.enableParameter != nullptr && slot.enableParameter->get();
        if (slot.initialized)
            slot.initialized = enabled;
        if (!enabled)
            continue;
        if (!slot.initialized)
        {
            slot.effect->initialize(voiceBuffer.getNumChannels(), (int)outputRate);
            slot.effect->updateParams(params, false);
            slot.initialized = true;
        }
        anyActive = true;
        if (slot.finished)
            continue;
        if (fxUpdateCountdown == 4)
            slot.effect->updateParams(params, true);
        slot.effect->process(voiceBuffer, numSamples, 0);
        if (stoppedLongBlock &&
            (slot.type != PluginParameters::REVERB || context.stoppedCounter > tailWindow) &&
            isQuiet(voiceBuffer, numSamples, 0.0f))
            slot.finished = true;
    }

    if (fxBeforeEnvelope)
        applyEnvelope(numSamples);

    if (--fxUpdateCountdown <= 0)
        fxUpdateCountdown = 4;

    effectsActive = fxBeforeEnvelope ? false : (anyActive && !effects.empty());

    if (stoppedLongBlock && anyActive && context.stoppedCounter > tailWindow &&
        isQuiet(voiceBuffer, numSamples, 0.0001f))
        return false;
    return true;
}

void CustomSamplerVoice::mixInto(juce::AudioBuffer<float>& output, int startSample, int numSamples) const
{
    const int voiceChannels = voiceBuffer.getNumChannels();
    const int outputChannels = output.getNumChannels();
    if (voiceChannels == 0 || outputChannels == 0)
        return;

    if (params.monoOutput->get())
    {
        const float g = 1.0f / (float)voiceChannels;
        for (int j = 0; j < outputChannels; ++j)
            for (int c = 0; c < voiceChannels; ++c)
                output.addFrom(j, startSample, voiceBuffer, c, 0, numSamples, g);
        return;
    }

    if (voiceChannels > outputChannels)
    {
        // Each output averages its share of the voice's channels.
        const float r = (float)voiceChannels / (float)outputChannels;
        for (int j = 0; j < outputChannels; ++j)
        {
            const int lo = (int)((float)j * r);
            const int hi = std::min(voiceChannels, (int)((float)(j + 1) * r));
            if (hi <= lo)
                continue;
            const float g = 1.0f / (float)(hi - lo);
            for (int c = lo; c < hi; ++c)
                output.addFrom(j, startSample, voiceBuffer, c, 0, numSamples, g);
        }
        return;
    }

    // Each voice channel feeds its share of the outputs at full level.
    const float r = (float)outputChannels / (float)voiceChannels;
    for (int c = 0; c < voiceChannels; ++c)
    {
        const int lo = (int)((float)c * r);
        const int hi = std::min(outputChannels, (int)((float)(c + 1) * r));
        for (int j = lo; j < hi; ++j)
            output.addFrom(j, startSample, voiceBuffer, c, 0, numSamples);
    }
}

void CustomSamplerVoice::addHaltFade(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The storage holds every channel of the sample, so this never reallocates.
    haltBuffer.setSize(voiceBuffer.getNumChannels(), HALT_FADE_FRAMES, true, true, true);
    if (haltFadeIndex >= HALT_FADE_FRAMES)
        return;

    const int channels = std::min(haltBuffer.getNumChannels(), output.getNumChannels());
    for (int i = 0; i < numSamples && haltFadeIndex < HALT_FADE_FRAMES; ++i, ++haltFadeIndex)
    {
        const float g = (float)(HALT_FADE_FRAMES - haltFadeIndex) / (float)HALT_FADE_FRAMES;
        for (int k = 0; k < channels; ++k)
            output.getWritePointer(k)[startSample + i] += haltBuffer.getSample(k, haltFadeIndex) * g;
    }
}
