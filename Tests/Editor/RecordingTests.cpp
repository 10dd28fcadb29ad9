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
