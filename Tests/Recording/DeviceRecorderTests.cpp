// The recorder driven as a device drives it, and the processor's handling of a finished recording.

#include "TestSupport.h"

#include <thread>

namespace
{
/** Just enough of a device for audioDeviceAboutToStart: it reports a sample rate. */
class FakeDevice : public juce::AudioIODevice
{
public:
    explicit FakeDevice(double rate) : juce::AudioIODevice("Fake", "Fake"), rate(rate) {}
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {"1", "2"}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
};

struct Delivery
{
    juce::AudioBuffer<float> recording;
    int sampleRate = 0;
    std::thread::id thread;
};

struct RecordingListener : DeviceRecorderListener
{
    void recordingStarted() override { ++started; }
    void recordingFinished(juce::AudioBuffer<float> recording, int sampleRate) override
    {
        deliveries.push_back({std::move(recording), sampleRate, std::this_thread::get_id()});
    }
    int started = 0;
    std::vector<Delivery> deliveries;
};

/** A recorder on a device manager that is never opened, started at `rate`. */
struct Rig
{
    explicit Rig(double rate)
    {
        recorder.addListener(&listener);
        FakeDevice device(rate);
        recorder.audioDeviceAboutToStart(&device);
    }

    /** One device block holding frames [offset, offset + count) of `audio`. */
    void block(const juce::AudioBuffer<float>& audio, int offset, int count)
    {
        std::vector<const float*> inputs;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            inputs.push_back(audio.getReadPointer(c, offset));
        float* outputs[1] = {nullptr};
        recorder.audioDeviceIOCallbackWithContext(inputs.data(), (int)inputs.size(), outputs, 0, count, {});
    }

    /** A block without any input channel. */
    void emptyBlock(int count)
    {
        recorder.audioDeviceIOCallbackWithContext(nullptr, 0, nullptr, 0, count, {});
    }

    /** All of `audio` in blocks of `blockSize` frames (the last one shorter). */
    void play(const juce::AudioBuffer<float>& audio, int blockSize)
    {
        for (int offset = 0; offset < audio.getNumSamples(); offset += blockSize)
            block(audio, offset, juce::jmin(blockSize, audio.getNumSamples() - offset));
    }

    /** Everything in the queue, oldest first. */
    std::vector<RecordingBufferChange> drainQueue()
    {
        std::vector<RecordingBufferChange> items;
        RecordingBufferChange item;
        while (recorder.recordingQueue.try_dequeue(item))
            items.push_back(std::move(item));
        return items;
    }

    juce::AudioDeviceManager manager;
    DeviceRecorder recorder{manager};
    RecordingListener listener;
};

void expectSameAudio(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                     const std::string& what)
{
    ASSERT_EQ(actual.getNumChannels(), expected.getNumChannels()) << what;
    ASSERT_EQ(actual.getNumSamples(), expected.getNumSamples()) << what;
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (actual.getSample(c, i) != expected.getSample(c, i))
                FAIL() << what << ": channel " << c << " frame " << i;
}

juce::AudioBuffer<float> slice(const juce::AudioBuffer<float>& audio, int channels, int offset, int count)
{
    juce::AudioBuffer<float> part(channels, count);
    for (int c = 0; c < channels; ++c)
        part.copyFrom(c, 0, audio, c, offset, count);
    return part;
}

/** Joins the APPEND items that follow the first CLEAR (which must come first). */
juce::AudioBuffer<float> joinQueue(const std::vector<RecordingBufferChange>& items)
{
    juce::AudioBuffer<float> joined;
    int frames = 0;
    for (size_t i = 1; i < items.size(); ++i)
        frames += items[i].buffer.getNumSamples();
    if (items.size() < 2)
        return joined;
    joined.setSize(items[1].buffer.getNumChannels(), frames);
    int offset = 0;
    for (size_t i = 1; i < items.size(); ++i)
    {
        for (int c = 0; c < joined.getNumChannels(); ++c)
            joined.copyFrom(c, offset, items[i].buffer, c, 0, items[i].buffer.getNumSamples());
        offset += items[i].buffer.getNumSamples();
    }
    return joined;
}

void drainMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync([&] { reached = true; });
    testsupport::pumpUntil([&] { return reached; });
}
} // namespace

TEST(RecorderStates, RequestBeginsOnTheNextBlockAndClearingItFinishes)
{
    Rig rig(48000.0);
    const auto audio = testsupport::makeSignal(2, 2000, 48000.0);

    rig.block(audio, 0, 100); // idle: nothing happens
    EXPECT_FALSE(rig.recorder.isRecording.load());
    EXPECT_TRUE(rig.drainQueue().empty());
    EXPECT_EQ(rig.listener.started, 0);

    rig.recorder.shouldRecord = true; // requested
    EXPECT_FALSE(rig.recorder.isRecording.load());
    rig.block(audio, 100, 1000); // recording
    EXPECT_TRUE(rig.recorder.isRecording.load());
    EXPECT_EQ(rig.listener.started, 1);

    rig.recorder.shouldRecord = false; // stopping
    EXPECT_TRUE(rig.recorder.isRecording.load());
    EXPECT_TRUE(rig.listener.deliveries.empty());
    rig.block(audio, 1100, 900); // finishes without recording this block
    EXPECT_FALSE(rig.recorder.isRecording.load());
    ASSERT_EQ(rig.listener.deliveries.size(), 1u);
    expectSameAudio(rig.listener.deliveries[0].recording, slice(audio, 2, 100, 1000), "recording");
    EXPECT_EQ(rig.listener.deliveries[0].sampleRate, 48000);

    rig.block(audio, 0, 100); // idle again
    EXPECT_EQ(rig.listener.deliveries.size(), 1u);
    EXPECT_EQ(rig.listener.started, 1);
}

TEST(RecorderStates, BlockWithoutInputsBeginsARecordingButAddsNothing)
{
    Rig rig(44100.0);
    rig.recorder.shouldRecord = true;
    rig.emptyBlock(512);
    rig.emptyBlock(0);
    EXPECT_TRUE(rig.recorder.isRecording.load());
    EXPECT_EQ(rig.listener.started, 1);
    EXPECT_EQ(rig.recorder.getWritePosition(), 0);
    const auto items = rig.drainQueue();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, RecordingBufferChange::CLEAR);
    EXPECT_EQ(items[0].buffer.getNumSamples(), 0);

    // Stopped before the first flush: no result, and the gathered samples are dropped.
    const auto audio = testsupport::makeSignal(1, 100, 44100.0);
    rig.block(audio, 0, 100);
    rig.recorder.shouldRecord = false;
    rig.emptyBlock(512);
    EXPECT_FALSE(rig.recorder.isRecording.load());
    EXPECT_TRUE(rig.listener.deliveries.empty());
    EXPECT_EQ(rig.recorder.getWritePosition(), 0);
    EXPECT_EQ(rig.drainQueue().size(), 0u);
}

TEST(RecorderFlush, ChunkIsFlushedOnceMoreThanASixtiethOfASecondGathered)
{
    for (const double rate : {44100.0, 48000.0})
    {
        const int threshold = (int)rate / 60; // 735 and 800
        Rig rig(rate);
        const auto audio = testsupport::makeSignal(1, threshold + 1, rate);
        rig.recorder.shouldRecord = true;
        rig.drainQueue();
        rig.play(slice(audio, 1, 0, threshold), 1);
        EXPECT_EQ(rig.recorder.getWritePosition(), threshold) << rate;
        EXPECT_TRUE(rig.recorder.getChunks().empty()) << rate;
        EXPECT_EQ(rig.drainQueue().size(), 1u) << rate; // only the CLEAR

        rig.block(audio, threshold, 1);
        EXPECT_EQ(rig.recorder.getWritePosition(), 0) << rate;
        ASSERT_EQ(rig.recorder.getChunks().size(), 1u) << rate;
        EXPECT_EQ(rig.recorder.getTotalSamples(), threshold + 1) << rate;
        expectSameAudio(*rig.recorder.getChunks()[0], audio, "chunk");
    }
}

TEST(RecorderFlush, TheChunkListGrowsByDoublingNotOneChunkAtATime)
{
    // A long recording flushes hundreds of thousands of chunks: a list that grew by one each time would be
    // copied whole at every chunk, a cost that grows with the square of the recording's length.
    Rig rig(48000.0);
    const auto audio = testsupport::makeSignal(2, 1024, 48000.0);
    rig.recorder.shouldRecord = true;
    rig.recorder.sendToQueue = false;
    int growths = 0;
    std::size_t capacity = rig.recorder.getChunks().capacity();
    for (int i = 0; i < 5000; ++i)
    {
        rig.play(audio, 512); // two blocks: one chunk of 1024 frames
        if (rig.recorder.getChunks().capacity() != capacity)
            ++growths;
        capacity = rig.recorder.getChunks().capacity();
    }
    ASSERT_EQ(rig.recorder.getChunks().size(), 5000u);
    EXPECT_EQ(rig.recorder.getTotalSamples(), 5000 * 1024);
    EXPECT_LE(growths, 12);
}

TEST(RecorderRoundTrip, RecordingAndQueueHoldExactlyTheInput)
{
    struct Case
    {
        int channels;
        double rate;
        int blockSize;
    };
    const Case cases[] = {
        {1, 44100.0, 1},   {2, 48000.0, 1},   {1, 48000.0, 7},    {2, 44100.0, 64},   {2, 48000.0, 512},
        {1, 44100.0, 735}, {2, 44100.0, 736}, {1, 48000.0, 1024}, {2, 48000.0, 4096}, {2, 44100.0, 4096},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::to_string(c.channels) + " ch, " + std::to_string((int)c.rate) +
                                 " Hz, blocks of " + std::to_string(c.blockSize);
        Rig rig(c.rate);
        const int frames = c.blockSize == 1 ? 5000 : 30000;
        const auto audio = testsupport::makeSignal(c.channels, frames, c.rate, (juce::uint32)c.blockSize);
        rig.recorder.shouldRecord = true;
        rig.play(audio, c.blockSize);
        rig.recorder.shouldRecord = false;
        rig.emptyBlock(c.blockSize);

        ASSERT_EQ(rig.listener.deliveries.size(), 1u) << what;
        expectSameAudio(rig.listener.deliveries[0].recording, audio, what);
        EXPECT_EQ(rig.listener.deliveries[0].sampleRate, (int)c.rate) << what;

        // Every chunk but the last holds more than a sixtieth of a second and at most one block more.
        const int threshold = (int)c.rate / 60;
        const auto& chunks = rig.recorder.getChunks();
        for (size_t i = 0; i + 1 < chunks.size(); ++i)
        {
            EXPECT_GT(chunks[i]->getNumSamples(), threshold) << what;
            EXPECT_LE(chunks[i]->getNumSamples(), threshold + c.blockSize) << what;
        }

        const auto items = rig.drainQueue();
        ASSERT_FALSE(items.empty()) << what;
        EXPECT_EQ(items[0].type, RecordingBufferChange::CLEAR) << what;
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_EQ(items[i].type, RecordingBufferChange::APPEND) << what;
        EXPECT_EQ(items.size(), chunks.size() + 1) << what;
        expectSameAudio(joinQueue(items), audio, what + " (queue)");
    }
}

TEST(RecorderQueue, EveryRecordingClearsFirstAndTheQueueCanBeSwitchedOff)
{
    Rig rig(48000.0);
    const auto first = testsupport::makeSignal(2, 3000, 48000.0, 1);
    const auto second = testsupport::makeSignal(2, 2000, 48000.0, 2);
    for (const auto* audio : {&first, &second})
    {
        rig.recorder.shouldRecord = true;
        rig.play(*audio, 256);
        rig.recorder.shouldRecord = false;
        rig.emptyBlock(256);
    }
    auto items = rig.drainQueue();
    std::vector<RecordingBufferChange::RecordingBufferChangeType> types;
    for (const auto& item : items)
        types.push_back(item.type);
    using T = RecordingBufferChange::RecordingBufferChangeType;
    // Blocks of 256 at 48 kHz flush at 1024 frames: 3000 = 1024 + 1024 + 952, 2000 = 1024 + 976.
    const std::vector<T> expected = {T::CLEAR, T::APPEND, T::APPEND, T::APPEND,
                                     T::CLEAR, T::APPEND, T::APPEND};
    EXPECT_EQ(types, expected);
    ASSERT_EQ(rig.listener.deliveries.size(), 2u);
    expectSameAudio(rig.listener.deliveries[1].recording, second, "second recording");
    EXPECT_EQ(rig.recorder.getChunks().size(), 2u); // the last recording's chunks stay

    rig.recorder.sendToQueue = false;
    rig.recorder.shouldRecord = true;
    rig.play(first, 256);
    rig.recorder.shouldRecord = false;
    rig.emptyBlock(256);
    EXPECT_TRUE(rig.drainQueue().empty());
    ASSERT_EQ(rig.listener.deliveries.size(), 3u);
    expectSameAudio(rig.listener.deliveries[2].recording, first, "unqueued recording");
}

TEST(RecorderChannels, FewerInputChannelsReduceTheRecording)
{
    Rig rig(48000.0);
    const auto audio = testsupport::makeSignal(2, 3000, 48000.0);
    rig.recorder.shouldRecord = true;
    rig.block(audio, 0, 1000);                     // flushed as a stereo chunk
    rig.block(slice(audio, 1, 1000, 500), 0, 500); // mono from here on
    rig.block(slice(audio, 1, 1500, 500), 0, 500); // flushed as a mono chunk
    rig.block(audio, 2000, 1000);                  // stereo again: a mono recording stays mono
    rig.recorder.shouldRecord = false;
    rig.emptyBlock(1);

    ASSERT_EQ(rig.listener.deliveries.size(), 1u);
    expectSameAudio(rig.listener.deliveries[0].recording, slice(audio, 1, 0, 3000), "reduced recording");
}

TEST(RecorderDeviceStop, StoppingTheDeviceFinishesOnTheStoppingThreadAndKeepsTheRequest)
{
    Rig rig(44100.0);
    const auto audio = testsupport::makeSignal(2, 5000, 44100.0);
    rig.recorder.shouldRecord = true;
    rig.play(slice(audio, 2, 0, 3000), 100);
    std::thread::id stopper;
    std::thread(
        [&]
        {
            stopper = std::this_thread::get_id();
            rig.recorder.audioDeviceStopped();
        })
        .join();

    ASSERT_EQ(rig.listener.deliveries.size(), 1u);
    EXPECT_EQ(rig.listener.deliveries[0].thread, stopper);
    expectSameAudio(rig.listener.deliveries[0].recording, slice(audio, 2, 0, 3000), "stopped recording");
    EXPECT_FALSE(rig.recorder.isRecording.load());
    EXPECT_TRUE(rig.recorder.shouldRecord.load());

    // A stopped device with nothing recording delivers nothing; running again begins a new recording.
    rig.recorder.audioDeviceStopped();
    EXPECT_EQ(rig.listener.deliveries.size(), 1u);
    rig.drainQueue();
    rig.play(slice(audio, 2, 3000, 2000), 100);
    EXPECT_EQ(rig.listener.started, 2);
    EXPECT_EQ(rig.drainQueue().front().type, RecordingBufferChange::CLEAR);
    rig.recorder.shouldRecord = false;
    rig.emptyBlock(1);
    ASSERT_EQ(rig.listener.deliveries.size(), 2u);
    expectSameAudio(rig.listener.deliveries[1].recording, slice(audio, 2, 3000, 2000), "next recording");
}

TEST(RecorderListeners, ListenerAddedTwiceIsToldOnceAndARemovedOneNotAtAll)
{
    Rig rig(48000.0);
    RecordingListener other;
    rig.recorder.addListener(&rig.listener); // already there
    rig.recorder.addListener(&other);
    const auto audio = testsupport::makeSignal(1, 2000, 48000.0);
    for (int round = 0; round < 2; ++round)
    {
        rig.recorder.shouldRecord = true;
        rig.block(audio, 0, 2000);
        rig.recorder.audioDeviceStopped();
        rig.recorder.shouldRecord = false;
        rig.recorder.removeListener(&other);
    }
    EXPECT_EQ(rig.listener.started, 2);
    EXPECT_EQ(rig.listener.deliveries.size(), 2u);
    EXPECT_EQ(other.started, 1);
    EXPECT_EQ(other.deliveries.size(), 1u);
}

//==============================================================================
// The processor's side

namespace
{
/** The processor's recorder, fed one recording of `audio` from a device at `rate`. */
void recordThroughProcessor(TovrelAudioProcessor& processor, const juce::AudioBuffer<float>& audio,
                            double rate)
{
    FakeDevice device(rate);
    auto& recorder = processor.deviceRecorder;
    recorder.audioDeviceAboutToStart(&device);
    recorder.shouldRecord = true;
    std::thread device_thread(
        [&]
        {
            for (int offset = 0; offset < audio.getNumSamples(); offset += 480)
            {
                const int count = juce::jmin(480, audio.getNumSamples() - offset);
                const float* inputs[] = {audio.getReadPointer(0, offset), audio.getReadPointer(1, offset)};
                recorder.audioDeviceIOCallbackWithContext(inputs, audio.getNumChannels(), nullptr, 0, count,
                                                          {});
            }
            recorder.shouldRecord = false;
            recorder.audioDeviceIOCallbackWithContext(nullptr, 0, nullptr, 0, 480, {});
        });
    device_thread.join();
}

void markStateForReset(TovrelAudioProcessor& processor)
{
    processor.pluginState.filePath.store("/somewhere/else.wav");
    processor.reaperFilePath = "/somewhere/else.wav";
    processor.apvts.getParameterAsValue(PluginParameters::IS_LOOPING) = true;
    processor.apvts.getParameterAsValue(PluginParameters::LOOPING_HAS_START) = true;
    processor.apvts.getParameterAsValue(PluginParameters::LOOPING_HAS_END) = true;
}

bool parameterOn(TovrelAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue(id)->load() > 0.5f;
}

void expectInstalled(TovrelAudioProcessor& processor, const juce::AudioBuffer<float>& audio, int rate)
{
    expectSameAudio(processor.sampleBuffer, audio, "installed sample");
    EXPECT_EQ(processor.bufferSampleRate, (float)rate);
    EXPECT_EQ(processor.pluginState.sampleHash.load(), computeSampleHash(audio));
    EXPECT_EQ(processor.pluginState.sampleStart.load(), 0);
    EXPECT_EQ(processor.pluginState.sampleEnd.load(), audio.getNumSamples() - 1);
    EXPECT_FALSE(parameterOn(processor, PluginParameters::IS_LOOPING));
    EXPECT_FALSE(parameterOn(processor, PluginParameters::LOOPING_HAS_START));
    EXPECT_FALSE(parameterOn(processor, PluginParameters::LOOPING_HAS_END));
}
} // namespace

TEST(ProcessorRecording, RecordingFromTheDeviceIsInstalledWithoutAFile)
{
    auto processor = testsupport::makeProcessor();
    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* dialogLog = dialogs.get();
    processor->setFileDialogs(std::move(dialogs));
    markStateForReset(*processor);

    const auto audio = testsupport::makeSignal(2, 24000, 48000.0);
    recordThroughProcessor(*processor, audio, 48000.0);
    drainMessages();

    expectInstalled(*processor, audio, 48000);
    EXPECT_EQ(processor->pluginState.filePath.load(), "");
    EXPECT_EQ(processor->reaperFilePath, "");
    EXPECT_FALSE(processor->pluginState.usingFileReference.load());
    EXPECT_TRUE(dialogLog->titles.isEmpty());
}

TEST(ProcessorRecording, LargestEmbeddableRecordingIsInstalledOneMoreFrameAsksForAFile)
{
    testsupport::TempFolder folder;
    const auto target = folder.file("take.wav");
    target.replaceWithText("an older file that is overwritten");

    auto processor = testsupport::makeProcessor();
    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* dialogLog = dialogs.get();
    dialogLog->answers.add(target);
    processor->setFileDialogs(std::move(dialogs));

    for (const int frames : {10000000, 10000001})
    {
        markStateForReset(*processor);
        juce::AudioBuffer<float> audio(2, frames);
        for (int c = 0; c < 2; ++c)
        {
            auto* data = audio.getWritePointer(c);
            for (int i = 0; i < frames; ++i)
                data[i] = (float)((i * (c + 3)) % 2001 - 1000) / 1024.0f;
        }
        processor->recordingFinished(audio, 44100);
        if (frames == 10000000)
        {
            drainMessages();
            EXPECT_TRUE(dialogLog->titles.isEmpty());
            expectInstalled(*processor, audio, 44100);
            EXPECT_EQ(processor->pluginState.filePath.load(), "");
            continue;
        }

        // Saved as a 16-bit WAV file through the dialog, then loaded from it.
        ASSERT_TRUE(
            testsupport::pumpUntil([&] { return processor->sampleBuffer.getNumSamples() == frames; }, 30000));
        drainMessages();
        ASSERT_EQ(dialogLog->titles.size(), 1);
        EXPECT_EQ(dialogLog->titles[0], "Recording too large for plugin state, save to a file");
        EXPECT_EQ(dialogLog->filters[0], "*.wav");
        EXPECT_EQ(dialogLog->lastFlags,
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(target.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->bitsPerSample, 16u);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->sampleRate, 44100.0);
        EXPECT_EQ(reader->lengthInSamples, frames);

        juce::AudioBuffer<float> readBack(2, frames);
        reader->read(&readBack, 0, frames, 0, true, true);
        expectInstalled(*processor, readBack, 44100);
        // The values chosen are exact in 16 bits.
        EXPECT_EQ(processor->sampleBuffer.getSample(1, 12345), audio.getSample(1, 12345));
        EXPECT_EQ(processor->pluginState.filePath.load(), target.getFullPathName());
        EXPECT_TRUE(processor->pluginState.usingFileReference.load());
    }
}

TEST(ProcessorRecording, CancelledOrUnwritableSaveDropsTheRecording)
{
    testsupport::TempFolder folder;
    auto processor = testsupport::makeProcessor();
    const auto loaded = testsupport::makeSignal(1, 1000, 48000.0);
    auto copy = loaded;
    processor->loadSample(copy, 48000, true, "");

    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* dialogLog = dialogs.get();
    dialogLog->answers.add(juce::File());                                           // cancelled
    dialogLog->answers.add(folder.file("missing folder").getChildFile("take.wav")); // cannot be written
    processor->setFileDialogs(std::move(dialogs));
    folder.file("missing folder").replaceWithText("a file where the folder should be");

    juce::AudioBuffer<float> large(1, 20000001);
    large.clear();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        processor->recordingFinished(large, 48000);
        drainMessages();
        drainMessages();
    }
    EXPECT_EQ(dialogLog->titles.size(), 2);
    EXPECT_FALSE(processor->sampleLoader.isLoading.load());
    expectSameAudio(processor->sampleBuffer, loaded, "sample kept");
}

TEST(ProcessorDevices, OpensOnceAndSurvivesAMachineWithoutInputs)
{
    auto processor = testsupport::makeProcessor();
    processor->deviceManagerInitialized = true;
    EXPECT_EQ(processor->initializeDeviceManager(), "");
    EXPECT_EQ(processor->deviceManager.getCurrentAudioDeviceType(), ""); // nothing was opened

    processor->deviceManagerInitialized = false;
    const auto error = processor->initializeDeviceManager();
    EXPECT_TRUE(processor->deviceManagerInitialized);
    if (auto* device = processor->deviceManager.getCurrentAudioDevice())
    {
        EXPECT_LE(device->getActiveInputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 0);
    }
    else
    {
        std::cout << "no input device here: " << error << std::endl;
    }
    EXPECT_EQ(processor->initializeDeviceManager(), ""); // already open: nothing happens
}
