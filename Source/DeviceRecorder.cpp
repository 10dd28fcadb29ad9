#include "DeviceRecorder.h"

#include <algorithm>
#include <new>

DeviceRecorder::DeviceRecorder(juce::AudioDeviceManager& manager) : deviceManager(manager)
{
    deviceManager.addAudioCallback(this);
}

DeviceRecorder::~DeviceRecorder()
{
    deviceManager.removeAudioCallback(this);
}

void DeviceRecorder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const juce::SpinLock::ScopedLockType hold(recorderLock);
    if (device != nullptr)
        sampleRate = (int)device->getCurrentSampleRate();
}

void DeviceRecorder::audioDeviceStopped()
{
    finishOutsideCallback();
}

void DeviceRecorder::audioDeviceError(const juce::String&)
{
    shouldRecord = false;
    finishOutsideCallback();
}

void DeviceRecorder::stopRecording()
{
    shouldRecord = false;
    finishOutsideCallback();
}

void DeviceRecorder::finishOutsideCallback()
{
    juce::AudioBuffer<float> recording;
    bool joined = false;
    int rate = 0;
    {
        const juce::SpinLock::ScopedLockType hold(recorderLock);
        if (isRecording.load())
            joined = joinRecording(recording);
        rate = sampleRate;
    }
    // Told without the recorder held, so that the device goes on while the listeners install the take.
    if (joined)
        tellFinished(recording, rate);
}

void DeviceRecorder::audioDeviceIOCallbackWithContext(const float* const* inputChannelData,
                                                      int numInputChannels, float* const*, int,
                                                      int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    const juce::SpinLock::ScopedTryLockType hold(recorderLock);
    if (!hold.isLocked())
        return; // another thread is finishing the recording: this block is not waited for

    if (!shouldRecord.load())
    {
        if (isRecording.load())
            recordingFinished();
        return;
    }

    if (!isRecording.load())
    {
        isRecording = true;
        chunks.clear();
        writePos = 0;
        if (sendToQueue.load())
            recordingQueue.enqueue(RecordingBufferChange{RecordingBufferChange::CLEAR, {}});
        totalSamples = 0;
        for (auto* listener : listeners)
            listener->recordingStarted();
    }

    if (inputChannelData != nullptr && numInputChannels > 0 && numSamples > 0)
        appendBlock(inputChannelData, numInputChannels, numSamples);
}

void DeviceRecorder::appendBlock(const float* const* inputChannelData, int numInputChannels, int numSamples)
{
    int channels = numInputChannels;
    if (writePos > 0)
        channels = juce::jmin(channels, accumulationBuffer.getNumChannels());

    const int needed = writePos + numSamples;
    if (accumulationBuffer.getNumSamples() < needed || accumulationBuffer.getNumChannels() != channels)
    {
        try
        {
            accumulationBuffer.setSize(channels, juce::jmax(accumulationBuffer.getNumSamples(), needed), true,
                                       false, true);
        }
        catch (const std::bad_alloc&)
        {
            return; // no room for this block: it is dropped, what was gathered stays
        }
    }

    for (int channel = 0; channel < accumulationBuffer.getNumChannels(); ++channel)
    {
        if (const float* source = inputChannelData[channel])
            accumulationBuffer.copyFrom(channel, writePos, source, numSamples);
        else
            accumulationBuffer.clear(channel, writePos, numSamples);
    }
    writePos += numSamples;

    if (writePos > sampleRate / 60)
        flushAccumulatedBuffer();
}

void DeviceRecorder::flushAccumulatedBuffer()
{
    std::unique_ptr<juce::AudioBuffer<float>> chunk;
    try
    {
        chunk = std::make_unique<juce::AudioBuffer<float>>(accumulationBuffer.getNumChannels(), writePos);
        for (int channel = 0; channel < chunk->getNumChannels(); ++channel)
            chunk->copyFrom(channel, 0, accumulationBuffer, channel, 0, writePos);
        // Room for the new chunk before it is made part of the recording, so that keeping it cannot fail.
        // The list grows by doubling: an hour holds some 200,000 chunks, and growing it one at a time would
        // copy the whole list at every chunk.
        if (chunks.size() == chunks.capacity())
            chunks.reserve(std::max<size_t>(256, 2 * chunks.capacity()));
    }
    catch (const std::bad_alloc&)
    {
        return; // the samples stay gathered; the next block tries again
    }

    if (sendToQueue.load())
    {
        try
        {
            recordingQueue.enqueue(RecordingBufferChange{RecordingBufferChange::APPEND, *chunk});
        }
        catch (const std::bad_alloc&)
        {
            // Only the drawing misses this chunk; the recording keeps it.
        }
    }

    chunks.push_back(std::move(chunk));
    totalSamples += writePos;
    writePos = 0;
}

void DeviceRecorder::recordingFinished()
{
    juce::AudioBuffer<float> recording;
    if (joinRecording(recording))
        tellFinished(recording, sampleRate);
}

bool DeviceRecorder::joinRecording(juce::AudioBuffer<float>& recording)
{
    if (chunks.empty())
    {
        isRecording = false;
        writePos = 0;
        return false;
    }

    if (writePos > 0)
        flushAccumulatedBuffer();

    try
    {
        recording.setSize(chunks.front()->getNumChannels(), totalSamples);
    }
    catch (const std::bad_alloc&)
    {
        isRecording = false;
        writePos = 0;
        return false; // the recording cannot be joined: it is dropped
    }

    int offset = 0;
    for (const auto& chunk : chunks)
    {
        if (chunk->getNumChannels() < recording.getNumChannels())
            recording.setSize(chunk->getNumChannels(), recording.getNumSamples(), true, false, true);
        const int count = juce::jmin(chunk->getNumSamples(), recording.getNumSamples() - offset);
        for (int channel = 0; channel < recording.getNumChannels(); ++channel)
            recording.copyFrom(channel, offset, *chunk, channel, 0, count);
        offset += count;
    }

    isRecording = false;
    return true;
}

void DeviceRecorder::tellFinished(const juce::AudioBuffer<float>& recording, int rate)
{
    for (int i = 0; i < listeners.size(); ++i)
    {
        try
        {
            listeners[i]->recordingFinished(recording, rate);
        }
        catch (const std::bad_alloc&)
        {
            // Not enough memory for this listener's copy.
        }
    }
}
