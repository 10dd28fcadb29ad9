// A recording whose input device fails: the device's thread ends silently or after reporting an error, and
// the take recorded so far still becomes the sample, as at any other end of a recording.

#include "FakeAudioDevice.h"
#include "RecordingSupport.h"

using namespace recordingtests;

namespace
{
using Failure = testsupport::FakeAudioDeviceType::Failure;

/** A processor whose recording device manager has only a fake stereo input, opened and feeding 0.25. */
struct FailingDeviceRig
{
    FailingDeviceRig()
    {
        auto type = std::make_unique<testsupport::FakeAudioDeviceType>(
            "Fake audio", std::vector<testsupport::FakeInputDeviceSpec>{{"Fake input", {"In 1", "In 2"}}});
        fake = type.get();
        processor->deviceManager.addAudioDeviceType(std::move(type));
        fake->setInputLevel(0.25f);
        processor->initializeDeviceManager();
    }

    ~FailingDeviceRig() { processor->deviceManager.closeAudioDevice(); }

    /** Frames of the recording drawn so far, as the editor takes them from the queue. */
    int drawnFrames()
    {
        RecordingBufferChange change;
        while (processor->deviceRecorder.recordingQueue.try_dequeue(change))
            drawn = change.type == RecordingBufferChange::CLEAR ? 0 : drawn + change.buffer.getNumSamples();
        return drawn;
    }

    std::unique_ptr<TovrelAudioProcessor> processor = testsupport::makeProcessor();
    testsupport::FakeAudioDeviceType* fake = nullptr;
    int drawn = 0;
};

void waitMs(int ms)
{
    testsupport::pumpUntil([] { return false; }, ms);
}
} // namespace

TEST(DeviceFailure, TheTakeRecordedBeforeTheDeviceFailedBecomesTheSample)
{
    struct Case
    {
        const char* name;
        Failure failure;
        bool endsWithoutTheUser; // the recorder learns of the failure itself
    };
    const Case cases[] = {
        {"the device keeps running", Failure::none, false},
        {"the device stops delivering without a word", Failure::stopsDelivering, false},
        {"the device reports an error", Failure::reportsError, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FailingDeviceRig rig;
        ASSERT_NE(rig.processor->deviceManager.getCurrentAudioDevice(), nullptr);
        auto& recorder = rig.processor->deviceRecorder;
        recorder.shouldRecord = true;
        ASSERT_TRUE(testsupport::pumpUntil([&] { return rig.drawnFrames() >= 4800; }));

        rig.fake->setFailure(c.failure);
        if (c.endsWithoutTheUser)
            ASSERT_TRUE(testsupport::pumpUntil([&] { return !recorder.isRecording.load(); }));
        else
        {
            waitMs(100);
            EXPECT_TRUE(recorder.isRecording.load());
        }

        // The user closes the recording prompt.
        recorder.stopRecording();
        EXPECT_FALSE(recorder.shouldRecord.load());
        EXPECT_FALSE(recorder.isRecording.load());
        ASSERT_TRUE(testsupport::pumpUntil([&] { return rig.processor->sampleBuffer.getNumSamples() > 0; }));

        // Everything drawn is in the take (and what had gathered since the last chunk), at the level fed.
        const auto& sample = rig.processor->sampleBuffer;
        EXPECT_EQ(sample.getNumChannels(), 2);
        EXPECT_GE(sample.getNumSamples(), rig.drawnFrames());
        EXPECT_EQ(sample.getMagnitude(0, sample.getNumSamples()), 0.25f);
        EXPECT_EQ(juce::FloatVectorOperations::findMinimum(sample.getReadPointer(1), sample.getNumSamples()),
                  0.25f);
        EXPECT_EQ(rig.processor->bufferSampleRate, (float)recorder.getSampleRate());
        EXPECT_EQ(rig.processor->pluginState.sampleHash.load(), computeSampleHash(sample));
        EXPECT_EQ(rig.processor->pluginState.filePath.load(), "");

        // Nothing more follows: no second take, no second installation.
        const auto hash = rig.processor->pluginState.sampleHash.load();
        waitMs(100);
        EXPECT_FALSE(recorder.isRecording.load());
        EXPECT_EQ(rig.processor->pluginState.sampleHash.load(), hash);
    }
}
