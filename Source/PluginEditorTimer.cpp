/*
 * Keeps the editor in step with the processor and the shared plugin state by polling on a timer.
 * `timerCallback` reloads a newly installed sample, follows voices for playheads and the play/halt
 * icon, and drives the recording prompt and recording mode. It forwards wheel settling to a host
 * update and then calls `enablementChanged`. `enablementChanged` builds an `EditorConditions`
 * snapshot with `currentConditions`, applies the control table from `groupedControls` through
 * `isControlEnabled`, and handles the controls that need more than the table. Help text reaches
 * `helpLabel` from mouse movement or from `helpTextChanged` on any thread. Mouse events that start
 * inside a rotary's child are passed on to that rotary.
 */
#include "PluginEditor.h"

EditorConditions TovrelAudioProcessorEditor::currentConditions(bool askSelection) const
{
    EditorConditions c;
    c.loaded = processor.sampleBuffer.getNumSamples() > 0;
    c.loading = processor.sampleLoader.isLoading.load();
    c.recordRequested = processor.deviceRecorder.shouldRecord.load();
    // With `askSelection` false, an in-bounds selection is ignored while a recording is requested;
    // with true it always counts.
    c.selecting = (askSelection || !c.recordRequested) && sampleEditor.isInBoundsSelection();
    c.recordingMode = sampleEditor.isRecordingMode();
    c.fileDragActive = fileDragActive;
    c.sampleRate = processor.bufferSampleRate;
    c.sampleStart = pluginState.sampleStart.load();
    c.sampleEnd = pluginState.sampleEnd.load();
    return c;
}

void TovrelAudioProcessorEditor::timerCallback()
{
    // A newly installed sample.
    if (currentSampleHash != pluginState.sampleHash.load() && processor.sampleBuffer.getNumSamples() > 0)
    {
        loadSample();
        const auto path = pluginState.filePath.load();
        // The selector is updated only when its text differs, and without notification, so the
        // change does not come back as a new file choice.
        if (fileSelector.getCurrentFileText() != path)
            fileSelector.setCurrentFile(juce::File(path), true, juce::dontSendNotification);
        // Also a file chosen in the selector itself, which the selector listed already, is kept for the next
        // window.
        if (pluginState.recentFiles.load() != fileSelector.getRecentlyUsedFilenames())
            pluginState.recentFiles.store(fileSelector.getRecentlyUsedFilenames());
        // Loading changes the layout's loaded case, so the whole layout is redone.
        resized();
    }

    // Play or halt: the first voice found with a sound decides, also one whose note has stopped while its
    // effect tails still ring.
    const bool wasPlaying = voicesPlaying;
    voicesPlaying = std::any_of(samplerVoices.begin(), samplerVoices.end(),
                                [](const CustomSamplerVoice* voice) { return voice->hasSound(); });
    // Checking `wasPlaying` too gives one more pass after the last voice stops, so the playheads
    // are cleared.
    if (voicesPlaying || wasPlaying)
    {
        // The views draw the playheads as read here, repainting only where they moved; one more reading
        // after the last voice stops clears them.
        sampleEditor.playheadsMoved();
        sampleNavigator.playheadsMoved();
    }
    // The icon, its repaint and the help text change only on the transition, not on every tick.
    if (voicesPlaying != wasPlaying)
    {
        playButton.setShape(voicesPlaying ? haltShape : playShape, false, true, false);
        playButton.repaint();
        playButton.setCustomHelpText(voicesPlaying ? haltHelpText : playHelpText);
    }

    // This is called on every tick while the device selector is visible.
    if (inputDeviceSelector.isVisible())
        processor.initializeDeviceManager();

    const bool recordingActive = processor.deviceRecorder.isRecording.load();
    if (recordingActive)
    {
        // Once the user closed the prompt, the recording only waits for its last block: the prompt stays
        // closed (asking whether a recording is still wanted, not only whether one runs).
        if ((!sampleEditor.isRecordingMode() || !prompt.isPromptOpen()) &&
            processor.deviceRecorder.shouldRecord.load())
        {
            // The view is saved only on entering recording mode, so later ticks during the same
            // recording do not overwrite it with the recording's own view.
            if (!sampleEditor.isRecordingMode())
                viewBeforeRecording = {pluginState.viewStart.load(), pluginState.viewEnd.load()};
            sampleEditor.setRecordingMode(true);
            sampleNavigator.setRecordingMode(true);
            // The prompt's close callback may run after the editor is gone, so it holds a safe
            // pointer and returns early on null.
            juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
            prompt.openPrompt({&sampleEditor},
                              [editor]
                              {
                                  if (editor == nullptr)
                                      return;
                                  editor->processor.deviceRecorder.stopRecording();
                                  // If nothing was captured when the prompt closes, recording mode
                                  // ends at once; otherwise it stays until a later tick sees the
                                  // recording settle.
                                  if (editor->recordingBuffer.getNumSamples() == 0)
                                      editor->leaveRecordingMode();
                                  editor->enablementChanged();
                              });
        }
        handleActiveRecording();
    }
    else if (sampleEditor.isRecordingMode())
    {
        // The recording has stopped, so an open prompt has nothing left to control.
        if (prompt.isPromptOpen())
            prompt.closePrompt();
        // A recording that ended without becoming the sample (a large one whose file was not named or could
        // not be written or read) leaves nothing to wait for. A new sample is adopted above first.
        if (sampleEditor.isRecordingMode() && !processor.deviceRecorder.shouldRecord.load() &&
            !processor.recordingInFlight.load() && !processor.sampleLoader.isLoading.load())
            leaveRecordingMode();
    }

    if (recordingActive)
        processor.deviceRecorder.sendToQueue = true; // a window opened during a recording draws it from here

    // The view range and the mouse state go to the debounce; only when it reports that wheel
    // scrolling has settled is the host told through the dummy parameter.
    if (wheelDebounce.tick(pluginState.viewStart.load(), pluginState.viewEnd.load(),
                           juce::Component::isMouseButtonDownAnywhere()))
        uiDummyParam.sendUIUpdate();

    // Enablement is recomputed on every tick, whatever else changed.
    enablementChanged();

    // REAPER draws plug-in windows slowly with the software renderer: hand this one to OpenGL, once.
    if (hostType == juce::PluginHostType::Reaper && !openGLContext.isAttached())
        if (auto* peer = getPeer(); peer != nullptr && peer->getCurrentRenderingEngine() == 0)
            openGLContext.attachTo(*getTopLevelComponent());
}

// Each control is paired with four flags that `isControlEnabled` checks against the current
// conditions. The lofi, speed, mono, link and pre-effects buttons are not in this table;
// `enablementChanged` handles them on its own.
std::vector<std::pair<juce::Component*, ControlGroups>> TovrelAudioProcessorEditor::groupedControls()
{
    // Groups: needs a sample, not in waveform mode, not while loading, idle only.
    const ControlGroups sampleOnly{true, false, false, false};
    return {{&semitoneRotary, sampleOnly},
            {&centRotary, sampleOnly},
            {&waveformSemitoneRotary, sampleOnly},
            {&waveformCentRotary, sampleOnly},
            {&detectLabel, {true, true, true, false}},
            {&detectButton, {true, true, true, false}},
            {&attackRotary, sampleOnly},
            {&attackCurveRotary, sampleOnly},
            {&releaseRotary, sampleOnly},
            {&releaseCurveRotary, sampleOnly},
            {&gainSlider, sampleOnly},
            {&playButton, {true, false, false, true}},
            {&fitButton, {true, false, false, true}},
            {&pinButton, {true, false, false, true}},
            {&showFxButton, sampleOnly},
            {&sampleEditor, sampleOnly},
            {&fxChain, sampleOnly},
            {&sampleNavigator, {true, false, false, true}},
            {&playbackModeButton, {false, true, false, false}},
            {&loopStartButton, {false, true, false, false}},
            {&loopButton, {false, true, false, false}},
            {&loopEndButton, {false, true, false, false}},
            {&recordButton, {false, false, true, true}},
            {&deviceSettingsButton, {false, false, true, true}},
            {&fileSelector, {false, false, false, true}}};
}

void TovrelAudioProcessorEditor::enablementChanged()
{
    // Passes true, so a selection counts even while a recording is requested.
    const auto c = currentConditions(true);
    for (const auto& [control, groups] : controlGroups)
        control->setEnabled(isControlEnabled(groups, c));

    const bool waveform = c.waveform();
    // Visibility, not enablement, picks which pair of pitch rotaries is shown.
    semitoneRotary.setVisible(!waveform);
    centRotary.setVisible(!waveform);
    waveformSemitoneRotary.setVisible(waveform);
    waveformCentRotary.setVisible(waveform);

    if (c.loaded)
    {
        // With a sample loaded, the right-hand playback button decides: lofi is off only while it
        // is on outside waveform mode, and speed is on only in that same case.
        const bool bungee = playbackModeButton.rightButton.getToggleState();
        lofiButton.setEnabled(!bungee || waveform);
        speedRotary.setEnabled(bungee && !waveform);
        // Mono needs more than one channel to mix down.
        monoButton.setEnabled(processor.sampleBuffer.getNumChannels() > 1);
        linkSampleButton.setEnabled(!c.busy() &&
                                    !processor.sampleBufferNeedsReference(processor.sampleBuffer));
    }
    else
    {
        // Without a sample these four are always disabled.
        for (juce::Component* control : {(juce::Component*)&lofiButton, (juce::Component*)&speedRotary,
                                         (juce::Component*)&monoButton, (juce::Component*)&linkSampleButton})
            control->setEnabled(false);
    }

    const bool showWaveformLabel = c.loaded && waveform;
    waveformModeLabel.setVisible(showWaveformLabel);
    // The overlay is repainted only when its flag actually changes.
    if (showWaveformLabel != editorOverlay.showWaveformMode)
    {
        editorOverlay.showWaveformMode = showWaveformLabel;
        editorOverlay.repaint();
    }

    // The navigator is shown with a sample or with the effects panel; a change re-runs the layout.
    const bool showNavigator = c.loaded || pluginState.showFx.load();
    if (showNavigator != sampleNavigator.isVisible())
    {
        sampleNavigator.setVisible(showNavigator);
        resized();
    }

    // Pre-effects needs a loaded sample and at least one effect switched on.
    preFxButton.setEnabled(c.loaded &&
                           std::any_of(fxEnabled.begin(), fxEnabled.end(), [](bool on) { return on; }));

    statusLabel.setVisible(statusVisible(c));
    // The outline is opaque only while a file is dragged over the editor.
    statusLabel.setColour(juce::Label::outlineColourId,
                          theme.foreground.withAlpha(fileDragActive ? 1.0f : 0.0f));
    const auto text = statusText(c);
    // Empty status text keeps whatever the label showed last.
    if (text.isNotEmpty())
        updateLabel(text);
}

void TovrelAudioProcessorEditor::updateLabel(const juce::String& text)
{
    // Empty text keeps the current text, so callers such as `resized` can only re-centre the
    // label.
    if (text.isNotEmpty())
        statusLabel.setText(text, juce::dontSendNotification);

    juce::AttributedString attributed;
    attributed.append(statusLabel.getText(), statusLabel.getFont());
    juce::TextLayout textLayout;
    // Laying out with unlimited width keeps the text on one line, so the first line's width is the
    // whole text's width.
    textLayout.createLayout(attributed, std::numeric_limits<float>::max());
    const int tw = textLayout.getNumLines() > 0 ? (int)textLayout.getLine(0).getLineBoundsX().getLength() : 0;
    const int fh = (int)statusLabel.getFont().getHeight();
    const int p = layout.R(40);
    const auto& editorArea = layout.sampleEditor;
    // The label is centred on the sample editor area with 40 units of padding on each side. For
    // text 200 wide and a font 20 high with padding 40, it is 280 by 100, and its left edge is 140
    // left of the area's centre.
    statusLabel.setBounds(editorArea.getX() + editorArea.getWidth() / 2 - tw / 2 - p,
                          editorArea.getY() + editorArea.getHeight() / 2 - fh / 2 - p,
                          juce::jmax(0, tw + 2 * p), juce::jmax(0, fh + 2 * p));
}

void TovrelAudioProcessorEditor::fxEnablementChanged()
{
    enablementChanged();
    // The dot is drawn up to 12 units past the button's right edge, so the repaint widens the
    // button by 15 units on each side.
    repaint(layout.showFxButton.expanded(layout.R(15), 0));
}

void TovrelAudioProcessorEditor::helpTextChanged(const juce::String& newText)
{
    // Help text arriving while the editor is hidden is dropped.
    if (!isVisible())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        helpLabel.setText(newText, juce::dontSendNotification);
        return;
    }
    juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
    // From any other thread the update is posted to the message thread. The safe pointer skips it
    // if the editor is deleted before it runs.
    juce::MessageManager::callAsync(
        [editor, newText]
        {
            if (editor != nullptr)
                editor->helpLabel.setText(newText, juce::dontSendNotification);
        });
}

void TovrelAudioProcessorEditor::mouseMove(const juce::MouseEvent& event)
{
    juce::String text;
    // The search walks up from the hovered component and stops at the first one with non-empty
    // text. A custom provider's text is used instead of that component's standard help text. If no
    // ancestor has text, the label is cleared.
    for (auto* c = event.eventComponent; c != nullptr && text.isEmpty(); c = c->getParentComponent())
    {
        if (auto* provider = dynamic_cast<CustomHelpTextProvider*>(c))
            text = provider->getCustomHelpText();
        else
            text = c->getHelpText();
    }
    helpLabel.setText(text, juce::dontSendNotification);
}

void TovrelAudioProcessorEditor::mouseExit(const juce::MouseEvent& event)
{
    // Moving from the editor onto one of its children also counts as an exit here, so the label is
    // cleared only when the pointer is really outside.
    if (!getLocalBounds().contains(event.getEventRelativeTo(this).getPosition()))
        helpLabel.setText({}, juce::dontSendNotification);
}

namespace
{
/** The rotary whose inner part (text box and the like) the event started on, or null. */
juce::Slider* rotaryOwning(const juce::MouseEvent& event, const juce::Array<CustomRotary*>& rotaries)
{
    // Only components whose direct parent is one of the rotaries count; deeper descendants return
    // null.
    if (event.originalComponent == nullptr)
        return nullptr;
    for (auto* rotary : rotaries)
        if (event.originalComponent->getParentComponent() == rotary)
            return rotary;
    return nullptr;
}
} // namespace

void TovrelAudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    if (auto* rotary = rotaryOwning(event, rotaries))
        rotary->mouseDown(event.getEventRelativeTo(rotary));
}

void TovrelAudioProcessorEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (auto* rotary = rotaryOwning(event, rotaries))
        rotary->mouseDrag(event.getEventRelativeTo(rotary));
    // Help text also follows the pointer during a drag.
    mouseMove(event);
}

void TovrelAudioProcessorEditor::mouseUp(const juce::MouseEvent& event)
{
    if (auto* rotary = rotaryOwning(event, rotaries))
        rotary->mouseUp(event.getEventRelativeTo(rotary));
}

void TovrelAudioProcessorEditor::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // A wheel move only marks the debounce; `timerCallback` later decides when scrolling has
    // settled.
    wheelDebounce.wheelMoved();
}

void TovrelAudioProcessorEditor::showFxChanged()
{
    const bool show = pluginState.showFx.load();
    // The window grows by the panel's height, or gives it back, when the content fills its height; a window
    // with bands above and below makes room inside.
    if (show != fxChain.isVisible() && getConstrainedBounds().getHeight() == getHeight())
    {
        const int panel = layout.R(EditorLayout::FX_PANEL_HEIGHT);
        // Without a constrainer, 1600 is used as the upper limit.
        const int maxHeight = getConstrainer() != nullptr ? getConstrainer()->getMaximumHeight() : 1600;
        // The new height is clamped to between 200 and the maximum, so a window near either limit
        // may gain or give back less than a full panel.
        setSize(getWidth(), juce::jlimit(200, maxHeight, getHeight() + (show ? panel : -panel)));
    }
    showFxButton.setHelpText(show ? "Hide the effects chain" : "Show the effects chain");
    // The layout is re-run even when the size did not change, so the effects chain is shown or
    // hidden to match the flag.
    resized();
}
