// The editor's 60 Hz tick driven directly against the processor's states: adopting a sample, loading,
// recording, a region selection, waveform mode on its boundary, play and halt, and the wheel's undo point.

#include "EditorRig.h"

namespace
{
// Checks the editor's 60 Hz tick against the processor's states, using an EditorRig that holds
// both the processor and the editor. Each entry of the state table first loads a tone and then
// sets flags or view bounds directly on the processor, or calls into the editor. One tick then
// carries that state to the controls, and the test reads labels, enabled flags and visibility. The
// remaining tests use the same load-then-tick order to cover adopting a sample, reopening the
// window, the play button's help text following the voices, and a wheel gesture producing a single
// change to the "UI Update" parameter.
struct Expectation
{
    const char* state;
    std::function<void(EditorRig&)> enter;
    juce::String status; // empty: the status label is hidden
    bool fileSelector, playButton, recordButton, detectButton, loopButton, waveformPair;
};

// The end bound is inclusive, so end = start + 2399 spans 2400 frames, which at 48 kHz is exactly
// 20 repetitions a second and stays out of waveform mode. With + 2398 the span is 2399 frames, and
// waveform mode turns off the detect and loop buttons. A region selection overrides waveform mode
// even on the shorter bounds.
const Expectation expectations[] = {
    {"no sample", [](EditorRig&) {}, "Drop a sample!", true, false, true, false, false, false},
    {"loaded", [](EditorRig& r) { r.loadTone(); }, "", true, true, true, true, true, false},
    {"loading another",
     [](EditorRig& r)
     {
         r.loadTone();
         // The flag is set on the loader itself, with no real load behind it, so the state holds
         // for as long as the test wants.
         r.processor->sampleLoader.isLoading = true;
     },
     "Loading...", true, true, false, false, true, false},
    {"recording requested",
     [](EditorRig& r)
     {
         r.loadTone();
         r.processor->deviceRecorder.shouldRecord = true;
     },
     "", false, false, false, true, true, false},
    {"selecting a region to analyse",
     [](EditorRig& r)
     {
         r.loadTone();
         // Puts the editor into region selection, which disables the file selector, play and
         // record buttons.
         r.editor->promptPitchDetection();
     },
     "Select a region to analyze", false, false, false, true, true, false},
    {"bounds of 2400 frames at 48 kHz",
     [](EditorRig& r)
     {
         r.loadTone();
         r.processor->pluginState.sampleStart.store(1000);
         r.processor->pluginState.sampleEnd.store(1000 + 2399);
     },
     "", true, true, true, true, true, false},
    {"bounds of 2399 frames: waveform mode",
     [](EditorRig& r)
     {
         r.loadTone();
         r.processor->pluginState.sampleStart.store(1000);
         r.processor->pluginState.sampleEnd.store(1000 + 2398);
     },
     "", true, true, true, false, false, true},
    {"selecting a region within bounds of 2399 frames: no waveform mode, no pill",
     [](EditorRig& r)
     {
         r.loadTone();
         r.processor->pluginState.sampleStart.store(1000);
         r.processor->pluginState.sampleEnd.store(1000 + 2398);
         r.editor->promptPitchDetection();
     },
     "Select a region to analyze", false, false, false, true, true, false},
};

class Tick : public ::testing::TestWithParam<Expectation>
{
};

TEST_P(Tick, ShowsTheStateOfTheProcessor)
{
    const auto& e = GetParam();
    EditorRig rig;
    rig.editor->setSize(1600, 800);
    e.enter(rig);
    // A single tick is enough to apply every change made by enter.
    rig.tick();
    auto& editor = *rig.editor;

    // The label is only checked for text when it is expected to show.
    EXPECT_EQ(editor.statusLabel.isVisible(), e.status.isNotEmpty());
    if (e.status.isNotEmpty())
    {
        EXPECT_EQ(editor.statusLabel.getText(), e.status);
    }
    EXPECT_EQ(editor.fileSelector.isEnabled(), e.fileSelector);
    EXPECT_EQ(editor.playButton.isEnabled(), e.playButton);
    EXPECT_EQ(editor.recordButton.isEnabled(), e.recordButton);
    EXPECT_EQ(editor.detectButton.isEnabled(), e.detectButton);
    EXPECT_EQ(editor.loopButton.isEnabled(), e.loopButton);
    // The two semitone rotaries take turns: exactly one of them is visible.
    EXPECT_EQ(editor.waveformSemitoneRotary.isVisible(), e.waveformPair);
    EXPECT_EQ(editor.semitoneRotary.isVisible(), !e.waveformPair);
    EXPECT_EQ(editor.waveformModeLabel.isVisible(), e.waveformPair);
    EXPECT_EQ(editor.editorOverlay.showWaveformMode, e.waveformPair);

    // Clears the flags that enter may set directly, so the processor is idle when the rig is
    // destroyed.
    rig.processor->sampleLoader.isLoading = false;
    rig.processor->deviceRecorder.shouldRecord = false;
}

INSTANTIATE_TEST_SUITE_P(States, Tick, ::testing::ValuesIn(expectations),
                         [](const auto& info)
                         {
                             // Test names may hold only letters, digits and underscores here, so
                             // spaces and punctuation are dropped; "bounds of 2399 frames:
                             // waveform mode" becomes "boundsof2399frameswaveformmode".
                             return juce::String(info.param.state)
                                 .retainCharacters(
                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                                 .toStdString();
                         });

TEST(Tick, AdoptsASampleOnceAndRecordsTheFileAmongTheRecentOnes)
{
    EditorRig rig;
    // By the time loadTone returns, the editor has already adopted the sample, so its hash, file
    // and recent-files entry can be checked straight away.
    ASSERT_TRUE(rig.loadTone());
    const auto path = rig.processor->pluginState.filePath.load();
    EXPECT_EQ(rig.editor->currentSampleHash, rig.processor->pluginState.sampleHash.load());
    EXPECT_EQ(rig.editor->fileSelector.getCurrentFile().getFullPathName(), path);
    EXPECT_TRUE(rig.processor->pluginState.recentFiles.load().contains(path));

    // A host that reopens the window: the sample shows at once, at the saved view.
    rig.processor->pluginState.viewStart.store(100);
    rig.processor->pluginState.viewEnd.store(20000);
    // Destroys the editor and opens a new one against the same processor; after one tick it must
    // keep the stored view of 100 to 20000.
    rig.editor.reset();
    rig.open();
    rig.tick();
    EXPECT_EQ(rig.editor->currentSampleHash, rig.processor->pluginState.sampleHash.load());
    EXPECT_EQ(rig.processor->pluginState.viewStart.load(), 100);
    EXPECT_EQ(rig.processor->pluginState.viewEnd.load(), 20000);
    EXPECT_EQ(rig.editor->fileSelector.getRecentlyUsedFilenames()[0], path);
}

TEST(Tick, ThePlayButtonFollowsTheVoices)
{
    EditorRig rig;
    ASSERT_TRUE(rig.loadTone());
    EXPECT_EQ(rig.editor->playButton.getHelpText(), "Play sample");
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    // A block is processed before the click so that the synthesiser holds voices a note can start
    // on.
    rig.processor->processBlock(block, midi); // the synthesiser takes its voices

    EditorRig::click(rig.editor->playButton);
    // The note starts in the audio block after the click; only then can a tick report the voices
    // as playing.
    rig.processor->processBlock(block, midi);
    rig.tick();
    EXPECT_TRUE(rig.editor->voicesPlaying);
    EXPECT_EQ(rig.editor->playButton.getHelpText(), "Halt voices");

    EditorRig::click(rig.editor->playButton);
    rig.processor->processBlock(block, midi);
    rig.tick();
    EXPECT_FALSE(rig.editor->voicesPlaying);
    EXPECT_EQ(rig.editor->playButton.getHelpText(), "Play sample");
}

TEST(Tick, AVoiceRingingOutItsReverbStillPlaysAndIsHalted)
{
    EditorRig rig;
    ASSERT_TRUE(rig.loadTone());
    auto& processor = *rig.processor;
    processor.setParameterAsUserEdit(PluginParameters::REVERB_ENABLED, 1.0f);
    processor.setParameterAsUserEdit(PluginParameters::REVERB_SIZE, 1.0f);
    // A full-size reverb combined with zero release means the note's playhead stops soon while the
    // voice keeps rendering the reverb tail.
    processor.setParameterAsUserEdit(PluginParameters::RELEASE, 0.0f);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    processor.processBlock(block, midi);

    EditorRig::click(rig.editor->playButton);
    processor.processBlock(block, midi);
    midi.addEvent(juce::MidiMessage::noteOff(1, 70), 0);
    processor.processBlock(block, midi);
    // Cleared so that the following blocks carry no further MIDI events.
    midi.clear();

    // The note has stopped; its voice renders on while the reverb rings.
    const auto ringing = [&]
    {
        // Ringing means a voice still holds a sound while its playhead has stopped.
        return std::any_of(processor.samplerVoices.begin(), processor.samplerVoices.end(),
                           [](const CustomSamplerVoice* v)
                           { return v->hasSound() && !v->getPlayhead().playing; });
    };
    // Gives the tail up to 400 blocks of 512 frames to reach the ringing state.
    for (int i = 0; i < 400 && !ringing(); ++i)
        processor.processBlock(block, midi);
    ASSERT_TRUE(ringing());
    rig.tick();
    EXPECT_TRUE(rig.editor->voicesPlaying);
    EXPECT_EQ(rig.editor->playButton.getHelpText(), "Halt voices");

    EditorRig::click(rig.editor->playButton); // halts: no new note starts
    processor.processBlock(block, midi);
    rig.tick();
    EXPECT_FALSE(rig.editor->voicesPlaying);
    EXPECT_EQ(rig.editor->playButton.getHelpText(), "Play sample");
}

TEST(Tick, AWheelGestureBecomesOneUndoPoint)
{
    EditorRig rig;
    ASSERT_TRUE(rig.loadTone());
    auto* update = rig.processor->apvts.getParameter("UI Update");
    // The baseline is read only after 30 quiet ticks.
    rig.tick(30);
    const float before = update->getValue();

    // Three zoom steps held at the sample's start (only the view's end moves), five ticks apart.
    const juce::MouseWheelDetails wheel{0.0f, 0.5f, false, false, false};
    for (int step = 1; step <= 3; ++step)
    {
        rig.editor->mouseWheelMove(testsupport::mouseEventAt(*rig.editor, {400.0f, 300.0f}), wheel);
        // These stores come after each wheel event, so the next tick sees a changed view. Start is
        // held at 0 and the end drops to 50000, 40000, then 30000.
        rig.processor->pluginState.viewStart.store(0);
        rig.processor->pluginState.viewEnd.store(60000 - 10000 * step);
        rig.tick(5);
    }
    // Only 5 ticks have passed since the last wheel move, fewer than the 20 the debounce waits.
    EXPECT_EQ(update->getValue(), before); // not yet: the gesture may go on
    // This makes 25 ticks since the last move, so the undo point goes out once.
    rig.tick(20);
    EXPECT_NE(update->getValue(), before);
    const float after = update->getValue();
    rig.tick(60);
    EXPECT_EQ(update->getValue(), after); // once per gesture
}
} // namespace
