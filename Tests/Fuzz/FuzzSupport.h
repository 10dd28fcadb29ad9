#pragma once

#include "PluginProcessor.h"

#include <memory>

/** Every dialog is cancelled: there is nobody to answer it. */
struct CancellingDialogs : FileDialogs
{
    void open(const juce::String&, int, const juce::String&, ResultCallback callback) override
    {
        juce::MessageManager::callAsync([callback] { callback({}); });
    }
};

/** One processor for a whole fuzzing run, prepared for playback, with JUCE's message machinery. */
struct FuzzHarness
{
    FuzzHarness()
    {
        processor = std::make_unique<TovrelAudioProcessor>();
        processor->setFileDialogs(std::make_unique<CancellingDialogs>());
        processor->setRateAndBufferSizeDetails(48000.0, 256);
        processor->prepareToPlay(48000.0, 256);
    }

    /** Lets posted completions run until the loader is idle (or a second passes). */
    void settle()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        while (processor->sampleLoader.isLoading.load() && juce::Time::getMillisecondCounter() < deadline);
    }

    /** Renders a block with a note, so that whatever was installed is also played. */
    void play()
    {
        juce::AudioBuffer<float> block(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.9f), 0);
        midi.addEvent(juce::MidiMessage::noteOff(1, 64), 200);
        processor->processBlock(block, midi);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<TovrelAudioProcessor> processor;
};
