#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** Lower-case hex MD5 of the sample's float data, channel after channel. */
juce::String computeSampleHash(const juce::AudioBuffer<float>& buffer);

/** A file cannot hold more frames than its bytes allow: a header that claims more (a truncated or forged
    file) would otherwise be padded with silence, up to gigabytes of it. Uncompressed files are held to their
    exact size, compressed ones to a ratio no encoder reaches. */
void limitToStoredBytes(juce::AudioFormatReader& reader, juce::int64 storedBytes);
constexpr juce::int64 maxCompressedFramesPerByte = 4096;

/** The sample rates a file may claim: from below the lowest telephone-band rate up to the highest rate any
    converter records at. A header outside them is broken or forged, and what the plug-in builds for a
    sample (the time-stretcher's grains and buffers) grows with the rate, so such a file is refused. */
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 768000.0;
bool hasPlayableSampleRate(const juce::AudioFormatReader& reader);

/** Reads and hashes one file on a thread of its own. */
class LoaderThread : public juce::Thread
{
public:
    LoaderThread(const juce::String& name, std::unique_ptr<juce::AudioFormatReader> reader, bool computeHash);
    void run() override;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    juce::String hash;
    std::atomic<bool> cancelled{false};
    const bool computeHash;
    /** Set once run() has read and hashed the file. */
    std::atomic<bool> finished{false};
    /** Set once the result was handed to the load callback. */
    bool handedOver = false;
};

/** Starts loads; a newer load cancels every older one and only the newest reports, on the message thread. */
class SampleLoader : private juce::Thread::Listener
{
public:
    using Callback =
        std::function<void(const std::unique_ptr<juce::AudioBuffer<float>>& buffer, const juce::String& hash,
                           const std::unique_ptr<juce::AudioFormatReader>& reader)>;

    SampleLoader() = default;
    ~SampleLoader() override;

    /** Starts reading `reader` on a new thread. Safe to call from several threads. A caller that brings the
        sample's hash along (a restored state) can spare the thread from computing it. */
    void loadSample(std::unique_ptr<juce::AudioFormatReader> reader, const Callback& callback,
                    bool computeHash = true);

    /** Drops every load still running: none of them installs or reports. */
    void cancelAll();

    /** Names of the threads started so far, oldest first. */
    juce::StringArray getThreadNames() const;

    std::atomic<bool> isLoading{false};

private:
    void exitSignalSent() override;
    void complete();

    juce::CriticalSection lock; // guards the fields below against loads started from two threads
    int threadCounter = 0;
    std::vector<std::unique_ptr<LoaderThread>> loaderThreads;
    Callback loadCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SampleLoader)
};
