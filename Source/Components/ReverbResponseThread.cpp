#include "ReverbResponseThread.h"

#include "Components/ParameterFollow.h"
#include "PluginParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Samples rendered between two looks at the stop request: a stop never waits for more than this. */
constexpr int renderSlice = 2048;
} // namespace

ReverbResponseThread::ReverbResponseThread(const juce::AudioProcessorValueTreeState& apvts, int rate)
    : juce::Thread("Reverb_Response_Thread"), sampleRate(rate),
      sizeAttachment(parameterOf(apvts, PluginParameters::REVERB_SIZE),
                     [this](float value) { parameterChanged(size, value); }),
      dampingAttachment(parameterOf(apvts, PluginParameters::REVERB_DAMPING),
                        [this](float value) { parameterChanged(damping, value); }),
      predelayAttachment(parameterOf(apvts, PluginParameters::REVERB_PREDELAY),
                         [this](float value) { parameterChanged(predelay, value); }),
      mixAttachment(parameterOf(apvts, PluginParameters::REVERB_MIX),
                    [this](float value) { parameterChanged(mix, value); }),
      impulse(1, std::max(0, (int)((float)(10 * sampleRate) / 10.0f)))
{
    sizeAttachment.sendInitialUpdate();
    dampingAttachment.sendInitialUpdate();
    predelayAttachment.sendInitialUpdate();
    mixAttachment.sendInitialUpdate();
    initializeImpulse();
}

ReverbResponseThread::~ReverbResponseThread()
{
    stopThread(5000);
}

void ReverbResponseThread::parameterChanged(std::atomic<float>& field, float value)
{
    field.store(value);
    parametersChanged.store(true);
    notify();
}

int ReverbResponseThread::getRenderRate() const noexcept
{
    return std::max(1000, (int)((float)sampleRate / 10.0f));
}

void ReverbResponseThread::initializeImpulse()
{
    impulse.clear();
    // A rising chirp of 50 ms at the rendering rate.
    const int length = std::min((int)((float)sampleRate * 0.05f / 10.0f), impulse.getNumSamples());
    auto* samples = impulse.getWritePointer(0);
    for (int j = 0; j < length; ++j)
    {
        const float position = (float)(j + 1) / (float)length;
        samples[j] = std::sin((std::pow(360.0f, position) - 1.0f) * 314.15927f /
                              (((float)length / (float)(j + 1)) * 5.886104f));
    }
}

bool ReverbResponseThread::render()
{
    initializeImpulse();
    reverb.initialize(1, getRenderRate());
    // Lows and highs at 1: the response is drawn without the reverb's wet filters, which only scale the view.
    reverb.updateParams(size.load(), damping.load(), predelay.load(), 1.0f, 1.0f, mix.load());

    const int total = impulse.getNumSamples();
    for (int start = 0; start < total; start += renderSlice)
    {
        if (threadShouldExit())
            return false;
        reverb.process(impulse, std::min(renderSlice, total - start), start);
    }
    return true;
}

void ReverbResponseThread::run()
{
    while (!threadShouldExit())
    {
        if (!parametersChanged.load())
            wait(-1);
        // Every change since the last render started is in the atomics: one render shows them all. A wake-up
        // with nothing changed (a stop request, or a notification already covered) renders nothing.
        if (!parametersChanged.exchange(false) || threadShouldExit())
            continue;
        if (render())
            responseQueue.enqueue(impulse);
    }
}
