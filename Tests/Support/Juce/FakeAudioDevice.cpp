/*
 * Provides an audio system of input-only devices that run without a sound card. A device is
 * created by input name, must be opened before it starts, and once started runs a thread that each
 * block fills its enabled channels with one level and calls the callback. That level and the
 * failure mode are atomics owned by the type through shared pointers and handed to every device it
 * creates, so changing either also reaches devices already running. Stopping ends the thread
 * first, then detaches the callback under the lock and tells it the device stopped.
 */
#include "FakeAudioDevice.h"

#include <algorithm>

namespace testsupport
{
namespace
{
class FakeInputDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    using Failure = FakeAudioDeviceType::Failure;

    FakeInputDevice(const juce::String& typeName, FakeInputDeviceSpec deviceSpec,
                    std::shared_ptr<std::atomic<float>> level, std::shared_ptr<std::atomic<Failure>> fails)
        : juce::AudioIODevice(deviceSpec.name, typeName), juce::Thread("Fake input device"),
          spec(std::move(deviceSpec)), inputLevel(std::move(level)), failure(std::move(fails))
    {
    }

    ~FakeInputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return spec.inputChannelNames; }
    juce::Array<double> getAvailableSampleRates() override { return spec.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.bufferSizes.getFirst(); }

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger&, double sampleRate,
                      int bufferSizeSamples) override
    {
        close();
        activeInputs = inputChannels;
        // Drops requested channels the device does not have: with two channel names and bits 0 to
        // 3 requested, setRange(2, 4, false) leaves only bits 0 and 1; with none requested the
        // highest bit is -1 and nothing is cleared.
        activeInputs.setRange(spec.inputChannelNames.size(), std::max(0, activeInputs.getHighestBit() + 1),
                              false);
        // An unsupported rate falls back to the first listed one, so a request for 22050 on the
        // default list opens at 44100.
        rate = spec.sampleRates.contains(sampleRate) ? sampleRate : spec.sampleRates.getFirst();
        bufferSize =
            spec.bufferSizes.contains(bufferSizeSamples) ? bufferSizeSamples : getDefaultBufferSize();
        opened = true;
        return {};
    }

    void close() override
    {
        // Ends the thread and detaches the callback before the device counts as closed.
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        if (!opened || newCallback == nullptr)
            return;
        // A running callback is stopped and told so before the new one is installed.
        stop();
        // The callback is prepared before it is published and before the thread exists, so it
        // never sees a block unprepared.
        newCallback->audioDeviceAboutToStart(this);
        {
            const juce::ScopedLock lock(callbackLock);
            callback = newCallback;
        }
        started = true;
        startThread();
    }

    void stop() override
    {
        // Waits up to five seconds for run() to return; the callback is detached only after that,
        // and audioDeviceStopped is called outside the lock.
        stopThread(5000);
        juce::AudioIODeviceCallback* stopped = nullptr;
        {
            const juce::ScopedLock lock(callbackLock);
            std::swap(stopped, callback);
        }
        started = false;
        if (stopped != nullptr)
            stopped->audioDeviceStopped();
    }

    bool isPlaying() override { return started.load(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run() override
    {
        const int numInputs = activeInputs.countNumberOfSetBits();
        // Holds at least one channel even with no enabled inputs, so the read-pointer array stays
        // valid while the callback is told there are zero.
        juce::AudioBuffer<float> inputs(std::max(1, numInputs), bufferSize);
        // The wait between blocks, rounded and at least 1 ms: 512 frames at 48000 give 11 ms, 128
        // at 96000 give 1 ms.
        const auto blockMs = std::max(1, juce::roundToInt(1000.0 * bufferSize / rate));
        uint64_t hostTime = 0;

        while (!threadShouldExit())
        {
            // Checked once per block; returning here leaves `started` true and skips
            // audioDeviceStopped until stop() is called.
            if (const auto how = failure->load(); how != Failure::none)
            {
                const juce::ScopedLock lock(callbackLock);
                if (how == Failure::reportsError && callback != nullptr)
                    callback->audioDeviceError("The input device failed");
                return;
            }

            inputs.clear();
            for (int ch = 0; ch < numInputs; ++ch)
                juce::FloatVectorOperations::fill(inputs.getWritePointer(ch), inputLevel->load(), bufferSize);

            juce::AudioIODeviceCallbackContext context;
            context.hostTimeNs = &hostTime;
            {
                const juce::ScopedLock lock(callbackLock);
                if (callback != nullptr)
                    callback->audioDeviceIOCallbackWithContext(inputs.getArrayOfReadPointers(), numInputs,
                                                               nullptr, 0, bufferSize, context);
            }
            // Host time advances by one block in nanoseconds, e.g. 5333333 for 256 frames at
            // 48000.
            hostTime += (uint64_t)(1.0e9 * bufferSize / rate);
            wait(blockMs);
        }
    }

    const FakeInputDeviceSpec spec;
    const std::shared_ptr<std::atomic<float>> inputLevel;
    const std::shared_ptr<std::atomic<Failure>> failure;
    std::atomic<bool> started{false};
    juce::BigInteger activeInputs;
    double rate = 0.0;
    int bufferSize = 0;
    bool opened = false;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
};
} // namespace

FakeAudioDeviceType::FakeAudioDeviceType(const juce::String& typeName, std::vector<FakeInputDeviceSpec> specs)
    : juce::AudioIODeviceType(typeName), devices(std::move(specs))
{
}

juce::StringArray FakeAudioDeviceType::getDeviceNames(bool wantInputNames) const
{
    juce::StringArray names;
    if (wantInputNames)
        for (const auto& device : devices)
            names.add(device.name);
    return names;
}

int FakeAudioDeviceType::getDefaultDeviceIndex(bool forInput) const
{
    // The first input device is the default; there are no outputs, so output requests get -1.
    return forInput && !devices.empty() ? 0 : -1;
}

int FakeAudioDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    // A device's index is its position among the input names, found by its name.
    return device != nullptr ? getDeviceNames(asInput).indexOf(device->getName()) : -1;
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice(const juce::String&,
                                                       const juce::String& inputDeviceName)
{
    for (const auto& device : devices)
        if (device.name == inputDeviceName)
        {
            // Counts only successful creations; an unknown name returns null without counting.
            ++created;
            return new FakeInputDevice(getTypeName(), device, inputLevel, failure);
        }
    return nullptr;
}
} // namespace testsupport
