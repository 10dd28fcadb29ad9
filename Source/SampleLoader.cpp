#include "SampleLoader.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{
/** Presents a buffer's channels, one after the other, as a stream of their raw float bytes. */
class ChannelDataStream : public juce::InputStream
{
public:
    explicit ChannelDataStream(const juce::AudioBuffer<float>& b) : buffer(b) {}

    juce::int64 getTotalLength() override { return channelBytes() * buffer.getNumChannels(); }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64>(0, getTotalLength(), newPosition);
        return true;
    }

    int read(void* dest, int maxBytes) override
    {
        int done = 0;
        while (done < maxBytes && !isExhausted())
        {
            const auto channel = (int)(position / channelBytes());
            const auto offset = position % channelBytes();
            const auto n = (int)std::min<juce::int64>(maxBytes - done, channelBytes() - offset);
            std::memcpy(static_cast<char*>(dest) + done,
                        reinterpret_cast<const char*>(buffer.getReadPointer(channel)) + offset, (size_t)n);
            done += n;
            position += n;
        }
        return done;
    }

private:
    juce::int64 channelBytes() const
    {
        return (juce::int64)buffer.getNumSamples() * (juce::int64)sizeof(float);
    }

    const juce::AudioBuffer<float>& buffer;
    juce::int64 position = 0;
};

/** A decoded file must fit in memory with room to spare; a header that claims more is refused. */
bool fitsInMemory(juce::int64 numChannels, juce::int64 numSamples)
{
    if (numChannels <= 0 || numSamples <= 0 || numSamples > std::numeric_limits<int>::max())
        return false;
    const double bytes = (double)numChannels * (double)numSamples * sizeof(float);
    const double physical = (double)juce::SystemStats::getMemorySizeInMegabytes() * 1024.0 * 1024.0;
    return bytes <= physical * 0.5;
}
} // namespace

juce::String computeSampleHash(const juce::AudioBuffer<float>& buffer)
{
    ChannelDataStream stream(buffer);
    return juce::MD5(stream, stream.getTotalLength()).toHexString();
}

void limitToStoredBytes(juce::AudioFormatReader& reader, juce::int64 storedBytes)
{
    const bool uncompressed =
        reader.getFormatName().startsWith("WAV") || reader.getFormatName().startsWith("AIFF");
    // A header may claim any count of channels and bits; their product always fits in 64 unsigned bits.
    const auto bytesPerFrame = (juce::uint64)reader.numChannels * (juce::uint64)reader.bitsPerSample / 8;
    if (uncompressed)
        // A frame without a whole byte holds nothing (JUCE's readers would divide by its size).
        reader.lengthInSamples =
            bytesPerFrame > 0 ? juce::jmin(reader.lengthInSamples,
                                           (juce::int64)((juce::uint64)std::max<juce::int64>(0, storedBytes) /
                                                         bytesPerFrame))
                              : 0;
    else
        reader.lengthInSamples =
            juce::jmin(reader.lengthInSamples,
                       std::max<juce::int64>(0, storedBytes) * compressedFramesPerByte(reader.numChannels));
}

juce::int64 compressedFramesPerByte(unsigned int numChannels) noexcept
{
    return juce::jmin(maxCompressedFramesPerByte,
                      maxCompressedSamplesPerByte / std::max<juce::int64>(1, (juce::int64)numChannels));
}

bool hasPlayableFormat(const juce::AudioFormatReader& reader)
{
    return reader.sampleRate >= minSampleRate && reader.sampleRate <= maxSampleRate &&
           reader.numChannels >= 1 && reader.numChannels <= (unsigned int)maxChannels &&
           (double)reader.numChannels * reader.sampleRate <= maxChannelsTimesRate;
}

bool wavClaimsTooManyChannels(juce::InputStream& wav)
{
    const auto start = wav.getPosition();
    const auto chunk = [](const char* name) { return (int)juce::ByteOrder::littleEndianInt(name); };
    const auto first = wav.readInt();
    const bool rf64 = first == chunk("RF64");
    if (first != chunk("RIFF") && !rf64)
    {
        wav.setPosition(start);
        return false;
    }
    juce::uint64 end = 0; // an RF64 file gives its length in its "ds64" chunk
    if (rf64)
    {
        wav.skipNextBytes(4);
    }
    else
    {
        end = (juce::uint64)(juce::uint32)wav.readInt();
        end += (juce::uint64)wav.getPosition();
    }

    const auto riffStart = wav.getPosition();
    bool tooMany = false;
    if (wav.readInt() == chunk("WAVE"))
    {
        if (rf64 && wav.readInt() == chunk("ds64"))
        {
            const auto length = (juce::uint32)wav.readInt();
            const auto chunkEnd = wav.getPosition() + length + (length & 1);
            end = (juce::uint64)wav.readInt64() + (juce::uint64)riffStart;
            wav.setPosition(chunkEnd);
        }
        while ((juce::uint64)wav.getPosition() < end && !wav.isExhausted() && !tooMany)
        {
            const auto type = wav.readInt();
            const auto length = (juce::uint32)wav.readInt();
            const auto chunkEnd = wav.getPosition() + length + (length & 1);
            if (type == chunk("fmt "))
            {
                wav.skipNextBytes(2); // the format tag
                tooMany = (juce::uint16)wav.readShort() > (juce::uint16)maxChannels;
            }
            wav.setPosition(chunkEnd);
        }
    }
    wav.setPosition(start);
    return tooMany;
}

EndWatchingStream::EndWatchingStream(std::unique_ptr<juce::InputStream> s) : source(std::move(s)) {}

bool EndWatchingStream::isExhausted()
{
    const bool exhausted = source->isExhausted();
    if (exhausted)
        foundEnd = true;
    return exhausted;
}

int EndWatchingStream::read(void* destBuffer, int maxBytesToRead)
{
    const int done = source->read(destBuffer, maxBytesToRead);
    if (done <= 0 && maxBytesToRead > 0)
        foundEnd = true;
    return done;
}

std::unique_ptr<juce::AudioFormatReader> createWatchedReader(juce::AudioFormatManager& formats,
                                                             const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (!format->canHandleFile(file))
            continue;
        if (auto in = file.createInputStream())
        {
            if (dynamic_cast<juce::WavAudioFormat*>(format) != nullptr && wavClaimsTooManyChannels(*in))
                return nullptr;
            // The reader owns the stream; a format that cannot open it deletes it.
            if (auto* reader = format->createReaderFor(new EndWatchingStream(std::move(in)), true))
                return std::unique_ptr<juce::AudioFormatReader>(reader);
        }
    }
    return nullptr;
}

LoaderThread::LoaderThread(const juce::String& name, std::unique_ptr<juce::AudioFormatReader> r, bool hash)
    : juce::Thread(name), reader(std::move(r)),
      computeHash(hash), opened{reader->sampleRate, reader->numChannels, reader->bitsPerSample,
                                reader->lengthInSamples}
{
}

bool LoaderThread::readerChangedItsFormat() const noexcept
{
    return reader->sampleRate != opened.sampleRate || reader->numChannels != opened.numChannels ||
           reader->bitsPerSample != opened.bitsPerSample || reader->lengthInSamples != opened.lengthInSamples;
}

void LoaderThread::run()
{
    const auto numChannels = (juce::int64)opened.numChannels;
    const auto length = opened.lengthInSamples;

    if (fitsInMemory(numChannels, length))
    {
        try
        {
            // A little first: a file whose data ends early never needs more. One whose data goes on gets the
            // whole claimed length, and what was read is copied over once.
            const int first = (int)std::min<juce::int64>(length, loaderFirstFrames);
            buffer = std::make_unique<juce::AudioBuffer<float>>((int)numChannels, first);
            int frames = readData(*buffer, 0);
            const bool dataGoesOn = framesAfterEnd < loaderTailFrames;
            if (frames == first && first < length && dataGoesOn && !cancelled.load())
            {
                auto whole = std::make_unique<juce::AudioBuffer<float>>((int)numChannels, (int)length);
                for (int c = 0; c < (int)numChannels; ++c)
                    whole->copyFrom(c, 0, *buffer, c, 0, frames);
                buffer = std::move(whole);
                frames = readData(*buffer, frames);
            }
            // A buffer at least half used is kept as it is; one mostly empty is given its true size.
            if (frames < buffer->getNumSamples())
                buffer->setSize((int)numChannels, frames, true, false, frames >= buffer->getNumSamples() / 2);
            if (computeHash && !formatChanged)
                hash = computeSampleHash(*buffer);
        }
        catch (const std::bad_alloc&)
        {
            buffer.reset();
        }
    }

    // A decoder that meets a second stream header inside the data (JUCE's FLAC reader takes it on) has been
    // reading a broken file, and its rate and channels are no longer the ones the caller checked: the file is
    // refused like any other it cannot read.
    if (cancelled.load() || formatChanged)
        buffer.reset();

    finished = true;
    signalThreadShouldExit();
}

int LoaderThread::readData(juce::AudioBuffer<float>& destination, int frames)
{
    // A file whose header claims more frames than its data holds is padded by its decoder with silence. Once
    // the decoder has found the file's end, the frames that follow hold whatever the reader still had; the
    // rest of the claim is left out.
    auto* watched = dynamic_cast<EndWatchingStream*>(reader->input);
    if (watched != nullptr && frames == 0)
        watched->rearm();

    const int length = destination.getNumSamples();
    while (frames < length && !cancelled.load())
    {
        if (framesAfterEnd >= loaderTailFrames)
            break;
        const int count = juce::jmin(loaderStepFrames, length - frames);
        reader->read(&destination, frames, count, frames, true, true);
        if (readerChangedItsFormat())
        {
            formatChanged = true;
            break;
        }
        frames += count;
        if (framesAfterEnd >= 0)
            framesAfterEnd += count;
        else if (watched != nullptr && watched->hasFoundEnd())
            framesAfterEnd = 0;
    }
    return frames;
}

SampleLoader::~SampleLoader()
{
    const juce::ScopedLock sl(lock);
    loadCallback = nullptr;
    for (auto& thread : loaderThreads)
    {
        thread->removeListener(this);
        thread->stopThread(-1);
    }
    loaderThreads.clear();
}

void SampleLoader::loadSample(std::unique_ptr<juce::AudioFormatReader> reader, const Callback& callback,
                              bool computeHash)
{
    const juce::ScopedLock sl(lock);
    isLoading = true;
    loadCallback = callback;

    for (auto& thread : loaderThreads)
    {
        thread->cancelled = true;
        thread->removeListener(this);
    }

    ++threadCounter;
    auto thread = std::make_unique<LoaderThread>("Loader_Thread_" + juce::String(threadCounter),
                                                 std::move(reader), computeHash);
    thread->addListener(this);
    thread->startThread();
    loaderThreads.push_back(std::move(thread));
}

void SampleLoader::cancelAll()
{
    const juce::ScopedLock sl(lock);
    loadCallback = nullptr;
    for (auto& thread : loaderThreads)
    {
        thread->cancelled = true;
        thread->removeListener(this);
    }
    isLoading = false;
}

bool SampleLoader::hasRunningThreads() const
{
    const juce::ScopedLock sl(lock);
    return std::any_of(loaderThreads.begin(), loaderThreads.end(),
                       [](const auto& thread) { return thread->isThreadRunning(); });
}

juce::StringArray SampleLoader::getThreadNames() const
{
    const juce::ScopedLock sl(lock);
    juce::StringArray names;
    for (auto& thread : loaderThreads)
        names.add(thread->getThreadName());
    return names;
}

void SampleLoader::exitSignalSent()
{
    juce::MessageManager::callAsync(
        [weakThis = juce::WeakReference<SampleLoader>(this)]
        {
            if (auto* loader = weakThis.get())
                loader->complete();
        });
}

void SampleLoader::complete()
{
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String hash;
    Callback callback;
    std::vector<std::unique_ptr<LoaderThread>> finishedThreads;

    {
        const juce::ScopedLock sl(lock);
        if (loaderThreads.empty())
            return;

        auto& newest = loaderThreads.back();
        if (!newest->finished.load() || newest->handedOver)
            return;

        newest->handedOver = true;
        buffer = std::move(newest->buffer);
        reader = std::move(newest->reader);
        hash = newest->hash;
        callback = loadCallback;

        // Older loads that have ended are of no further use: release them with their readers.
        for (auto it = loaderThreads.begin(); it + 1 < loaderThreads.end();)
        {
            if ((*it)->finished.load())
            {
                finishedThreads.push_back(std::move(*it));
                it = loaderThreads.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }

    for (auto& thread : finishedThreads)
        thread->stopThread(-1);
    finishedThreads.clear();

    if (callback)
        callback(buffer, hash, reader);

    buffer.reset();
    reader.reset();

    const juce::ScopedLock sl(lock);
    if (loaderThreads.back()->handedOver)
        isLoading = false;
}
