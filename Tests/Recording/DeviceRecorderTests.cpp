// The recorder driven as a device drives it.

#include "RecordingSupport.h"

#include <functional>
#include <thread>

using namespace recordingtests;

namespace
{
// One recordingFinished call as the listener saw it, with the id of the thread it arrived on, so
// tests can check which thread ended a take.
struct Delivery
{
    juce::AudioBuffer<float> recording;
    int sampleRate = 0;
    std::thread::id thread;
};

// Counts recordingStarted calls and keeps every delivery in order, so a duplicated or missing
// notification shows up in `started` or `deliveries.size()`.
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
    // The listener is added before the device starts, so the first recording's notifications reach
    // it. The FakeDevice is a local that ends with this constructor, yet later deliveries report
    // `rate`, so the recorder keeps the rate from this call.
    explicit Rig(double rate)
    {
        recorder.addListener(&listener);
        FakeDevice device(rate);
        recorder.audioDeviceAboutToStart(&device);
    }

    /** One device block holding frames [offset, offset + count) of `audio`. */
    void block(const juce::AudioBuffer<float>& audio, int offset, int count)
    {
        // Each pointer starts at `offset`, so the recorder sees frame `offset` as the block's
        // first frame. The channel count is the buffer's own, which lets a test pass a mono slice
        // to narrow the input.
        std::vector<const float*> inputs;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            inputs.push_back(audio.getReadPointer(c, offset));
        // No output channels are used; the count passed is 0.
        float* outputs[1] = {nullptr};
        recorder.audioDeviceIOCallbackWithContext(inputs.data(), (int)inputs.size(), outputs, 0, count, {});
    }

    /** A block without any input channel. */
    void emptyBlock(int count)
    {
        // A null input array with zero channels. Tests also use it as the block that carries a
        // stop, since a stop takes effect only on the block after it and that block is not
        // recorded.
        recorder.audioDeviceIOCallbackWithContext(nullptr, 0, nullptr, 0, count, {});
    }

    /** All of `audio` in blocks of `blockSize` frames (the last one shorter). */
    void play(const juce::AudioBuffer<float>& audio, int blockSize)
    {
        // For example, 1000 frames in blocks of 512 give offsets 0 and 512 with counts 512 and
        // 488.
        for (int offset = 0; offset < audio.getNumSamples(); offset += blockSize)
            block(audio, offset, juce::jmin(blockSize, audio.getNumSamples() - offset));
    }

    /** Everything in the queue, oldest first. */
    std::vector<RecordingBufferChange> drainQueue()
    {
        std::vector<RecordingBufferChange> items;
        RecordingBufferChange item;
        // Dequeues until the queue is empty, so each call consumes what it returns and a second
        // call right after returns nothing.
        while (recorder.recordingQueue.try_dequeue(item))
            items.push_back(std::move(item));
        return items;
    }

    juce::AudioDeviceManager manager;
    DeviceRecorder recorder{manager};
    RecordingListener listener;
};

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
    // Sums every item after index 0. For example, CLEAR, 1024 and 976 give 2000 frames.
    for (size_t i = 1; i < items.size(); ++i)
        frames += items[i].buffer.getNumSamples();
    // With no APPEND item, the result is an empty buffer with no channels.
    if (items.size() < 2)
        return joined;
    // The width comes from the first APPEND, so every APPEND is expected to have at least that
    // many channels.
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
} // namespace

TEST(RecorderStates, RequestBeginsOnTheNextBlockAndClearingItFinishes)
{
    Rig rig(48000.0);
    const auto audio = testsupport::makeSignal(2, 2000, 48000.0);

    rig.block(audio, 0, 100); // idle: nothing happens
    EXPECT_FALSE(rig.recorder.isRecording.load());
    EXPECT_TRUE(rig.drainQueue().empty());
    EXPECT_EQ(rig.listener.started, 0);

    // Setting the request alone starts nothing; `isRecording` turns on inside the next callback.
    rig.recorder.shouldRecord = true; // requested
    EXPECT_FALSE(rig.recorder.isRecording.load());
    rig.block(audio, 100, 1000); // recording
    EXPECT_TRUE(rig.recorder.isRecording.load());
    EXPECT_EQ(rig.listener.started, 1);

    // The request is cleared, but the recorder stays recording until the next block. That block is
    // dropped, so the take is frames 100 to 1099.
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
    // A block with no inputs still begins the recording and queues a CLEAR with zero frames. The
    // following zero-length block adds nothing.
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
    // These 100 frames stay under the flush threshold of 735 (44100 / 60). Since no chunk was ever
    // flushed, stopping drops them: there is no delivery, no APPEND, and the write position
    // returns to 0.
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
        // Integer division gives 44100 / 60 = 735 and 48000 / 60 = 800. A flush needs more than
        // this, so exactly `threshold` frames stay gathered.
        const int threshold = (int)rate / 60; // 735 and 800
        Rig rig(rate);
        const auto audio = testsupport::makeSignal(1, threshold + 1, rate);
        rig.recorder.shouldRecord = true;
        rig.drainQueue();
        // Feeds `threshold` blocks of one frame each.
        rig.play(slice(audio, 1, 0, threshold), 1);
        EXPECT_EQ(rig.recorder.getWritePosition(), threshold) << rate;
        EXPECT_TRUE(rig.recorder.getChunks().empty()) << rate;
        EXPECT_EQ(rig.drainQueue().size(), 1u) << rate; // only the CLEAR

        // The frame numbered threshold + 1 pushes the count past the threshold. All threshold + 1
        // frames become one chunk, and the write position resets to 0.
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
    // With the queue off, the 5000 chunks are not also piled into a queue that nothing drains.
    rig.recorder.sendToQueue = false;
    int growths = 0;
    std::size_t capacity = rig.recorder.getChunks().capacity();
    for (int i = 0; i < 5000; ++i)
    {
        // 512 frames stay under 800 and 1024 exceed it, so each pass adds exactly one chunk of
        // 1024 frames.
        rig.play(audio, 512); // two blocks: one chunk of 1024 frames
        if (rig.recorder.getChunks().capacity() != capacity)
            ++growths;
        capacity = rig.recorder.getChunks().capacity();
    }
    ASSERT_EQ(rig.recorder.getChunks().size(), 5000u);
    EXPECT_EQ(rig.recorder.getTotalSamples(), 5000 * 1024);
    // Geometric growth changes the capacity a number of times logarithmic in 5000. Growth by one
    // would change it on every pass, about 5000 times.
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
    // The block sizes straddle the thresholds: 735 equals 44100 / 60, so it takes two blocks per
    // chunk, while 736 and anything from 1024 up flush on every block.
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
        // This block only carries the stop and is not recorded, so the delivery must equal `audio`
        // exactly.
        rig.emptyBlock(c.blockSize);

        ASSERT_EQ(rig.listener.deliveries.size(), 1u) << what;
        expectSameAudio(rig.listener.deliveries[0].recording, audio, what);
        EXPECT_EQ(rig.listener.deliveries[0].sampleRate, (int)c.rate) << what;

        // Every chunk but the last holds more than a sixtieth of a second and at most one block more.
        const int threshold = (int)c.rate / 60;
        const auto& chunks = rig.recorder.getChunks();
        // The last chunk is skipped because it holds the remainder at the stop, which may be under
        // the threshold. For example, blocks of 512 at 48 kHz make chunks of 1024, which lies
        // between 800 and 800 + 512.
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
        // Each recording queues one CLEAR, plus one APPEND per chunk.
        EXPECT_EQ(items.size(), chunks.size() + 1) << what;
        expectSameAudio(joinQueue(items), audio, what + " (queue)");
    }
}

TEST(RecorderQueue, EveryRecordingClearsFirstAndTheQueueCanBeSwitchedOff)
{
    Rig rig(48000.0);
    const auto first = testsupport::makeSignal(2, 3000, 48000.0, 1);
    const auto second = testsupport::makeSignal(2, 2000, 48000.0, 2);
    // Both recordings run on one rig with no draining between them, so the queue holds both
    // sequences in order.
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

    // With the queue off, even the CLEAR is not queued, yet the listener still gets the whole
    // take.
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
    // 1000 stereo frames exceed 800, so they flush at once as a two-channel chunk.
    rig.block(audio, 0, 1000);                     // flushed as a stereo chunk
    rig.block(slice(audio, 1, 1000, 500), 0, 500); // mono from here on
    // 500 + 500 mono frames exceed 800 and flush as a one-channel chunk.
    rig.block(slice(audio, 1, 1500, 500), 0, 500); // flushed as a mono chunk
    rig.block(audio, 2000, 1000);                  // stereo again: a mono recording stays mono
    rig.recorder.shouldRecord = false;
    rig.emptyBlock(1);

    ASSERT_EQ(rig.listener.deliveries.size(), 1u);
    // The expected take is channel 0 of all 3000 frames. The stereo chunk flushed first is
    // therefore narrowed too, and the wider input at the end adds only its channel 0.
    expectSameAudio(rig.listener.deliveries[0].recording, slice(audio, 1, 0, 3000), "reduced recording");
}

TEST(RecorderDeviceStop, StoppingTheDeviceFinishesOnTheStoppingThreadAndKeepsTheRequest)
{
    Rig rig(44100.0);
    const auto audio = testsupport::makeSignal(2, 5000, 44100.0);
    rig.recorder.shouldRecord = true;
    // At 44.1 kHz the threshold is 735, so blocks of 100 flush at 800, 1600 and 2400. The
    // remaining 600 gathered frames must still reach the delivery.
    rig.play(slice(audio, 2, 0, 3000), 100);
    std::thread::id stopper;
    std::thread(
        [&]
        {
            stopper = std::this_thread::get_id();
            // The delivery is made inside this call, so it carries the id of this short-lived
            // thread.
            rig.recorder.audioDeviceStopped();
        })
        .join();

    ASSERT_EQ(rig.listener.deliveries.size(), 1u);
    EXPECT_EQ(rig.listener.deliveries[0].thread, stopper);
    expectSameAudio(rig.listener.deliveries[0].recording, slice(audio, 2, 0, 3000), "stopped recording");
    EXPECT_FALSE(rig.recorder.isRecording.load());
    // A device stop leaves the request set; only `isRecording` drops.
    EXPECT_TRUE(rig.recorder.shouldRecord.load());

    // A stopped device with nothing recording delivers nothing; running again begins a new recording.
    rig.recorder.audioDeviceStopped();
    EXPECT_EQ(rig.listener.deliveries.size(), 1u);
    rig.drainQueue();
    // Because the request is still set, the first block on the running device begins a second
    // recording and queues a fresh CLEAR.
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
    // A duplicate add must be ignored; otherwise `started` would end at 4 rather than 2.
    rig.recorder.addListener(&rig.listener); // already there
    rig.recorder.addListener(&other);
    const auto audio = testsupport::makeSignal(1, 2000, 48000.0);
    for (int round = 0; round < 2; ++round)
    {
        rig.recorder.shouldRecord = true;
        // 2000 frames in one block exceed 800 and are flushed as one chunk before the stop.
        rig.block(audio, 0, 2000);
        rig.recorder.audioDeviceStopped();
        rig.recorder.shouldRecord = false;
        // The removal after round one means `other` sees only that round. The removal in round two
        // is of a listener already gone.
        rig.recorder.removeListener(&other);
    }
    EXPECT_EQ(rig.listener.started, 2);
    EXPECT_EQ(rig.listener.deliveries.size(), 2u);
    EXPECT_EQ(other.started, 1);
    EXPECT_EQ(other.deliveries.size(), 1u);
}

TEST(RecorderEnds, AStopAnErrorOrTheEditorsStopFinishAtOnceOnTheCallingThread)
{
    struct Case
    {
        const char* name;
        std::function<void(DeviceRecorder&)> end;
        bool requestStays; // a stopped device that runs again records again
    };
    const Case cases[] = {
        {"device stopped", [](DeviceRecorder& r) { r.audioDeviceStopped(); }, true},
        {"device error", [](DeviceRecorder& r) { r.audioDeviceError("read failure"); }, false},
        {"stopped by the editor", [](DeviceRecorder& r) { r.stopRecording(); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(48000.0);
        const auto audio = testsupport::makeSignal(2, 3000, 48000.0);
        rig.recorder.shouldRecord = true;
        // Blocks of 100 at 48 kHz flush at 900, 1800 and 2700 frames, leaving 200 gathered, so
        // every ending must also deliver that unflushed tail.
        rig.play(slice(audio, 2, 0, 2900), 100); // the last 100 frames are not flushed yet
        ASSERT_GT(rig.recorder.getWritePosition(), 0);

        std::thread::id ender;
        std::thread(
            [&]
            {
                ender = std::this_thread::get_id();
                c.end(rig.recorder);
            })
            .join();
        EXPECT_FALSE(rig.recorder.isRecording.load());
        // Only a device stop keeps the request; an error or the editor's stop clears it.
        EXPECT_EQ(rig.recorder.shouldRecord.load(), c.requestStays);
        ASSERT_EQ(rig.listener.deliveries.size(), 1u);
        EXPECT_EQ(rig.listener.deliveries[0].thread, ender);
        EXPECT_EQ(rig.listener.deliveries[0].sampleRate, 48000);
        expectSameAudio(rig.listener.deliveries[0].recording, slice(audio, 2, 0, 2900), "take");

        // Ending again, or a block after the end, delivers nothing more.
        c.end(rig.recorder);
        // The block is skipped when the request stays set, because on a stopped device such a
        // block would begin a new recording rather than test the end.
        if (!c.requestStays)
            rig.block(audio, 2900, 100);
        EXPECT_EQ(rig.listener.deliveries.size(), 1u);
    }
}
