#pragma once

#include "SamplePainter.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameters the waveform views read, looked up once in the processor's tree (they always exist). */
namespace ViewParameters
{
inline juce::RangedAudioParameter& find(juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto* parameter = apvts.getParameter(id);
    jassert(parameter != nullptr);
    return *parameter;
}

inline juce::AudioParameterBool* findSwitch(juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto* parameter = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter(id));
    jassert(parameter != nullptr);
    return parameter;
}

/** "Sample Gain" in decibels as the factor the waveform is drawn with: silence at -100 dB and below. */
inline float waveformGainOf(float decibels)
{
    return decibels > -100.0f ? std::pow(10.0f, 0.05f * decibels) : 0.0f;
}

/** Keeps the painter's gain in step with "Sample Gain". */
inline juce::ParameterAttachment attachGain(juce::AudioProcessorValueTreeState& apvts, SamplePainter& painter)
{
    return juce::ParameterAttachment(
        find(apvts, PluginParameters::SAMPLE_GAIN),
        [&painter](float decibels) { painter.setGain(waveformGainOf(decibels)); }, apvts.undoManager);
}

/** Keeps the painter's mono switch in step with "Mono Output". */
inline juce::ParameterAttachment attachMono(juce::AudioProcessorValueTreeState& apvts, SamplePainter& painter)
{
    return juce::ParameterAttachment(
        find(apvts, PluginParameters::MONO_OUTPUT),
        [&painter](float value) { painter.setMono(value != 0.0f); }, apvts.undoManager);
}
} // namespace ViewParameters
