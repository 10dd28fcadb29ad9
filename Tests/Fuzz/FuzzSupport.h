#pragma once

#include "PluginProcessor.h"

#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// Runs one pending message of the message thread's queue, if any (JUCE's own plug-in wrappers pump their
// Linux message thread with it); false when none was pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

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

    /** Lets posted completions run until the loader is idle (or a second passes), then runs whatever else is
        pending. (JUCE's own dispatch loop sleeps a millisecond whenever the queue is empty, longer than most
        inputs take.) */
    void settle()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        while (processor->sampleLoader.isLoading.load() && juce::Time::getMillisecondCounter() < deadline)
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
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
