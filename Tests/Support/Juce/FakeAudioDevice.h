#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

namespace testsupport
{
/** One input device that a fake device type offers. */
struct FakeInputDeviceSpec
{
    juce::String name;
    juce::StringArray inputChannelNames;
    juce::Array<double> sampleRates{44100.0, 48000.0, 96000.0};
    juce::Array<int> bufferSizes{128, 256, 512};
};

/** An audio system for machines without a sound card: it offers the named input devices (no outputs), and an
    open device runs its callback on a thread of its own, at the pace of its buffer size, feeding every
   enabled input channel the constant level set with `setInputLevel`. Register it with a device manager
   through `addAudioDeviceType` before the manager first scans: it is then the manager's only audio system, so
   tests do not depend on the machine's. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType(const juce::String& typeName, std::vector<FakeInputDeviceSpec> devices);

    /** The level fed to every enabled input channel of every open device of this type (0 at first). */
    void setInputLevel(float level) { inputLevel->store(level); }

    /** How the running devices of this type fail: their thread ends before its next block, silently (as
        ALSA's does on a read error: no audioDeviceStopped, the device still counts as playing) or after
        reporting an error to its callback. `none` lets devices started from then on run again. */
    enum class Failure
    {
        none,
        stopsDelivering,
        reportsError
    };
    void setFailure(Failure how) { failure->store(how); }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

    /** How many devices this type has created. */
    int devicesCreated() const { return created; }

private:
    std::vector<FakeInputDeviceSpec> devices;
    std::shared_ptr<std::atomic<float>> inputLevel = std::make_shared<std::atomic<float>>(0.0f);
    std::shared_ptr<std::atomic<Failure>> failure = std::make_shared<std::atomic<Failure>>(Failure::none);
    int created = 0;
};
} // namespace testsupport
