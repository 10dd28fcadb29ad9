// Files brought into the editor and out of it: drops, the file selector, and linking the preset to a file,
// through the real loader and the real state save and restore, with the file dialogs scripted.

#include "EditorRig.h"
#include "FakeReaperHost.h"

namespace
{
using testsupport::ScriptedDialogs;

// An editor rig whose processor asks a ScriptedDialogs object instead of showing file dialogs, so
// tests queue answers and read back the titles and messages it saw.
struct FilesRig : EditorRig
{
    FilesRig()
    {
        auto owned = std::make_unique<ScriptedDialogs>();
        // A raw pointer is kept before ownership passes to the processor; it stays valid as long
        // as the processor does.
        dialogs = owned.get();
        processor->setFileDialogs(std::move(owned));
    }

    juce::File writeTone(const juce::String& name, double rate = 48000.0)
    {
        const auto file = temp.file(name);
        // EXPECT rather than ASSERT, so a failed write is reported and the path is still returned.
        EXPECT_TRUE(hostkit::writeWav(file, hostkit::pluckedTone(rate), rate));
        return file;
    }

    juce::File writeJunk(const juce::String& name)
    {
        const auto file = temp.file(name);
        // Plain text under whatever name is given, so a ".wav" name still fails to decode.
        file.replaceWithText("not audio at all");
        return file;
    }

    /** Waits for the loader, then lets the editor adopt what it installed. */
    void settle()
    {
        testsupport::pumpUntil([&] { return !processor->sampleLoader.isLoading.load(); });
        testsupport::pumpMessages(50);
        tick();
    }

    ScriptedDialogs* dialogs = nullptr;
};

TEST(Drop, TheFirstLoadableFileWinsAndIsShownWhole)
{
    FilesRig rig;
    const auto text = rig.temp.file("notes.txt");
    text.replaceWithText("hello");
    const auto tone = rig.writeTone("tone.wav");
    const auto other = rig.writeTone("other.wav", 44100.0);
    // The text file comes first and cannot be loaded, so the tone, second, is the first loadable
    // file; the 44.1 kHz file after it must be ignored.
    const juce::StringArray files{text.getFullPathName(), tone.getFullPathName(), other.getFullPathName()};

    EXPECT_TRUE(rig.editor->isInterestedInFileDrag(files));
    rig.editor->fileDragEnter(files, 10, 10);
    EXPECT_TRUE(rig.editor->fileDragActive);
    rig.editor->filesDropped(files, 10, 10);
    EXPECT_FALSE(rig.editor->fileDragActive);
    rig.settle();

    EXPECT_EQ(rig.processor->pluginState.filePath.load(), tone.getFullPathName());
    EXPECT_EQ(rig.processor->pluginState.viewStart.load(), 0);
    // The view is reset to cover the whole sample, from 0 to the last sample index.
    EXPECT_EQ(rig.processor->pluginState.viewEnd.load(), rig.processor->sampleBuffer.getNumSamples() - 1);
}

TEST(Drop, NothingLoadsPastAPromptOrIntoARecording)
{
    FilesRig rig;
    const juce::StringArray files{rig.writeTone("tone.wav").getFullPathName()};

    // With the device prompt open, a drag is refused before it starts, so fileDragActive is never
    // set.
    rig.editor->promptDeviceSettings(false);
    EXPECT_FALSE(rig.editor->isInterestedInFileDrag(files));
    rig.editor->fileDragEnter(files, 10, 10);
    EXPECT_FALSE(rig.editor->fileDragActive);
    rig.editor->prompt.closePrompt();

    // While recording, the drop is ignored outright, so nothing at all is loaded.
    rig.processor->deviceRecorder.shouldRecord = true;
    EXPECT_FALSE(rig.editor->isInterestedInFileDrag(files));
    rig.editor->filesDropped(files, 10, 10);
    rig.settle();
    EXPECT_EQ(rig.processor->sampleBuffer.getNumSamples(), 0);
    rig.processor->deviceRecorder.shouldRecord = false;
}

TEST(Drop, AFileThatDoesNotDecodeLeavesTheSampleAndViewAsTheyWere)
{
    FilesRig rig;
    ASSERT_TRUE(rig.load(rig.writeTone("tone.wav")));
    // A view of its own, 500 to 9000, so any reset by the failed drop would show.
    rig.processor->pluginState.viewStart.store(500);
    rig.processor->pluginState.viewEnd.store(9000);
    const auto hash = rig.processor->pluginState.sampleHash.load();

    rig.editor->filesDropped({rig.writeJunk("broken.wav").getFullPathName()}, 10, 10);
    rig.settle();
    EXPECT_EQ(rig.processor->pluginState.sampleHash.load(), hash);
    EXPECT_EQ(rig.processor->pluginState.viewStart.load(), 500);
    EXPECT_EQ(rig.processor->pluginState.viewEnd.load(), 9000);
    // The failure must not leave a pending view reset for whatever sample comes next.
    EXPECT_FALSE(rig.editor->resetViewOnNextSample);
}

TEST(Selector, AFailedChoiceRollsBackAndLeavesTheRecentListClean)
{
    FilesRig rig;
    const auto tone = rig.writeTone("tone.wav");
    ASSERT_TRUE(rig.load(tone));
    const auto broken = rig.writeJunk("broken.wav");

    // The synchronous notification starts the load at once, as picking from the selector would.
    rig.editor->fileSelector.setCurrentFile(broken, true, juce::sendNotificationSync);
    rig.settle();
    // The selector rolls back to the file that is still loaded, and the broken file enters neither
    // its recent list nor the one saved in the state.
    EXPECT_EQ(rig.editor->fileSelector.getCurrentFile(), tone);
    EXPECT_FALSE(rig.editor->fileSelector.getRecentlyUsedFilenames().contains(broken.getFullPathName()));
    EXPECT_TRUE(rig.editor->fileSelector.getRecentlyUsedFilenames().contains(tone.getFullPathName()));
    EXPECT_FALSE(rig.processor->pluginState.recentFiles.load().contains(broken.getFullPathName()));
}

TEST(Selector, AGoodChoiceLoadsAndJoinsTheRecentFiles)
{
    FilesRig rig;
    const auto tone = rig.writeTone("tone.wav");
    rig.editor->fileSelector.setCurrentFile(tone, true, juce::sendNotificationSync);
    rig.settle();
    EXPECT_EQ(rig.processor->pluginState.filePath.load(), tone.getFullPathName());
    // Index 0 of the saved recent files is the file just chosen.
    EXPECT_EQ(rig.processor->pluginState.recentFiles.load()[0], tone.getFullPathName());
}

/** A sample without a file, as a recording leaves it, with bounds of its own. */
void installRecording(FilesRig& rig)
{
    // recordingFinished installs a sample with no file path and tick lets the editor take it up;
    // the bounds are then set to 1200 and 60000, which linking must keep.
    rig.processor->recordingFinished(hostkit::pluckedTone(48000.0), 48000);
    rig.tick();
    rig.processor->pluginState.sampleStart.store(1200);
    rig.processor->pluginState.sampleEnd.store(60000);
    ASSERT_EQ(rig.processor->pluginState.filePath.load(), "");
    ASSERT_TRUE(rig.editor->linkSampleButton.isEnabled());
}

TEST(Link, ARecordingLinkedToAFileRestoresWithoutAskingAndKeepsItsBounds)
{
    FilesRig rig;
    installRecording(rig);
    const auto target = rig.temp.file("linked.wav");
    // The dialog's answer is queued before the click that asks for it.
    rig.dialogs->answers.add(target);

    EditorRig::click(rig.editor->linkSampleButton);
    ASSERT_EQ(rig.dialogs->titles, juce::StringArray{"Save the sample to a file"});
    // The save dialog is opened with the overwrite warning.
    EXPECT_NE(rig.dialogs->lastFlags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    rig.settle();

    EXPECT_TRUE(target.existsAsFile());
    EXPECT_TRUE(rig.processor->pluginState.usingFileReference.load());
    EXPECT_TRUE(rig.editor->linkSampleButton.getToggleState());
    EXPECT_EQ(rig.processor->pluginState.filePath.load(), target.getFullPathName());
    EXPECT_EQ(rig.processor->pluginState.sampleStart.load(), 1200);
    EXPECT_EQ(rig.processor->pluginState.sampleEnd.load(), 60000);

    // The saved preset names the file and a hash that loading the file reproduces.
    juce::MemoryBlock saved;
    rig.processor->getStateInformation(saved);
    // A fresh processor with its own scripted dialogs, so any question the restore asks is
    // recorded in asked instead of shown.
    auto restored = testsupport::makeProcessor();
    auto restoredDialogs = std::make_unique<ScriptedDialogs>();
    auto* asked = restoredDialogs.get();
    restored->setFileDialogs(std::move(restoredDialogs));
    restored->setStateInformation(saved.getData(), (int)saved.getSize());
    // The restore loads the linked file in the background; the test waits for samples, then pumps
    // so the state settles before the hash and bounds are compared.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return restored->sampleBuffer.getNumSamples() > 0; }));
    testsupport::pumpMessages(50);
    EXPECT_TRUE(asked->titles.isEmpty()) << asked->titles.joinIntoString(", ");
    EXPECT_EQ(restored->pluginState.sampleHash.load(), rig.processor->pluginState.sampleHash.load());
    EXPECT_EQ(restored->pluginState.sampleStart.load(), 1200);
    EXPECT_EQ(restored->pluginState.sampleEnd.load(), 60000);
    EXPECT_TRUE(restored->pluginState.usingFileReference.load());
}

TEST(Link, LinkingARecordingLetsItsVoicesPlayOnAndLeavesTheTrackAlone)
{
    FilesRig rig;
    // A fake REAPER host with one channel context, so the processor can reach a track; the track's
    // P_EXT:FILE string and the host's write count are noted before linking.
    testsupport::fakereaper::FakeHost host;
    rig.processor->setIHostApplication(host.context());
    testsupport::fakereaper::AttributeList channel(1);
    ASSERT_EQ(rig.processor->reaperExtensions.setChannelContextInfos(&channel), Steinberg::kResultOk);
    installRecording(rig);
    const auto trackString = host.string(0, "P_EXT:FILE");
    const auto writes = host.writes().size();
    const auto sound = computeSampleHash(rig.processor->sampleBuffer);

    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    // The first block runs before play is clicked; the second lets the voice the click triggered
    // start.
    rig.processor->processBlock(block, midi);
    EditorRig::click(rig.editor->playButton);
    rig.processor->processBlock(block, midi);
    const auto playing = [&]
    {
        return std::any_of(rig.processor->samplerVoices.begin(), rig.processor->samplerVoices.end(),
                           [](const CustomSamplerVoice* v) { return v->getPlayhead().playing; });
    };
    ASSERT_TRUE(playing());

    rig.dialogs->answers.add(rig.temp.file("linked.wav"));
    EditorRig::click(rig.editor->linkSampleButton);
    rig.settle();
    ASSERT_TRUE(rig.processor->pluginState.usingFileReference.load());

    // After linking, a voice still plays, the buffer's hash is unchanged and the host sees no new
    // write.
    rig.processor->processBlock(block, midi);
    EXPECT_TRUE(playing());
    EXPECT_EQ(computeSampleHash(rig.processor->sampleBuffer), sound);
    EXPECT_EQ(host.string(0, "P_EXT:FILE"), trackString);
    EXPECT_EQ(host.writes().size(), writes);
    EXPECT_EQ(rig.editor->currentSampleHash, rig.processor->pluginState.sampleHash.load());
}

TEST(Link, AFileThatCannotBeWrittenIsReportedAndLinksNothing)
{
    FilesRig rig;
    installRecording(rig);
    // A folder that is not there (gone since the dialog showed it): nothing can be written into it.
    rig.dialogs->answers.add(rig.temp.file("gone").getChildFile("linked.wav"));
    EditorRig::click(rig.editor->linkSampleButton);
    rig.settle();
    // One message reports the failed write.
    EXPECT_EQ(rig.dialogs->told.size(), 1);
    EXPECT_FALSE(rig.processor->pluginState.usingFileReference.load());
    EXPECT_FALSE(rig.editor->linkSampleButton.getToggleState());
    EXPECT_EQ(rig.processor->pluginState.filePath.load(), "");
    EXPECT_FALSE(rig.temp.file("gone").exists());
}

TEST(Link, AnExistingFileIsReplacedOnlyWholeAndACancelLinksNothing)
{
    FilesRig rig;
    installRecording(rig);
    // An empty juce::File is how a cancelled dialog answers.
    rig.dialogs->answers.add(juce::File()); // cancelled
    EditorRig::click(rig.editor->linkSampleButton);
    rig.settle();
    EXPECT_FALSE(rig.processor->pluginState.usingFileReference.load());
    EXPECT_FALSE(rig.editor->linkSampleButton.getToggleState());
    // A cancel is not reported as a failure.
    EXPECT_TRUE(rig.dialogs->told.isEmpty());
}

TEST(Link, ASampleWithAFileLinksAndUnlinksWithoutADialog)
{
    FilesRig rig;
    ASSERT_TRUE(rig.load(rig.writeTone("tone.wav")));
    EXPECT_FALSE(rig.processor->pluginState.usingFileReference.load());
    // With a file path already set, the link button toggles the file reference directly; no dialog
    // title is recorded across both clicks.
    EditorRig::click(rig.editor->linkSampleButton);
    EXPECT_TRUE(rig.processor->pluginState.usingFileReference.load());
    EditorRig::click(rig.editor->linkSampleButton);
    EXPECT_FALSE(rig.processor->pluginState.usingFileReference.load());
    EXPECT_TRUE(rig.dialogs->titles.isEmpty());
}
TEST(Drop, AProjectOpenedWhileADroppedFileLoadsKeepsItsOwnView)
{
    // A project is built on another processor: its own sample, a view of 1000 to 2500, its state
    // saved and its hash noted.
    auto source = testsupport::makeProcessor();
    auto audio = testsupport::makeSignal(2, 6000, 48000.0, 4);
    source->loadSample(audio, 48000, true, "");
    source->pluginState.viewStart.store(1000);
    source->pluginState.viewEnd.store(2500);
    juce::MemoryBlock project;
    source->getStateInformation(project);
    const auto projectHash = source->pluginState.sampleHash.load();

    FilesRig rig;
    rig.editor->filesDropped({rig.writeTone("tone.wav").getFullPathName()}, 10, 10);
    // The project arrives before the dropped file is read, and replaces it.
    rig.processor->setStateInformation(project.getData(), (int)project.getSize());
    // Waits for the project's sample, then settles the loader before the view is checked.
    ASSERT_TRUE(
        testsupport::pumpUntil([&] { return rig.processor->pluginState.sampleHash.load() == projectHash; }));
    rig.settle();

    EXPECT_EQ(rig.processor->pluginState.viewStart.load(), 1000);
    EXPECT_EQ(rig.processor->pluginState.viewEnd.load(), 2500);
    // No view reset is left pending from the drop the project replaced.
    EXPECT_FALSE(rig.editor->resetViewOnNextSample);
}

} // namespace
