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
    file), or a decoder that makes silence out of damaged data, would otherwise fill memory with silence, up
    to gigabytes of it. Uncompressed files are held to their exact size, compressed ones to ratios no encoder
    reaches. Pure digital silence is the most compact content: FLAC makes some 350 frames of a byte at its
    usual 4096-frame blocks and some 1,400 at the 16,384-frame blocks some encoders use at 192 kHz, Ogg
    Vorbis some 500, and a 32-channel Ogg Vorbis file some 5,400 samples (frames times channels). */
void limitToStoredBytes(juce::AudioFormatReader& reader, juce::int64 storedBytes);
constexpr juce::int64 maxCompressedFramesPerByte = 2048;
constexpr juce::int64 maxCompressedSamplesPerByte = 8192;
/** The frames a compressed file of this many channels may hold per stored byte. */
juce::int64 compressedFramesPerByte(unsigned int numChannels) noexcept;

/** The sample rates a file may claim: from below the lowest telephone-band rate up to the highest rate any
    converter records at. A header outside them is broken or forged, and what the plug-in builds for a
    sample (the time-stretcher's grains and buffers) grows with the rate, so such a file is refused. */
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 768000.0;

/** The channels a sample may have, and its channels times its rate. Every voice keeps working memory for each
    of its three time-stretchers that grows with both (a grain of every channel, as long as the rate asks): a
    header beyond them would have one load allocate gigabytes across the voices, so such a file is refused.
    They take stereo at every rate above, 7.1 surround at up to 192 kHz and 32 channels at 48 kHz. */
constexpr int maxChannels = 32;
constexpr double maxChannelsTimesRate = 8 * 192000.0;

/** Whether a file's rate and channels are ones the plug-in plays (see above). */
bool hasPlayableFormat(const juce::AudioFormatReader& reader);

/** Whether a WAV file's format chunks claim more channels than the plug-in plays, read from the stream's
    position (which is restored) as JUCE's WAV reader walks the chunks. Such a file is refused before that
    reader sees it: JUCE 7.0.5's reader names the channels of an extensible format chunk with values past the
    end of its channel-type enumeration once they number more than about 128 (undefined behaviour). */
bool wavClaimsTooManyChannels(juce::InputStream& wav);

/** A file's bytes for a reader, noting when the reader finds their end (a read that gets nothing, or an
    end-of-stream query that says so, as decoders ask before they read on): from then on its decoder has
    handed out, or holds, everything the file contains, and what it claims beyond is silence it pads. */
class EndWatchingStream : public juce::InputStream
{
public:
    explicit EndWatchingStream(std::unique_ptr<juce::InputStream> source);

    /** Whether the reader found the end since the last `rearm`. */
    bool hasFoundEnd() const noexcept { return foundEnd.load(); }
    /** Forgets what the reader found before (opening a file may look at its end). */
    void rearm() noexcept { foundEnd = false; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return source->setPosition(newPosition); }

private:
    std::unique_ptr<juce::InputStream> source;
    std::atomic<bool> foundEnd{false};
};

/** Opens a reader for the file as `formats.createReaderFor(file)` does (each format that takes the file's
    extension, in turn), over an EndWatchingStream, so that the loader reads no further than the data. */
std::unique_ptr<juce::AudioFormatReader> createWatchedReader(juce::AudioFormatManager& formats,
                                                             const juce::File& file);

/** Frames the loader asks the decoder for at a time: the finer, the sooner after the data's end it stops. */
constexpr int loaderStepFrames = 1 << 10;
/** Frames the loader reads on after the step in which the decoder found the end of its file. A reader finds
    the end only when its decoder needs bytes beyond the last coded block it had: by then everything the file
    holds has been handed out, or waits in the reader's own buffer (up to 4096 frames for Ogg Vorbis; FLAC's
    asks its decoder only once it is empty, and WAV and AIFF keep none). Twice that is read. */
constexpr int loaderTailFrames = 8 * loaderStepFrames;
/** Frames the loader decodes into a first buffer, before it trusts the claimed length: enough for a file
    whose data ends in its first few steps, with the frames read after its end. */
constexpr int loaderFirstFrames = 12 * loaderStepFrames;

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

private:
    /** Decodes step by step into `destination` from frame `frames` on, to its end or loaderTailFrames after
        the step in which the decoder found the file's end, or until the reader changes its format (noted in
        `formatChanged`); returns the frames read. */
    int readData(juce::AudioBuffer<float>& destination, int frames);
    /** Whether the reader's rate, channels, bits or length differ from what it said when the load began. */
    bool readerChangedItsFormat() const noexcept;

    struct Format
    {
        double sampleRate;
        unsigned int numChannels;
        unsigned int bitsPerSample;
        juce::int64 lengthInSamples;
    };
    const Format opened;     // what the reader said when the load began, which the caller checked
    int framesAfterEnd = -1; // frames read since the decoder found the file's end; -1 before
    bool formatChanged = false;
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

    /** Whether a load's thread is still running; one that has ended has posted its completion. */
    bool hasRunningThreads() const;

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
