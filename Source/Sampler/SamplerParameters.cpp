/*
 * Binds the engine's parameter view to the value tree state once. Each parameter is found by its
 * identifier and cast to its concrete JUCE type, and the four sample and loop bounds are bound by
 * reference to the plugin state's atomics. Readers then reach values through these stored pointers
 * with no lookup by string. The other methods overwrite the stored rate, report the playback
 * mode's choice index, and pack the effect order into one integer.
 */
#include "SamplerParameters.h"

namespace
{
template <typename Parameter>
Parameter* lookUp(const juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    // dynamic_cast of a null pointer, or of a parameter of another type, yields nullptr. So an
    // unknown identifier or a mismatched type leaves the member null, and nothing here checks for
    // that.
    return dynamic_cast<Parameter*>(apvts.getParameter(id));
}
} // namespace

using namespace PluginParameters;
using Float = juce::AudioParameterFloat;
using Int = juce::AudioParameterInt;
using Bool = juce::AudioParameterBool;

// Each parameter is looked up a single time here. The initialisers follow the header's declaration
// order, so no member is read before it is set. The sample buffer is held by reference and must
// outlive this object.
SamplerParameters::SamplerParameters(const juce::AudioProcessorValueTreeState& apvts, State& state,
                                     const juce::AudioBuffer<float>& sampleBuffer, int rate)
    : sample(sampleBuffer), sampleRate(rate), gain(lookUp<Float>(apvts, SAMPLE_GAIN)),
      speedFactor(lookUp<Float>(apvts, SPEED_FACTOR)),
      octaveSpeedFactor(lookUp<Float>(apvts, OCTAVE_SPEED_FACTOR)), attack(lookUp<Float>(apvts, ATTACK)),
      release(lookUp<Float>(apvts, RELEASE)), attackShape(lookUp<Float>(apvts, ATTACK_SHAPE)),
      releaseShape(lookUp<Float>(apvts, RELEASE_SHAPE)), semitoneTuning(lookUp<Int>(apvts, SEMITONE_TUNING)),
      centTuning(lookUp<Int>(apvts, CENT_TUNING)),
      waveformSemitoneTuning(lookUp<Int>(apvts, WAVEFORM_SEMITONE_TUNING)),
      waveformCentTuning(lookUp<Int>(apvts, WAVEFORM_CENT_TUNING)),
      crossfadeSamples(lookUp<Int>(apvts, CROSSFADE_SAMPLES)), monoOutput(lookUp<Bool>(apvts, MONO_OUTPUT)),
      skipAntialiasing(lookUp<Bool>(apvts, SKIP_ANTIALIASING)), preFx(lookUp<Bool>(apvts, PRE_FX)),
      isLooping(lookUp<Bool>(apvts, IS_LOOPING)), loopingHasStart(lookUp<Bool>(apvts, LOOPING_HAS_START)),
      loopingHasEnd(lookUp<Bool>(apvts, LOOPING_HAS_END)), sampleStart(state.sampleStart),
      sampleEnd(state.sampleEnd), loopStart(state.loopStart), loopEnd(state.loopEnd),
      midiStart(lookUp<Int>(apvts, MIDI_START)), midiEnd(lookUp<Int>(apvts, MIDI_END)),
      reverbEnabled(lookUp<Bool>(apvts, REVERB_ENABLED)),
      distortionEnabled(lookUp<Bool>(apvts, DISTORTION_ENABLED)), eqEnabled(lookUp<Bool>(apvts, EQ_ENABLED)),
      chorusEnabled(lookUp<Bool>(apvts, CHORUS_ENABLED)), reverbMix(lookUp<Float>(apvts, REVERB_MIX)),
      reverbSize(lookUp<Float>(apvts, REVERB_SIZE)), reverbDamping(lookUp<Float>(apvts, REVERB_DAMPING)),
      reverbLows(lookUp<Float>(apvts, REVERB_LOWS)), reverbHighs(lookUp<Float>(apvts, REVERB_HIGHS)),
      reverbPredelay(lookUp<Float>(apvts, REVERB_PREDELAY)),
      distortionMix(lookUp<Float>(apvts, DISTORTION_MIX)),
      distortionDensity(lookUp<Float>(apvts, DISTORTION_DENSITY)),
      distortionHighpass(lookUp<Float>(apvts, DISTORTION_HIGHPASS)),
      eqLowGain(lookUp<Float>(apvts, EQ_LOW_GAIN)), eqMidGain(lookUp<Float>(apvts, EQ_MID_GAIN)),
      eqHighGain(lookUp<Float>(apvts, EQ_HIGH_GAIN)), eqLowFreq(lookUp<Float>(apvts, EQ_LOW_FREQ)),
      eqHighFreq(lookUp<Float>(apvts, EQ_HIGH_FREQ)), chorusMix(lookUp<Float>(apvts, CHORUS_MIX)),
      chorusRate(lookUp<Float>(apvts, CHORUS_RATE)), chorusDepth(lookUp<Float>(apvts, CHORUS_DEPTH)),
      chorusFeedback(lookUp<Float>(apvts, CHORUS_FEEDBACK)),
      chorusCenterDelay(lookUp<Float>(apvts, CHORUS_CENTER_DELAY)),
      playbackMode(lookUp<juce::AudioParameterChoice>(apvts, PLAYBACK_MODE)),
      fxPerm(lookUp<Int>(apvts, FX_PERM))
{
}

void SamplerParameters::sampleChanged(int newSampleRate)
{
    // Only the rate is stored. The sample is held by reference, so the new sample's data is
    // already visible through it.
    sampleRate = newSampleRate;
}

int SamplerParameters::getPlaybackMode() const
{
    // Returns the choice's zero-based index, not its text.
    return playbackMode->getIndex();
}

uint32_t SamplerParameters::getFxOrder() const
{
    // Entry i lands in bits 8*i to 8*i+7. For example, an order of 2, 0, 3, 1 packs to 0x01030002,
    // with the first effect, 2, in the lowest byte.
    uint32_t packed = 0;
    const auto order = decodeFxPermutation(fxPerm->get());
    for (int i = 0; i < 4; ++i)
        packed |= (uint32_t)order[(size_t)i] << (8 * i);
    return packed;
}
