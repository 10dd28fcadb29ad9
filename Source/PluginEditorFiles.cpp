#include "PluginEditor.h"

namespace
{
/** The first path of the list that the processor can load, or an empty text. */
juce::String firstLoadable(const TovrelAudioProcessor& processor, const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (processor.canLoadFileExtension(path))
            return path;
    return {};
}
} // namespace

bool TovrelAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return firstLoadable(processor, files).isNotEmpty() && !processor.deviceRecorder.shouldRecord.load();
}

void TovrelAudioProcessorEditor::fileDragEnter(const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag(files))
    {
        fileDragActive = true;
        enablementChanged();
    }
}

void TovrelAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    fileDragActive = false;
    enablementChanged();
}

void TovrelAudioProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    if (!isInterestedInFileDrag(files))
        return;
    fileDragActive = false;
    enablementChanged();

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
                                     selector.setCurrentFile(juce::File(editor->pluginState.filePath.load()),
                                                             false, juce::dontSendNotification);
                                     auto recent = selector.getRecentlyUsedFilenames();
                                     recent.removeString(failed);
                                     selector.setRecentlyUsedFilenames(recent);
                                     editor->resetViewOnNextSample = false;
                                 });
}

void TovrelAudioProcessorEditor::loadSample()
{
    if (processor.sampleBuffer.getNumSamples() > 0)
    {
        currentSampleHash = pluginState.sampleHash.load();
        if (!UIDummyParam::isSkippedHost(hostType))
            uiDummyParam.sendUIUpdate();
    }
    resetViewOnNextSample = false;
    processor.resetViewOnLoad = false;
}

void TovrelAudioProcessorEditor::toggleLinkSample() {}

void TovrelAudioProcessorEditor::handleActiveRecording() {}

void TovrelAudioProcessorEditor::startRecording(bool) {}

void TovrelAudioProcessorEditor::promptDeviceSettings(bool) {}

void TovrelAudioProcessorEditor::promptPitchDetection() {}
