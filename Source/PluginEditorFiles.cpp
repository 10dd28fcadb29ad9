/*
 * Loads samples from drags and the file selector, links a sample to a file, records from the input
 * device and starts pitch detection. Both load routes set resetViewOnNextSample before asking the
 * processor to load, and clear it in the completion callback when the load fails. loadSample reads
 * that flag, with the processor's own resetViewOnLoad, and clears both. Recording is switched on
 * through the recorder's flags. handleActiveRecording drains the recorder's queue into
 * recordingBuffer a few changes at a time and redraws. Callbacks that can run after the window has
 * closed reach it through SafePointer and do nothing when it is null.
 */
#include "PluginEditor.h"

namespace
{
/** The first path of the list that the processor can load, or an empty text. */
juce::String firstLoadable(const TovrelAudioProcessor& processor, const juce::StringArray& paths)
{
    // Goes by extension only: for "notes.txt", "kick.wav" it returns "kick.wav" when the processor
    // takes that extension.
    for (const auto& path : paths)
        if (processor.canLoadFileExtension(path))
            return path;
    return {};
}

/** The hash that loading `file` gives the sample: its samples as the loader decodes them. Empty when the
    file cannot be read as a sample. */
juce::String hashAsLoaded(juce::AudioFormatManager& formats, const juce::File& file)
{
    auto reader = createWatchedReader(formats, file);
    if (reader == nullptr)
        return {};
    limitToStoredBytes(*reader, file.getSize());
    // A file with no samples, or in a format that cannot be played, gives no hash.
    if (reader->lengthInSamples <= 0 || !hasPlayableFormat(*reader))
        return {};
    LoaderThread decoder("Link_Read_Back", std::move(reader), true);
    decoder.run(); // here, on the calling thread: the very decoding a load of the file does
    // A decoder that ended without a buffer counts as unreadable, so its hash is not used.
    return decoder.buffer != nullptr ? decoder.hash : juce::String();
}
} // namespace

bool TovrelAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Nothing is loaded past an open prompt or into a recording.
    return firstLoadable(processor, files).isNotEmpty() && !prompt.isPromptOpen() &&
           !processor.deviceRecorder.shouldRecord.load();
}

void TovrelAudioProcessorEditor::fileDragEnter(const juce::StringArray& files, int, int)
{
    // A drag the editor would refuse leaves the window as it was.
    if (isInterestedInFileDrag(files))
    {
        fileDragActive = true;
        enablementChanged();
    }
}

void TovrelAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    // Cleared on every exit, even after an enter that was refused, which leaves the flag false as
    // before.
    fileDragActive = false;
    enablementChanged();
}

void TovrelAudioProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    // Checked again at the drop, as a prompt or a recording may have started since the drag
    // entered.
    if (!isInterestedInFileDrag(files))
        return;
    fileDragActive = false;
    enablementChanged();

    // Set before the load so the new sample shows whole. The callback clears the flag on failure,
    // when the window still exists.
    resetViewOnNextSample = true;
    juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
    processor.loadSampleFromPath(firstLoadable(processor, files), true, "", false,
                                 [editor](bool loaded)
                                 {
                                     if (!loaded && editor != nullptr)
                                         editor->resetViewOnNextSample = false;
                                 });
}

void TovrelAudioProcessorEditor::filenameComponentChanged(juce::FilenameComponent*)
{
    const auto file = fileSelector.getCurrentFile();
    // Same pattern as a drop: the flag asks for a whole view and is undone if the load fails.
    resetViewOnNextSample = true;
    juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
    processor.loadSampleFromPath(file.getFullPathName(), true, "", false,
                                 [editor, failed = file.getFullPathName()](bool loaded)
                                 {
                                     if (loaded || editor == nullptr)
                                         return;
                                     // Back to the file that is loaded, and the one that failed leaves the
                                     // recent list.
                                     auto& selector = editor->fileSelector;
                                     // Shows the State's file path again, without notifying, so
                                     // the listener does not start another load.
                                     selector.setCurrentFile(juce::File(editor->pluginState.filePath.load()),
                                                             false, juce::dontSendNotification);
                                     auto recent = selector.getRecentlyUsedFilenames();
                                     // Removes the failed path by its full name from the recent
                                     // list.
                                     recent.removeString(failed);
                                     selector.setRecentlyUsedFilenames(recent);
                                     editor->resetViewOnNextSample = false;
                                 });
}

void TovrelAudioProcessorEditor::showLoadedSample(bool resetView)
{
    // A view that does not fit this sample (none saved yet, or one of another sample) shows all of it.
    const int start = pluginState.viewStart.load(), end = pluginState.viewEnd.load();
    // With start 100 and end 5000 on a 4800-sample buffer, end is past the last index, so the view
    // is reset. The same happens when start is not below end, as in a 0, 0 view.
    const bool viewFits = 0 <= start && start < end && end < processor.sampleBuffer.getNumSamples();
    sampleEditor.setSample(processor.sampleBuffer, processor.bufferSampleRate, resetView || !viewFits);
    sampleNavigator.setSample(processor.sampleBuffer, processor.bufferSampleRate, resetView || !viewFits);
}

void TovrelAudioProcessorEditor::leaveRecordingMode()
{
    sampleEditor.setRecordingMode(false);
    sampleNavigator.setRecordingMode(false);
    // The recording took the whole view for itself: the loaded sample gets back the view it had.
    pluginState.viewStart.store(viewBeforeRecording.first);
    pluginState.viewEnd.store(viewBeforeRecording.second);
    showLoadedSample(false);
    enablementChanged();
}

void TovrelAudioProcessorEditor::loadSample()
{
    // With an empty buffer the views keep what they show, but recording mode, the prompt and both
    // flags are still cleared.
    if (processor.sampleBuffer.getNumSamples() > 0)
    {
        currentSampleHash = pluginState.sampleHash.load();
        linkSampleButton.setToggleState(pluginState.usingFileReference.load(), juce::dontSendNotification);
        // Either the editor's request or the processor's own resetViewOnLoad resets the view.
        showLoadedSample(resetViewOnNextSample || processor.resetViewOnLoad.load());
        uiDummyParam.sendUIUpdate(); // silent in the hosts that take it for an edit of their own
    }
    sampleEditor.setRecordingMode(false);
    sampleNavigator.setRecordingMode(false);
    prompt.closePrompt();
    resetViewOnNextSample = false;
    processor.resetViewOnLoad = false;
}

void TovrelAudioProcessorEditor::toggleLinkSample()
{
    const auto path = pluginState.filePath.load();
    // Unlinking, or linking a sample whose file still exists, just copies the button's new state
    // into the State.
    if (pluginState.usingFileReference.load() || (path.isNotEmpty() && juce::File(path).existsAsFile()))
    {
        pluginState.usingFileReference.store(linkSampleButton.getToggleState());
        return;
    }

    // The sample has no file yet (a recording): it is saved first, and linked once saved.
    linkSampleButton.setToggleState(false, juce::dontSendNotification);
    auto* owner = &processor;
    juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
    // The callback reaches the processor through owner and the window only through the
    // SafePointer, so a closed window stops only the button and selector updates.
    processor.openFileChooser(
        "Save the sample to a file",
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
            juce::FileBrowserComponent::warnAboutOverwriting,
        [owner, editor](const juce::File& chosen)
        {
            if (chosen == juce::File())
                return; // cancelled
            // The buffer's sample rate is truncated to whole hertz for the file.
            if (!writeSampleAsWav16(chosen, owner->sampleBuffer, (int)owner->bufferSampleRate))
            {
                owner->fileDialogs->tell("The sample was not saved",
                                         "Tovrel could not write " + chosen.getFullPathName() +
                                             ". The preset stays without a link to a file.");
                return;
            }
            // The preset names the hash that loading this file gives (the file holds 16-bit samples), read
            // back from it. The sample in memory plays on as it is, and the host's track keeps its string.
            const auto hash = hashAsLoaded(owner->formatManager, chosen);
            if (hash.isEmpty())
            {
                owner->fileDialogs->tell("The sample was not linked",
                                         "Tovrel could not read back " + chosen.getFullPathName() + ".");
                return;
            }
            // The hash and path are stored before usingFileReference is switched on, so a reader
            // that sees the link also sees the file it names.
            owner->pluginState.sampleHash.store(hash);
            owner->pluginState.filePath.store(chosen.getFullPathName());
            if (editor != nullptr)
            {
                editor->linkSampleButton.setToggleState(true, juce::dontSendNotification);
                editor->fileSelector.setCurrentFile(chosen, true, juce::dontSendNotification);
            }
            owner->pluginState.usingFileReference.store(true);
        },
        true);
}

void TovrelAudioProcessorEditor::startRecording(bool promptIfNoInput)
{
    auto& recorder = processor.deviceRecorder;
    // A recording already running is left alone.
    if (recorder.shouldRecord.load())
        return;
    // Done before asking for the current device, which is read from this manager.
    processor.initializeDeviceManager();

    auto* device = processor.deviceManager.getCurrentAudioDevice();
    // A device with no active input channel cannot record and counts as no input.
    if (device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0)
    {
        recorder.sendToQueue = true;
        recorder.shouldRecord = true;
    }
    else if (promptIfNoInput)
        promptDeviceSettings(true);
}

void TovrelAudioProcessorEditor::promptDeviceSettings(bool startRecordingOnClose)
{
    // The selector is shown inside the prompt and hidden again when the prompt closes.
    inputDeviceSelector.setVisible(true);
    juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
    prompt.openPrompt({&inputDeviceSelector},
                      [editor, startRecordingOnClose]
                      {
                          if (editor == nullptr)
                              return;
                          editor->inputDeviceSelector.setVisible(false);
                          if (startRecordingOnClose)
                              editor->startRecording(false);
                          editor->uiDummyParam.sendUIUpdate();
                      });
}

void TovrelAudioProcessorEditor::handleActiveRecording()
{
    // The capacity and count before draining decide below whether the views need the whole buffer
    // again or only the new range.
    const int capacity = recordingBuffer.getNumSamples();
    const int before = recordedSamples;

    auto& queue = processor.deviceRecorder.recordingQueue;
    // At most five queued changes per call; the rest wait for the next call.
    for (int taken = 0; taken < 5; ++taken)
    {
        auto* change = queue.peek();
        if (change == nullptr)
            break;
        if (change->type == RecordingBufferChange::CLEAR)
        {
            // A clear shrinks the buffer to one empty channel, and only when it is not already so.
            if (recordingBuffer.getNumChannels() != 1 || recordingBuffer.getNumSamples() != 0)
                recordingBuffer.setSize(1, 0);
            recordedSamples = 0;
        }
        else
        {
            const int n = change->buffer.getNumSamples();
            // The capacity at least doubles: 1000 samples holding 900, with 512 arriving, grows to
            // max(2000, 1412) = 2000, keeping the data already recorded.
            if (recordedSamples + n > recordingBuffer.getNumSamples())
                recordingBuffer.setSize(
                    1, juce::jmax(2 * recordingBuffer.getNumSamples(), recordedSamples + n), true, true);
            // A change with no channels becomes n samples of silence.
            if (change->buffer.getNumChannels() > 0)
                recordingBuffer.copyFrom(0, recordedSamples, change->buffer, 0, 0, n);
            else
                recordingBuffer.clear(0, recordedSamples, n);
            recordedSamples += n;
        }
        // The change is popped only after it is copied; peek leaves it in the queue until then.
        queue.pop();
    }

    // A grown or cleared buffer is handed to the views again, with a sample rate of 0; otherwise
    // only the newly recorded range is redrawn.
    if (recordingBuffer.getNumSamples() != capacity)
    {
        sampleEditor.setSample(recordingBuffer, 0, false);
        sampleNavigator.setSample(recordingBuffer, 0, false);
    }
    else if (recordedSamples != before)
    {
        sampleEditor.sampleUpdated(before, recordedSamples);
        sampleNavigator.sampleUpdated(before, recordedSamples);
    }
}

void TovrelAudioProcessorEditor::promptPitchDetection()
{
    juce::Component::SafePointer<TovrelAudioProcessorEditor> editor(this);
    // The prompt holds the waveform editor; closing it any other way cancels the bounds selection.
    prompt.openPrompt({&sampleEditor},
                      [editor]
                      {
                          if (editor == nullptr)
                              return;
                          editor->sampleEditor.cancelBoundsSelection();
                          editor->enablementChanged();
                      });
    sampleEditor.promptBoundsSelection(
        [editor](int start, int end)
        {
            if (editor == nullptr)
                return;
            // Detection runs over the chosen start and end sample positions, and the prompt closes
            // once it has started.
            editor->processor.startPitchDetectionRoutine(start, end);
            editor->enablementChanged();
            editor->prompt.closePrompt();
        });
}
