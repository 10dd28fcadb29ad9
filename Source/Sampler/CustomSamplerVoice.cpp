#include "CustomSamplerVoice.h"

#include <algorithm>
#include <cmath>

// The voice is spread over a few files of one concern each: this one holds its set-up, notes, pitch and
// speed, the envelope's value and the order in which a block renders; VoiceReading.* the sample reads and the
// quiet runs, VoicePlayback.cpp the per-frame path and the state machine, VoiceEffects.cpp the effects chain
// and envelope, VoiceMixing.cpp the output mix and the halt fade.

namespace
{
/** The frequency a note plays at with the wheel at `wheel` (one semitone each way). */
float playedHz(int midiNote, int wheel) noexcept
{
    const double noteHz = juce::MidiMessage::getMidiNoteInHertz(midiNote, 440.0);
    const float wheelRatio = std::pow(2.0f, ((2.0f * (float)wheel / 16383.0f) - 1.0f) / 12.0f);
    return (float)noteHz * wheelRatio;
}

/** The pitch ratio against the sample's own pitch (A4 = 440 Hz) of a played frequency and a tuning. */
float pitchRatio(float played, int semitones, int cents) noexcept
{
    const float tuningRatio = std::pow(2.0f, ((float)semitones + (float)cents / 100.0f) / 12.0f);
    return played / (440.0f / tuningRatio);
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

void CustomSamplerVoice::shareGrainInput(const std::shared_ptr<GrainInput>& shared)
{
    for (auto* stretcher : {&mainStretcher, &loopTailStretcher, &endTailStretcher})
        stretcher->shareGrainInput(shared);
}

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

    noteSampleStart = withinReach(params.sampleStart.load());
    noteSampleEnd = withinReach(params.sampleEnd.load());
    isWaveform = (float)params.sampleRate / (float)(noteSampleEnd - noteSampleStart + 1) > 20.0f;

    notePlaybackMode = isWaveform ? 0 : params.getPlaybackMode();

    doLoop = params.isLooping->get() || isWaveform;
    noteLoopStart = withinReach(params.loopStart.load());
    noteLoopEnd = withinReach(params.loopEnd.load());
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
    publishPlayhead();
}

void CustomSamplerVoice::stopNote(float, bool allowTailOff)
{
    if (allowTailOff)
    {
        noteReleased = true;
        return;
    }

    // A hard stop plays on for 50 frames, in the voice's own channels; the next blocks this voice renders
    // fade them out through the same channel mapping as the voice's own frames.
    if (isReadyForSample())
    {
        const bool sounding = renderOwnFrames(HALT_FADE_FRAMES);
        for (int ch = 0; ch < haltBuffer.getNumChannels(); ++ch)
            if (sounding)
                haltBuffer.copyFrom(ch, 0, voiceBuffer, ch, 0, HALT_FADE_FRAMES);
            else
                haltBuffer.clear(ch, 0, HALT_FADE_FRAMES);
        haltFadeIndex = 0;
    }
    context.state = STOPPED;
    clearCurrentNote();
    publishPlayhead();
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
    // The stretchers' instances are made here, in either playback mode, so that a note never has to make one
    // for the output rate; each also holds one for the lowest pitch any note can ask for, which a head taken
    // below its instance's reach (by the wheel or the tuning) plays on from the next wrap or jump.
    for (auto* stretcher : {&mainStretcher, &loopTailStretcher, &endTailStretcher})
        stretcher->setOutputRate((int)newRate, lowestPitch());
}

float CustomSamplerVoice::lowestPitch() const noexcept
{
    // The lowest note with the wheel at its bottom and the tuning at its lowest.
    return pitchRatio(playedHz(params.midiStart->getRange().getStart(), 0),
                      params.semitoneTuning->getRange().getStart(), params.centTuning->getRange().getStart());
}

void CustomSamplerVoice::immediateHalt()
{
    context.state = STOPPED;
    clearCurrentNote();
    publishPlayhead();
}

void CustomSamplerVoice::initializeSample()
{
    const int channels = params.sample.getNumChannels();
    // A hard stop renders its fade frames here too.
    const int frames = std::max(2 * blockSize, HALT_FADE_FRAMES);

    for (auto* stretcher : {&mainStretcher, &loopTailStretcher, &endTailStretcher})
        stretcher->reset(params.sampleRate);

    // The buffers keep their memory when it holds the new sample's channels and no more than twice as many
    // (loads that switch between mono and stereo samples allocate nothing); otherwise they are made anew.
    const bool keepMemory = channels <= scratchChannels && 2 * channels >= scratchChannels;
    if (!keepMemory)
        scratchChannels = channels;
    const auto resize = [keepMemory](juce::AudioBuffer<float>& buffer, int numChannels, int numFrames)
    { buffer.setSize(numChannels, numFrames, false, false, keepMemory); };

    resize(voiceBuffer, channels, frames);
    resize(envelopeBuffer, channels, frames);

    resize(haltBuffer, channels, HALT_FADE_FRAMES);
    haltBuffer.clear();
    haltFadeIndex = HALT_FADE_FRAMES;

    resize(mainStash, channels, frames);
    resize(loopTailStash, std::max(0, channels - 1), frames);
    resize(endTailStash, std::max(0, channels - 1), frames);

    // A fresh stream per channel; those already there are made fresh in place, so that a load of a sample
    // with as many channels as the last allocates nothing here.
    for (auto* set : {&mainLowpass, &loopTailLowpass, &endTailLowpass})
    {
        set->resize((size_t)channels);
        for (auto& stream : *set)
            if (stream != nullptr)
                *stream = LowpassStream{};
            else
                stream = std::make_unique<LowpassStream>();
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

    const float played = playedHz(midiNote, wheel);
    pitch = pitchRatio(played, params.semitoneTuning->get(), params.centTuning->get());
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
                restartLowpass();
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

void CustomSamplerVoice::restartLowpass() noexcept
{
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

void CustomSamplerVoice::followLofi(bool lofi) noexcept
{
    // "Lo-fi Resampling" reads past the filters, which stay where they were: filtering everything since at
    // the first filtered read would take the whole block and more. They start again at the playback points.
    if (readingLofi && !lofi && lowpassActive)
        restartLowpass();
    readingLofi = lofi;
}

//==============================================================================
// Envelope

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

CustomSamplerVoice::Playhead CustomSamplerVoice::getPlayhead() const noexcept
{
    return {publishedPlaying.load(std::memory_order_relaxed),
            publishedPosition.load(std::memory_order_relaxed), publishedGain.load(std::memory_order_relaxed)};
}

void CustomSamplerVoice::publishPlayhead() noexcept
{
    publishedPosition.store((double)context.position, std::memory_order_relaxed);
    publishedGain.store(getEnvelopeGain(), std::memory_order_relaxed);
    const bool sounding = getCurrentlyPlayingSound() != nullptr;
    publishedSounding.store(sounding, std::memory_order_relaxed);
    publishedPlaying.store(sounding && context.state != STOPPED, std::memory_order_relaxed);
}

//==============================================================================
// Rendering

void CustomSamplerVoice::renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    renderBlock(output, startSample, numSamples);
    publishPlayhead();
}

void CustomSamplerVoice::renderBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (renderOwnFrames(numSamples))
        mixInto(output, startSample, numSamples);
}

bool CustomSamplerVoice::renderOwnFrames(int numSamples)
{
    // A stopped voice renders on only while its effect tails ring.
    if (context.state == STOPPED && !(effectsActive && getCurrentlyPlayingSound() != nullptr))
    {
        clearCurrentNote();
        return false;
    }
    if (!isReadyForSample())
    {
        context.state = STOPPED;
        clearCurrentNote();
        return false;
    }
    if (numSamples <= 0)
        return false;

    fitBuffersTo(numSamples);
    updateSpeedAndPitch(getCurrentlyPlayingNote(), pitchWheel); // tuning, wheel and speed, once a block
    renderFrames(numSamples);                                   // the voice's frames and envelope gains
    if (!runEffectsAndEnvelope(numSamples))                     // the tails have died away: the voice ends
    {
        clearCurrentNote();
        return false;
    }
    addHaltFade(numSamples);
    return true;
}

void CustomSamplerVoice::fitBuffersTo(int numSamples)
{
    // Only segments longer than twice the block size grow the buffers.
    if (numSamples > voiceBuffer.getNumSamples())
    {
        voiceBuffer.setSize(voiceBuffer.getNumChannels(), numSamples);
        envelopeBuffer.setSize(envelopeBuffer.getNumChannels(), numSamples);
    }
    if (notePlaybackMode == 1 && numSamples > mainStash.getNumSamples())
        for (auto* stash : {&mainStash, &loopTailStash, &endTailStash})
            stash->setSize(stash->getNumChannels(), numSamples);
}
