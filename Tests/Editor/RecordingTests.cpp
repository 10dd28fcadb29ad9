// Recording and pitch detection end to end, as a user does them in the window: record from an input device
// (a fake one: this machine has no sound card), watch the drawing grow, stop, and get the recording as the
// sample; select a region of a real tone and get the sample retuned.

#include "EditorRig.h"
#include "FakeAudioDevice.h"

namespace
{
struct RecordingRig : EditorRig
{
    explicit RecordingRig(juce::StringArray inputs = {"In 1", "In 2"})
        : EditorRig(
              [inputs](TovrelAudioProcessor& p)
              {
                  auto type = std::make_unique<testsupport::FakeAudioDeviceType>(
                      "Fake audio", std::vector<testsupport::FakeInputDeviceSpec>{{"Fake input", inputs}});
                  fake = type.get();
                  p.deviceManager.addAudioDeviceType(std::move(type));
              })
    {
        fake->setInputLevel(0.25f);
    }

    /** Ticks at 60 Hz, running the message loop between ticks, until `done` holds. */
    bool tickUntil(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            testsupport::pumpMessages(16);
            tick();
            if (done())
                return true;
        }
        return false;
    }

    static inline testsupport::FakeAudioDeviceType* fake = nullptr;
};

TEST(Recording, TheDrawingGrowsAndTheRecordingBecomesTheSample)
{
    RecordingRig rig;
    rig.editor->setSize(1600, 800);
    auto& editor = *rig.editor;
    EditorRig::click(editor.recordButton);
    ASSERT_TRUE(rig.processor->deviceRecorder.shouldRecord.load());

    ASSERT_TRUE(rig.tickUntil([&] { return editor.recordedSamples > 0; }));
    EXPECT_TRUE(editor.prompt.isPromptOpen());
    EXPECT_TRUE(editor.sampleEditor.isRecordingMode());
    EXPECT_EQ(editor.statusLabel.getText(), "Recording...");
    EXPECT_FALSE(editor.fileSelector.isEnabled());

    const int first = editor.recordedSamples;
    ASSERT_TRUE(rig.tickUntil([&] { return editor.recordedSamples > first + 4800; }));
    testsupport::snapshot(editor, "editor/recording", 1600, 800);

    // The user closes the prompt: the recording stops, and the prompt stays closed while it ends.
    editor.prompt.closePrompt();
    EXPECT_FALSE(rig.processor->deviceRecorder.shouldRecord.load());
    bool reopened = false;
    ASSERT_TRUE(rig.tickUntil(
        [&]
        {
            reopened = reopened || editor.prompt.isPromptOpen();
            return rig.processor->sampleBuffer.getNumSamples() > 0 && !editor.sampleEditor.isRecordingMode();
        }));
    EXPECT_FALSE(reopened);

    // The recording is the sample now: as long as what was drawn (or a block longer), at the level fed.
    EXPECT_GE(rig.processor->sampleBuffer.getNumSamples(), editor.recordedSamples);
    EXPECT_NEAR(rig.processor->sampleBuffer.getMagnitude(0, 0, rig.processor->sampleBuffer.getNumSamples()),
                0.25f, 1e-4f);
    EXPECT_EQ(rig.processor->pluginState.filePath.load(), "");
    EXPECT_EQ(editor.currentSampleHash, rig.processor->pluginState.sampleHash.load());
    EXPECT_FALSE(editor.statusLabel.isVisible());
}

TEST(Recording, ClosingThePromptKeepsTheTakeOfADeviceThatStoppedDelivering)
{
    RecordingRig rig;
    auto& editor = *rig.editor;
    EditorRig::click(editor.recordButton);
    ASSERT_TRUE(rig.tickUntil([&] { return editor.recordedSamples > 4800; }));

    // The device's thread ends without a word, as ALSA's does on a read error.
    RecordingRig::fake->setFailure(testsupport::FakeAudioDeviceType::Failure::stopsDelivering);
    rig.tickUntil([] { return false; }, 200);
    ASSERT_TRUE(editor.prompt.isPromptOpen());

    editor.prompt.closePrompt();
    ASSERT_TRUE(rig.tickUntil(
        [&] {
            return rig.processor->sampleBuffer.getNumSamples() > 0 && !editor.sampleEditor.isRecordingMode();
        }));
    EXPECT_FALSE(rig.processor->deviceRecorder.isRecording.load());
    EXPECT_GE(rig.processor->sampleBuffer.getNumSamples(), editor.recordedSamples);
    EXPECT_EQ(editor.currentSampleHash, rig.processor->pluginState.sampleHash.load());
    EXPECT_FALSE(editor.prompt.isPromptOpen());
}

TEST(Recording, WithoutAnActiveInputTheSettingsOpenFirst)
{
    RecordingRig rig(juce::StringArray{}); // a device without inputs
    EditorRig::click(rig.editor->recordButton);
    EXPECT_FALSE(rig.processor->deviceRecorder.shouldRecord.load());
    EXPECT_TRUE(rig.editor->inputDeviceSelector.isVisible());
    EXPECT_TRUE(rig.editor->prompt.isPromptOpen());

    // Closed still without an input: no recording, and nothing more opens.
    rig.editor->prompt.closePrompt();
    EXPECT_FALSE(rig.editor->inputDeviceSelector.isVisible());
    EXPECT_FALSE(rig.editor->prompt.isPromptOpen());
    EXPECT_FALSE(rig.processor->deviceRecorder.shouldRecord.load());
}

TEST(Recording, ARecordingTooLargeForTheStateIsSavedAndReferenced)
{
    RecordingRig rig;
    auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    auto* script = dialogs.get();
    rig.processor->setFileDialogs(std::move(dialogs));
    const auto target = rig.temp.file("large.wav");
    script->answers.add(target);

    // Just over the 20,000,000 sample values a state may embed.
    juce::AudioBuffer<float> large(2, 10000001);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(large.getWritePointer(c), 0.125f, large.getNumSamples());
    rig.processor->recordingFinished(std::move(large), 48000);
    ASSERT_TRUE(
        rig.tickUntil([&] { return rig.processor->sampleBuffer.getNumSamples() == 10000001; }, 60000));
    EXPECT_EQ(script->titles, juce::StringArray{"Recording too large for plugin state, save to a file"});
    EXPECT_EQ(rig.processor->pluginState.filePath.load(), target.getFullPathName());
    EXPECT_TRUE(rig.processor->pluginState.usingFileReference.load());
    EXPECT_FALSE(rig.editor->linkSampleButton.isEnabled()); // a sample this large must stay referenced
}

TEST(InputSettings, ASecondWindowShowsTheDeviceTheFirstOneOpened)
{
    RecordingRig rig;
    for (int window = 0; window < 2; ++window)
    {
        SCOPED_TRACE(window == 0 ? "first window" : "second window");
        if (window > 0)
        {
            rig.editor.reset();
            testsupport::pumpMessages(50);
            rig.open();
        }
        auto& editor = *rig.editor;
        editor.setSize(1600, 800);
        EditorRig::click(editor.deviceSettingsButton);
        ASSERT_TRUE(
            rig.tickUntil([&] { return rig.processor->deviceManager.getCurrentAudioDevice() != nullptr; }));
        testsupport::pumpMessages(50);

        auto& panel = editor.inputDeviceSelector;
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.deviceBox.getText(), "Fake input");
        EXPECT_TRUE(panel.channelList.isVisible());
        EXPECT_EQ(panel.channelList.getNumRows(), 1); // one stereo pair
        EXPECT_GT(panel.sampleRateBox.getNumItems(), 0);
        EXPECT_TRUE(panel.sampleRateBox.isEnabled());
        EXPECT_GT(panel.bufferSizeBox.getNumItems(), 0);
        EXPECT_TRUE(panel.bufferSizeBox.isEnabled());
        EXPECT_TRUE(panel.levelMeter.isEnabled());
        EXPECT_FALSE(panel.noDeviceLabel.isVisible());
        testsupport::snapshot(editor, "editor/input-settings", 1600, 800);
        editor.prompt.closePrompt();
    }
    EXPECT_EQ(RecordingRig::fake->devicesCreated(), 1); // the second window opened nothing
}

/** Feeds the recorder from a thread of its own, as a device does: stereo blocks of a constant level. */
void feedRecorder(DeviceRecorder& recorder, int blocks, int framesPerBlock)
{
    std::thread device(
        [&]
        {
            std::vector<float> channel((size_t)framesPerBlock, 0.125f);
            const float* inputs[] = {channel.data(), channel.data()};
            for (int i = 0; i < blocks; ++i)
                recorder.audioDeviceIOCallbackWithContext(inputs, 2, nullptr, 0, framesPerBlock, {});
        });
    device.join();
}

struct DroppedRecording
{
    const char* name;
    bool sampleLoaded;
    bool cancelled; // else the chosen file cannot be written
};

TEST(Recording, ALargeRecordingThatIsNotSavedGivesTheViewsBackToTheLoadedSample)
{
    const DroppedRecording cases[] = {
        {"cancelled over a loaded sample", true, true},
        {"not writable over a loaded sample", true, false},
        {"cancelled with no sample", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingRig rig;
        auto dialogs = std::make_unique<testsupport::ScriptedDialogs>();
        auto* script = dialogs.get();
        rig.processor->setFileDialogs(std::move(dialogs));
        script->answers.add(c.cancelled ? juce::File() : rig.temp.file("gone").getChildFile("large.wav"));
        auto& editor = *rig.editor;
        editor.setSize(1600, 800);
        int loadedFrames = 0;
        if (c.sampleLoaded)
        {
            ASSERT_TRUE(rig.loadTone());
            loadedFrames = rig.processor->sampleBuffer.getNumSamples();
            rig.processor->pluginState.viewStart.store(1000);
            rig.processor->pluginState.viewEnd.store(50000);
        }
        const auto hash = rig.processor->pluginState.sampleHash.load();

        // Just over the 20,000,000 sample values a state may embed, drawn as it comes in.
        auto& recorder = rig.processor->deviceRecorder;
        recorder.sendToQueue = true;
        recorder.shouldRecord = true;
        feedRecorder(recorder, 8, 1250001);
        ASSERT_TRUE(rig.tickUntil([&] { return editor.recordedSamples == 8 * 1250001; }));
        EXPECT_EQ(editor.statusLabel.getText(), "Recording...");

        // The user stops; the next block ends the recording, and the dialog does not save it.
        editor.prompt.closePrompt();
        feedRecorder(recorder, 1, 512);
        ASSERT_TRUE(rig.tickUntil([&] { return script->titles.size() == 1; }));
        EXPECT_TRUE(rig.tickUntil([&] { return !editor.sampleEditor.isRecordingMode(); }, 3000));
        rig.tick();

        EXPECT_FALSE(editor.statusLabel.isVisible() && editor.statusLabel.getText() == "Recording...");
        EXPECT_EQ(rig.processor->sampleBuffer.getNumSamples(), loadedFrames);
        EXPECT_EQ(rig.processor->pluginState.sampleHash.load(), hash);
        // The views draw the loaded sample (or nothing) again, at the view it had.
        const auto entries = loadedFrames > 0 ? (loadedFrames + 99) / 100 : 0;
        EXPECT_EQ(editor.sampleNavigator.getPainter().getCache().level(false, false).entriesWithSamples,
                  entries);
        if (c.sampleLoaded)
        {
            EXPECT_EQ(rig.processor->pluginState.viewStart.load(), 1000);
            EXPECT_EQ(rig.processor->pluginState.viewEnd.load(), 50000);
            testsupport::snapshot(editor, "editor/recording-dropped", 1600, 800);
        }
        else
        {
            EXPECT_EQ(editor.statusLabel.getText(), "Drop a sample!");
        }
    }
}

TEST(Recording, StoppedBeforeItsFirstSamplesTheViewsShowTheLoadedSample)
{
    RecordingRig rig;
    auto& editor = *rig.editor;
    ASSERT_TRUE(rig.loadTone());
    const int loadedFrames = rig.processor->sampleBuffer.getNumSamples();

    // A recording that drew samples before; the next one begins and is stopped before its first chunk.
    editor.recordingBuffer.setSize(1, 4096);
    editor.recordedSamples = 4096;
    auto& recorder = rig.processor->deviceRecorder;
    recorder.sendToQueue = true;
    recorder.shouldRecord = true;
    juce::AudioBuffer<float> none(2, 0);
    recorder.audioDeviceIOCallbackWithContext(none.getArrayOfReadPointers(), 2, nullptr, 0, 0, {});
    rig.tick();
    ASSERT_TRUE(editor.prompt.isPromptOpen());
    ASSERT_TRUE(editor.sampleEditor.isRecordingMode());

    editor.prompt.closePrompt();
    EXPECT_FALSE(editor.sampleEditor.isRecordingMode());
    EXPECT_EQ(editor.sampleNavigator.getPainter().getCache().level(false, false).entriesWithSamples,
              (loadedFrames + 99) / 100);
}

TEST(PitchDetection, ARegionOfAToneIsAnalysedAndTheSampleRetuned)
{
    EditorRig rig;
    rig.editor->setSize(1600, 800);
    // A steady D4 (293.66 Hz): seven semitones below A4.
    juce::AudioBuffer<float> tone(1, 48000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample(0, i,
                       0.5f * (float)std::sin(juce::MathConstants<double>::twoPi * 293.66 * i / 48000.0));
    const auto file = rig.temp.file("d4.wav");
    ASSERT_TRUE(hostkit::writeWav(file, tone, 48000.0));
    ASSERT_TRUE(rig.load(file));

    auto& editor = *rig.editor;
    EditorRig::click(editor.detectButton);
    EXPECT_TRUE(editor.sampleEditor.isInBoundsSelection());
    EXPECT_TRUE(editor.prompt.isPromptOpen());

    // The user drags across the middle of the waveform.
    RangeSelector* selector = nullptr;
    for (auto* child : editor.sampleEditor.getChildren())
        if (auto* s = dynamic_cast<RangeSelector*>(child))
            selector = s;
    ASSERT_NE(selector, nullptr);
    const float y = selector->getHeight() * 0.5f, w = (float)selector->getWidth();
    selector->mouseDown(testsupport::mouseEventAt(*selector, {0.2f * w, y}));
    selector->mouseDrag(
        testsupport::mouseEventAt(*selector, {0.7f * w, y}, juce::ModifierKeys::leftButtonModifier, 1, true));
    selector->mouseUp(
        testsupport::mouseEventAt(*selector, {0.7f * w, y}, juce::ModifierKeys::noModifiers, 1, true));
    EXPECT_FALSE(editor.prompt.isPromptOpen());
    EXPECT_FALSE(editor.sampleEditor.isInBoundsSelection());

    auto* semitones = rig.processor->apvts.getRawParameterValue("Semitone Tuning");
    auto* cents = rig.processor->apvts.getRawParameterValue("Cent Tuning");
    ASSERT_TRUE(testsupport::pumpUntil([&] { return semitones->load() != 0.0f || cents->load() != 0.0f; }));
    EXPECT_NEAR(semitones->load() + cents->load() / 100.0f, 7.0f, 0.1f);
}
} // namespace

namespace
{
TEST(Lifetime, TheHostMayCloseTheWindowWhileALoadARecordingOrADetectionRuns)
{
    RecordingRig rig;
    // A recording running when the window closes goes on, and ends into the sample.
    EditorRig::click(rig.editor->recordButton);
    ASSERT_TRUE(rig.tickUntil([&] { return rig.editor->recordedSamples > 0; }));
    rig.editor.reset();
    testsupport::pumpMessages(100);
    rig.open();
    ASSERT_TRUE(rig.tickUntil([&] { return rig.editor->prompt.isPromptOpen(); }));
    rig.editor->prompt.closePrompt();
    ASSERT_TRUE(rig.tickUntil([&] { return rig.processor->sampleBuffer.getNumSamples() > 0; }));

    // A load and a detection that end after the window closed.
    const auto file = rig.temp.file("tone.wav");
    ASSERT_TRUE(hostkit::writeWav(file, hostkit::pluckedTone(48000.0), 48000.0));
    rig.editor->filesDropped({file.getFullPathName()}, 5, 5);
    rig.editor.reset();
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] { return rig.processor->pluginState.filePath.load() == file.getFullPathName(); }));

    rig.open();
    rig.tick();
    EditorRig::click(rig.editor->detectButton);
    rig.processor->startPitchDetectionRoutine(0, 40000);
    rig.editor.reset();
    testsupport::pumpMessages(300);
    rig.open();
    rig.tick();
    EXPECT_EQ(rig.editor->currentSampleHash, rig.processor->pluginState.sampleHash.load());
}
} // namespace
