// The voice's effects chain and its envelope: building the chain in the order of "FX Ordering", running
// the enabled effects before or after the envelope, and ending a stopped voice once its tails have died away.

#include "CustomSamplerVoice.h"

#include "BandEQ.h"
#include "Chorus.h"
#include "Distortion.h"
#include "Reverb.h"

#include <cmath>

namespace
{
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

void CustomSamplerVoice::initializeFx()
{
    // The order packs one effect type per byte, slot k in byte k: with order 0x03020100, slot 0
    // gets type 0, slot 1 type 1, slot 2 type 2 and slot 3 type 3.
    const auto order = params.getFxOrder();
    const auto typeAt = [order](size_t k) { return (PluginParameters::FxTypes)((order >> (8 * k)) & 0xffu); };

    // The chain is rebuilt only when a slot's type differs from the order. A chain that kept fewer
    // than four slots (some type built nothing) never counts as unchanged, so it is rebuilt on
    // every check.
    bool unchanged = effects.size() >= 4;
    for (size_t k = 0; unchanged && k < 4; ++k)
        unchanged = effects[k].type == typeAt(k);
    if (unchanged)
        return;

    // Dropping the effects drops their state. Each new slot starts uninitialized, so it is
    // initialized in the first block in which it is enabled.
    effects.clear();
    for (size_t k = 0; k < 4; ++k)
    {
        auto effect = makeEffect(typeAt(k), blockSize);
        // A type outside the four known cases makes no effect, so its slot is left out of the
        // chain.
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
    // A buffer flagged clear is silent, so the multiply is skipped.
    if (voiceBuffer.hasBeenCleared())
        return;
    for (int ch = 0; ch < voiceBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply(voiceBuffer.getWritePointer(ch),
                                              envelopeBuffer.getReadPointer(ch), numSamples);
}

bool CustomSamplerVoice::runEffectsAndEnvelope(int numSamples)
{
    // The countdown cycles 4, 3, 2, 1. Only at 4 is the chain order checked and fresh parameters
    // pushed into running effects, so both happen every fourth block.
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
        // Disabling a slot clears its initialized flag, so enabling it again re-initializes the
        // effect from scratch.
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
        // A finished slot still counts as active but is no longer processed.
        if (slot.finished)
            continue;
        if (fxUpdateCountdown == 4)
            slot.effect->updateParams(params, true);
        slot.effect->process(voiceBuffer, numSamples, 0);
        // Inside the window a reverb is never marked finished, since silence then may precede its
        // tail; other effects may finish on the first fully silent long block after the stop.
        if (stoppedLongBlock &&
            (slot.type != PluginParameters::REVERB || context.stoppedCounter > tailWindow) &&
            isQuiet(voiceBuffer, numSamples, 0.0f))
            slot.finished = true;
    }

    if (fxBeforeEnvelope)
        applyEnvelope(numSamples);

    if (--fxUpdateCountdown <= 0)
        fxUpdateCountdown = 4;

    // This is true only when the envelope was applied before the chain and an enabled effect ran.
    effectsActive = fxBeforeEnvelope ? false : (anyActive && !effects.empty());

    // The voice ends only when it is stopped, the block is longer than 10 frames, an effect is
    // enabled, the tail window has passed and every channel's RMS is below 0.0001.
    if (stoppedLongBlock && anyActive && context.stoppedCounter > tailWindow &&
        isQuiet(voiceBuffer, numSamples, 0.0001f))
        return false;
    return true;
}
