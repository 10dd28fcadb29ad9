#include "PluginEditor.h"

EditorConditions TovrelAudioProcessorEditor::currentConditions(bool askSelection) const
{
    EditorConditions c;
    c.loaded = processor.sampleBuffer.getNumSamples() > 0;
    c.loading = processor.sampleLoader.isLoading.load();
    c.recordRequested = processor.deviceRecorder.shouldRecord.load();
    c.selecting = askSelection && false;
    c.recordingMode = false;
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
        if (fileSelector.getCurrentFileText() != path)
        {
            fileSelector.setCurrentFile(juce::File(path), true, juce::dontSendNotification);
            pluginState.recentFiles.store(fileSelector.getRecentlyUsedFilenames());
        }
        resized();
    }

    // Play or halt: the first voice found playing decides.
    const bool wasPlaying = voicesPlaying;
    voicesPlaying = std::any_of(samplerVoices.begin(), samplerVoices.end(),
                                [](const CustomSamplerVoice* voice) { return voice->isVoiceActive(); });
    if (voicesPlaying != wasPlaying)
    {
        playButton.setShape(voicesPlaying ? haltShape : playShape, false, true, false);
        playButton.repaint();
        playButton.setCustomHelpText(voicesPlaying ? haltHelpText : playHelpText);
    }

    const auto conditions = currentConditions(false);
    if (conditions.waveformPill() != editorOverlay.showWaveformMode)
    {
        editorOverlay.showWaveformMode = conditions.waveformPill();
        editorOverlay.repaint();
    }

    if (wheelDebounce.tick(pluginState.viewStart.load(), pluginState.viewEnd.load(),
                           juce::Component::isMouseButtonDownAnywhere()))
        uiDummyParam.sendUIUpdate();

    enablementChanged();
}

void TovrelAudioProcessorEditor::enablementChanged()
{
    auto c = currentConditions(true);

    ControlGroups needsSample{true, false, false, false};
    juce::ignoreUnused(needsSample);

    const bool waveform = c.loaded && c.waveform();
    semitoneRotary.setVisible(!waveform);
    centRotary.setVisible(!waveform);
    waveformSemitoneRotary.setVisible(waveform);
    waveformCentRotary.setVisible(waveform);

    const bool showWaveformLabel = c.loaded && c.waveform();
    waveformModeLabel.setVisible(showWaveformLabel);

    statusLabel.setVisible(statusVisible(c));
    statusLabel.setColour(juce::Label::outlineColourId,
                          theme.foreground.withAlpha(fileDragActive ? 1.0f : 0.0f));
    updateLabel(statusText(c));
}

void TovrelAudioProcessorEditor::updateLabel(const juce::String& text)
{
    if (text.isNotEmpty())
        statusLabel.setText(text, juce::dontSendNotification);

    juce::AttributedString attributed;
    attributed.append(statusLabel.getText(), statusLabel.getFont());
    juce::TextLayout textLayout;
    textLayout.createLayout(attributed, std::numeric_limits<float>::max());
    const int tw = textLayout.getNumLines() > 0 ? (int)textLayout.getLine(0).getLineBoundsX().getLength() : 0;
    const int fh = (int)statusLabel.getFont().getHeight();
    const int p = layout.R(40);
    const auto& editorArea = layout.sampleEditor;
    statusLabel.setBounds(editorArea.getX() + editorArea.getWidth() / 2 - tw / 2 - p,
                          editorArea.getY() + editorArea.getHeight() / 2 - fh / 2 - p,
                          juce::jmax(0, tw + 2 * p), juce::jmax(0, fh + 2 * p));
}

void TovrelAudioProcessorEditor::fxEnablementChanged()
{
    enablementChanged();
    repaint(layout.showFxButton.expanded(layout.R(15), 0));
}

void TovrelAudioProcessorEditor::helpTextChanged(const juce::String& newText)
{
    if (!isVisible())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        helpLabel.setText(newText, juce::dontSendNotification);
        return;
    }
    juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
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
    if (!getLocalBounds().contains(event.getEventRelativeTo(this).getPosition()))
        helpLabel.setText({}, juce::dontSendNotification);
}

namespace
{
/** The rotary whose inner part (text box and the like) the event started on, or null. */
juce::Slider* rotaryOwning(const juce::MouseEvent& event, const juce::Array<CustomRotary*>& rotaries)
{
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
    mouseMove(event);
}

void TovrelAudioProcessorEditor::mouseUp(const juce::MouseEvent& event)
{
    if (auto* rotary = rotaryOwning(event, rotaries))
        rotary->mouseUp(event.getEventRelativeTo(rotary));
}

void TovrelAudioProcessorEditor::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    wheelDebounce.wheelMoved();
}
