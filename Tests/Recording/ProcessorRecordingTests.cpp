// The processor's handling of a finished recording and of the input device.

#include "RecordingSupport.h"

#include <thread>

using namespace recordingtests;

namespace processorrecordingtests
{
// Queues a callback on the message thread and pumps until it has run. Messages that were already
// queued before it, in queue order, have then been handled as well.
void drainMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync([&] { reached = true; });
    testsupport::pumpUntil([&] { return reached; });
}

/** The processor's recorder, fed one recording of `audio` from a device at `rate`. */
void recordThroughProcessor(TovrelAudioProcessor& processor, const juce::AudioBuffer<float>& audio,
                            double rate)
{
    // audioDeviceAboutToStart takes only the rate from this device, so the recording comes out at
    // `rate`.
    FakeDevice device(rate);
    auto& recorder = processor.deviceRecorder;
    recorder.audioDeviceAboutToStart(&device);
    recorder.shouldRecord = true;
    // The callbacks run on their own thread, as a device's audio thread would. join makes the
    // function return only after every block and the final empty callback have been delivered.
    std::thread device_thread(
        [&]
        {
            // The audio is fed in 480-frame blocks, and the last block is shorter when needed. For
            // example, 24000 frames make exactly 50 blocks, while 1000 frames would make blocks of
            // 480, 480 and 40.
            for (int offset = 0; offset < audio.getNumSamples(); offset += 480)
            {
                const int count = juce::jmin(480, audio.getNumSamples() - offset);
                // Channels 0 and 1 are read whatever the channel count, so `audio` needs at least
                // two channels.
                const float* inputs[] = {audio.getReadPointer(0, offset), audio.getReadPointer(1, offset)};
                recorder.audioDeviceIOCallbackWithContext(inputs, audio.getNumChannels(), nullptr, 0, count,
                                                          {});
            }
            // Recording is switched off and one more 480-frame callback is made with no inputs, so
            // the recorder runs once with shouldRecord false before the thread ends.
            recorder.shouldRecord = false;
            recorder.audioDeviceIOCallbackWithContext(nullptr, 0, nullptr, 0, 480, {});
        });
    device_thread.join();
}

// Moves the path and the three looping flags away from their defaults, so the checks in
// expectInstalled show that installing a recording resets them.
void markStateForReset(TovrelAudioProcessor& processor)
{
    processor.pluginState.filePath.store("/somewhere/else.wav");
    processor.reaperFilePath = "/somewhere/else.wav";
    processor.apvts.getParameterAsValue(PluginParameters::IS_LOOPING) = true;
    processor.apvts.getParameterAsValue(PluginParameters::LOOPING_HAS_START) = true;
    processor.apvts.getParameterAsValue(PluginParameters::LOOPING_HAS_END) = true;
}

// Boolean parameters are stored as raw floats; anything above 0.5 counts as on.
bool parameterOn(TovrelAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue(id)->load() > 0.5f;
}

// The sample must be the given audio at the given rate, with a matching hash. It must also span
// the whole buffer, so 24000 frames give a start of 0 and an end of 23999, and all looping must be
// off.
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

TEST(ProcessorRecording, RecordingFromTheDeviceIsInstalledWithoutAFile)
{
    auto processor = testsupport::makeProcessor();
    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* dialogLog = dialogs.get();
    processor->setFileDialogs(std::move(dialogs));
    markStateForReset(*processor);

    // Two channels of 24000 frames at 48 kHz, which is half a second.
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
    // A file already sits at the target, so the test shows that saving overwrites it.
    target.replaceWithText("an older file that is overwritten");

    auto processor = testsupport::makeProcessor();
    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* dialogLog = dialogs.get();
    // Only one answer is scripted, so only the larger pass may open a dialog.
    dialogLog->answers.add(target);
    processor->setFileDialogs(std::move(dialogs));

    // One processor runs both passes. State is marked again before each pass so that each install
    // is seen resetting it.
    for (const int frames : {10000000, 10000001})
    {
        markStateForReset(*processor);
        juce::AudioBuffer<float> audio(2, frames);
        for (int c = 0; c < 2; ++c)
        {
            auto* data = audio.getWritePointer(c);
            // The values are k/1024 with k from -1000 to 1000, for example i 1, c 0 gives
            // -997/1024. Since k/1024 is 32k/32768, each value is a whole 16-bit step and survives
            // the WAV round trip exactly.
            for (int i = 0; i < frames; ++i)
                data[i] = (float)((i * (c + 3)) % 2001 - 1000) / 1024.0f;
        }
        processor->recordingFinished(audio, 44100);
        if (frames == 10000000)
        {
            // The embeddable size is checked after a drain, with no wait for a file load.
            drainMessages();
            EXPECT_TRUE(dialogLog->titles.isEmpty());
            expectInstalled(*processor, audio, 44100);
            EXPECT_EQ(processor->pluginState.filePath.load(), "");
            continue;
        }

        // Saved as a 16-bit WAV file through the dialog, then loaded from it.
        ASSERT_TRUE(
            testsupport::pumpUntil([&] { return processor->sampleBuffer.getNumSamples() == frames; }, 30000));
        // Pump once more so messages queued with the load are handled before the dialog log and
        // state are checked.
        drainMessages();
        ASSERT_EQ(dialogLog->titles.size(), 1);
        EXPECT_EQ(dialogLog->titles[0], "Recording too large for plugin state, save to a file");
        EXPECT_EQ(dialogLog->filters[0], "*.wav");
        EXPECT_EQ(dialogLog->lastFlags,
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);

        juce::WavAudioFormat wav;
        // The file is read back on its own, so its format is checked apart from the processor.
        // With true, the reader deletes the stream if opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(target.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->bitsPerSample, 16u);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->sampleRate, 44100.0);
        EXPECT_EQ(reader->lengthInSamples, frames);

        juce::AudioBuffer<float> readBack(2, frames);
        reader->read(&readBack, 0, frames, 0, true, true);
        // The comparison is with what the file holds, so the installed sample must be the file's
        // contents.
        expectInstalled(*processor, readBack, 44100);
        // The values chosen are exact in 16 bits.
        EXPECT_EQ(processor->sampleBuffer.getSample(1, 12345), audio.getSample(1, 12345));
        EXPECT_EQ(processor->pluginState.filePath.load(), target.getFullPathName());
        EXPECT_TRUE(processor->pluginState.usingFileReference.load());
    }
}

// A typed name without the .wav extension has .wav appended, and ".WAV" in any case is kept.
// Another extension has .wav added after it, so "take.aif" is written as "take.aif.wav".
TEST(ProcessorRecording, ALargeRecordingSavedWithoutTheWavExtensionGetsItAndLoads)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {{"take", "take.wav"}, {"Take.WAV", "Take.WAV"}, {"take.aif", "take.aif.wav"}};

    testsupport::TempFolder folder;
    auto processor = testsupport::makeProcessor();
    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* dialogLog = dialogs.get();
    processor->setFileDialogs(std::move(dialogs));

    // Every frame is 0.5, so any frame, such as 12345, shows that the loaded sample is this
    // recording.
    juce::AudioBuffer<float> large(1, 20000001);
    juce::FloatVectorOperations::fill(large.getWritePointer(0), 0.5f, large.getNumSamples());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Each case queues the one answer its own save dialog will take.
        dialogLog->answers.add(folder.file(c.typed));
        const auto written = folder.file(c.written);
        processor->recordingFinished(large, 48000);
        // The wait ends when the path is the expected written name, which is what shows how the
        // extension was handled.
        ASSERT_TRUE(testsupport::pumpUntil(
            [&] { return processor->pluginState.filePath.load() == written.getFullPathName(); }));
        EXPECT_EQ(processor->sampleBuffer.getNumSamples(), large.getNumSamples());
        EXPECT_EQ(processor->sampleBuffer.getSample(0, 12345), 0.5f);
        // Each case adds exactly one file, so after the third case there are three. No file is
        // written under the typed name as well.
        EXPECT_EQ(folder.folder.getNumberOfChildFiles(juce::File::findFiles), (int)(&c - cases) + 1);
    }
}

TEST(ProcessorRecording, CancelledOrUnwritableSaveDropsTheRecording)
{
    testsupport::TempFolder folder;
    auto processor = testsupport::makeProcessor();
    const auto loaded = testsupport::makeSignal(1, 1000, 48000.0);
    auto copy = loaded;
    // A 1000-frame sample is loaded first so the test can show that it survives. A separate copy
    // is passed, and `loaded` stays untouched for the comparison.
    processor->loadSample(copy, 48000, true, "");

    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* dialogLog = dialogs.get();
    dialogLog->answers.add(juce::File());                                           // cancelled
    dialogLog->answers.add(folder.file("missing folder").getChildFile("take.wav")); // cannot be written
    processor->setFileDialogs(std::move(dialogs));
    // A file now stands where the folder should be, so its child take.wav cannot be created.
    folder.file("missing folder").replaceWithText("a file where the folder should be");

    juce::AudioBuffer<float> large(1, 20000001);
    large.clear();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        processor->recordingFinished(large, 48000);
        // The second drain handles messages queued while the first drain's batch ran, such as a
        // dialog's answer leading to the save attempt.
        drainMessages();
        drainMessages();
    }
    // Each attempt opens one dialog, and neither attempt leaves a load running or replaces the
    // sample.
    EXPECT_EQ(dialogLog->titles.size(), 2);
    EXPECT_FALSE(processor->sampleLoader.isLoading.load());
    expectSameAudio(processor->sampleBuffer, loaded, "sample kept");
}

TEST(ProcessorDevices, OpensOnceAndSurvivesAMachineWithoutInputs)
{
    auto processor = testsupport::makeProcessor();
    // With the flag already set, the call does nothing and returns an empty error, and no device
    // type is chosen.
    processor->deviceManagerInitialized = true;
    EXPECT_EQ(processor->initializeDeviceManager(), "");
    EXPECT_EQ(processor->deviceManager.getCurrentAudioDeviceType(), ""); // nothing was opened

    processor->deviceManagerInitialized = false;
    const auto error = processor->initializeDeviceManager();
    EXPECT_TRUE(processor->deviceManagerInitialized);
    // A machine may have no input device, in which case the error is printed and not failed. When
    // a device did open, it has at most two inputs and no outputs.
    if (auto* device = processor->deviceManager.getCurrentAudioDevice())
    {
        EXPECT_LE(device->getActiveInputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 0);
    }
    else
    {
        std::cout << "no input device here: " << error << std::endl;
    }
    // Once opened, the flag stops a second call from doing anything.
    EXPECT_EQ(processor->initializeDeviceManager(), ""); // already open: nothing happens
}
} // namespace processorrecordingtests
