#pragma once

#include "Sampler/Reverb.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>

/** Renders, on a thread of its own, what the reverb makes of a short chirp: ten seconds of response at a
    tenth of the sample rate, rendered again whenever "Reverb Size", "Reverb Damping", "Reverb Predelay" or
    "Reverb Mix" moves. Changes that arrive during a render make one more render with the newest values.
    Finished responses travel to the view through `responseQueue` (one producer: this thread; one consumer:
    the view's timer). The thread's reverb is its own and never a voice's. */
class ReverbResponseThread : public juce::Thread
{
public:
    /** Does not start the thread; the first start renders at once with the current parameter values. */
    explicit ReverbResponseThread(const juce::AudioProcessorValueTreeState& apvts, int sampleRate = 48000);
    /** Stops the thread; a render in progress is abandoned at its next slice. */
    ~ReverbResponseThread() override;

    /** Writes the test chirp (50 ms at the rendering rate) at the start of `impulse` and silence after it. */
    void initializeImpulse();
    /** Renders the response to the chirp with the current parameter values into `impulse`. Returns false,
        leaving `impulse` half rendered, when the thread was asked to stop before the render finished. */
    bool render();
    /** The rate the response is rendered at: a tenth of the sample rate, at least 1000 Hz. */
    int getRenderRate() const noexcept;

    void run() override;

private:
    /** A parameter moved: store it and wake the render loop. */
    void parameterChanged(std::atomic<float>& field, float value);

    const int sampleRate;
    Reverb reverb;
    std::atomic<float> size{0.0f};
    std::atomic<float> damping{0.0f};
    std::atomic<float> predelay{0.0f};
    std::atomic<float> mix{0.0f};
    std::atomic<bool> parametersChanged{false};
    juce::ParameterAttachment sizeAttachment;
    juce::ParameterAttachment dampingAttachment;
    juce::ParameterAttachment predelayAttachment;
    juce::ParameterAttachment mixAttachment;

public:
    /** The chirp, then the rendered response: `sampleRate` samples, one channel. Belongs to the render
        thread once it has started. */
    juce::AudioBuffer<float> impulse;
    /** Rendered responses, oldest first. */
    moodycamel::ReaderWriterQueue<juce::AudioBuffer<float>, 16384ul> responseQueue;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ReverbResponseThread)
};
