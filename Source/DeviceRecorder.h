#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>
#include <memory>
#include <vector>

/** One item of the recorder's queue: a recording started (drop what you hold), or its next chunk. */
struct RecordingBufferChange
{
    enum RecordingBufferChangeType
    {
        CLEAR = 0,
        APPEND = 1
    };

    RecordingBufferChangeType type = CLEAR;
    /** A copy of the chunk for APPEND; empty for CLEAR. */
    juce::AudioBuffer<float> buffer;
};

/** Told when a recording starts and when it has been joined. */
class DeviceRecorderListener
{
public:
    virtual ~DeviceRecorderListener() = default;
    /** A recording has started (on the device's callback thread). */
    virtual void recordingStarted() = 0;
    /** The joined recording and the device's sample rate, on the thread that finished the recording. */
    virtual void recordingFinished(juce::AudioBuffer<float> recording, int sampleRate) = 0;
};

/**
    The audio callback of the recording device manager. While `shouldRecord` is set it gathers the input,
    flushes it in chunks of a little more than a sixtieth of a second (each chunk also goes to
    `recordingQueue` for drawing while `sendToQueue` is set) and, when the request is cleared or the device
    stops or fails, joins the chunks and hands the recording to its listeners.

    The recorder's own state belongs to whichever thread holds `recorderLock`: the device callback only
    tries it (a block that finds it held is skipped, never waited for), and a recording finished outside
    the callback (a stop, a device error, the editor's stop) takes it.

    The device thread allocates only when the accumulation buffer must grow, for each chunk and its queue
    copy, when the queue needs another block, and for the joined recording. A failed allocation drops the
    block (or, when joining, the recording) instead of ending the process.
*/
class DeviceRecorder : public juce::AudioIODeviceCallback
{
public:
    using Queue = moodycamel::ReaderWriterQueue<RecordingBufferChange, 16384>;

    /** Registers itself as `manager`'s audio callback. */
    explicit DeviceRecorder(juce::AudioDeviceManager& manager);
    /** Leaves `deviceManager`'s callbacks before anything else is freed. */
    ~DeviceRecorder() override;

    /** Adds a listener (an entry already there is not added again). Call before the device runs. */
    void addListener(DeviceRecorderListener* listener) { listeners.addIfNotAlreadyThere(listener); }
    void removeListener(DeviceRecorderListener* listener) { listeners.removeFirstMatchingValue(listener); }

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels,
                                          int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    /** Finishes a recording in progress; the request stays, so a device that runs again records again. */
    void audioDeviceStopped() override;
    /** Finishes a recording in progress and clears the request: a failed device delivers no more blocks. */
    void audioDeviceError(const juce::String& errorMessage) override;

    /** Clears the request and finishes a recording in progress at once, on the calling thread. A device
        that has stopped delivering blocks without saying so (ALSA's thread ends on a read error without
        calling audioDeviceStopped) would otherwise never finish it. */
    void stopRecording();

    /** Moves the gathered samples into a new chunk (and a copy of it into the queue). */
    void flushAccumulatedBuffer();
    /** Joins the chunks of the recording in progress and hands the result to the listeners (by the thread
        that holds the recorder). */
    void recordingFinished();

    /** The chunks of the current (or last) recording, oldest first. */
    const std::vector<std::unique_ptr<juce::AudioBuffer<float>>>& getChunks() const noexcept
    {
        return chunks;
    }
    int getSampleRate() const noexcept { return sampleRate; }
    int getTotalSamples() const noexcept { return totalSamples; }
    int getWritePosition() const noexcept { return writePos; }
    const juce::AudioBuffer<float>& getAccumulationBuffer() const noexcept { return accumulationBuffer; }

private:
    juce::Array<DeviceRecorderListener*> listeners;
    juce::AudioDeviceManager& deviceManager;

public:
    /** The editor's request: set to start a recording, cleared to stop it. */
    std::atomic<bool> shouldRecord{false};
    /** A recording is in progress (written by the device thread). */
    std::atomic<bool> isRecording{false};

private:
    int sampleRate = 0;
    int totalSamples = 0;
    juce::AudioBuffer<float> accumulationBuffer;
    int writePos = 0;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> chunks;
    juce::SpinLock recorderLock;

public:
    /** Push chunks to `recordingQueue` while set. */
    std::atomic<bool> sendToQueue{true};
    /** Single producer: the device thread. Single consumer: the editor. */
    Queue recordingQueue;

private:
    /** Takes the recorder from the device callback and finishes a recording in progress. */
    void finishOutsideCallback();
    /** Joins the recording in progress into `recording` and ends it; false when there is nothing to hand
        over (stopped before its first chunk, or no memory for the join). */
    bool joinRecording(juce::AudioBuffer<float>& recording);
    void tellFinished(const juce::AudioBuffer<float>& recording, int rate);
    void appendBlock(const float* const* inputChannelData, int numInputChannels, int numSamples);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceRecorder)
};
