/*
 * Declares the object the engine holds to read the loaded sample, its rate, the sample and loop
 * bounds, and the plugin parameters it uses. All members are public. The constructor sets the
 * pointers and binds the references, and sampleChanged overwrites only sampleRate. Values are read
 * live through the pointers, so each read sees a parameter's current setting.
 */
#pragma once

#include "../PluginParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

/** The engine's read-only view of the loaded sample, the parameters the voices read and the bounds. */
class SamplerParameters
{
public:
    SamplerParameters(const juce::AudioProcessorValueTreeState& apvts, PluginParameters::State& state,
                      const juce::AudioBuffer<float>& sample, int sampleRate);

    /** Called under the sample lock once a new sample's data is in place. */
    void sampleChanged(int newSampleRate);

    /** 0 for "Basic" (resampling), 1 for "Bungee" (time-stretching). */
    int getPlaybackMode() const;

    /** The four effect identifiers in processing order, one per byte, the first effect in the lowest byte. */
    uint32_t getFxOrder() const;

    /* This reference cannot be rebound, so any new sample is seen through this same buffer. The
       buffer must outlive this object. */
    const juce::AudioBuffer<float>& sample;
    /* Rate of the loaded sample. Within this class it is written only by the constructor and
       sampleChanged. */
    int sampleRate;

    /* Each parameter pointer is null if lookUp found no parameter of that type under its
       identifier. */
    juce::AudioParameterFloat* gain;
    juce::AudioParameterFloat* speedFactor;
    juce::AudioParameterFloat* octaveSpeedFactor;
    juce::AudioParameterFloat* attack;
    juce::AudioParameterFloat* release;
    juce::AudioParameterFloat* attackShape;
    juce::AudioParameterFloat* releaseShape;
    juce::AudioParameterInt* semitoneTuning;
    juce::AudioParameterInt* centTuning;
    juce::AudioParameterInt* waveformSemitoneTuning;
    juce::AudioParameterInt* waveformCentTuning;
    juce::AudioParameterInt* crossfadeSamples;
    juce::AudioParameterBool* monoOutput;
    juce::AudioParameterBool* skipAntialiasing;
    juce::AudioParameterBool* preFx;
    juce::AudioParameterBool* isLooping;
    juce::AudioParameterBool* loopingHasStart;
    juce::AudioParameterBool* loopingHasEnd;
    /* Bound to the plugin state's atomics rather than to parameters, so these four bounds follow
       that state directly. */
    ListenableAtomic<int>& sampleStart;
    ListenableAtomic<int>& sampleEnd;
    ListenableAtomic<int>& loopStart;
    ListenableAtomic<int>& loopEnd;
    juce::AudioParameterInt* midiStart;
    juce::AudioParameterInt* midiEnd;
    juce::AudioParameterBool* reverbEnabled;
    juce::AudioParameterBool* distortionEnabled;
    juce::AudioParameterBool* eqEnabled;
    juce::AudioParameterBool* chorusEnabled;
    juce::AudioParameterFloat* reverbMix;
    juce::AudioParameterFloat* reverbSize;
    juce::AudioParameterFloat* reverbDamping;
    juce::AudioParameterFloat* reverbLows;
    juce::AudioParameterFloat* reverbHighs;
    juce::AudioParameterFloat* reverbPredelay;
    juce::AudioParameterFloat* distortionMix;
    juce::AudioParameterFloat* distortionDensity;
    juce::AudioParameterFloat* distortionHighpass;
    juce::AudioParameterFloat* eqLowGain;
    juce::AudioParameterFloat* eqMidGain;
    juce::AudioParameterFloat* eqHighGain;
    juce::AudioParameterFloat* eqLowFreq;
    juce::AudioParameterFloat* eqHighFreq;
    juce::AudioParameterFloat* chorusMix;
    juce::AudioParameterFloat* chorusRate;
    juce::AudioParameterFloat* chorusDepth;
    juce::AudioParameterFloat* chorusFeedback;
    juce::AudioParameterFloat* chorusCenterDelay;
    /* Read through getPlaybackMode as a choice index. */
    juce::AudioParameterChoice* playbackMode;
    /* Read through getFxOrder, which decodes this value into the order of four effects rather than
       using it directly. */
    juce::AudioParameterInt* fxPerm;
};
