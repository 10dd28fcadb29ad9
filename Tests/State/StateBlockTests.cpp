// Saving and restoring: the block's layout, the sample embedded or referenced, a missing file, a save while
// a sample is installed.

#include "StateSupport.h"

#include <array>
#include <thread>

using namespace statetests;
using testsupport::ScriptedDialogs;
using testsupport::TempFolder;

namespace
{
// Wraps the block's WAV bytes in a stream that refers to them without copying, so `parsed` must
// outlive the returned reader. The reader takes ownership of the stream, and the result is null
// when the bytes are not a WAV the format accepts.
std::unique_ptr<juce::AudioFormatReader> readEmbeddedWav(const hostkit::StateBlock& parsed)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(new juce::MemoryInputStream(parsed.wav, false), true));
}
} // namespace

TEST(StateBlock, LayoutWithAnEmbeddedSixteenBitWav)
{
    // Builds a 3000-frame stereo sample at 44100 Hz and saves it embedded. The reader below must
    // then report 16 bits, 2 channels, 3000 frames and 44100 Hz.
    auto processor = makeProcessor();
    auto sample = makeSignal(2, 3000, 44100.0);
    processor->loadSample(sample, 44100, true, "");
    const auto block = save(*processor);

    const auto parsed = hostkit::parseStateBlock(block);
    ASSERT_TRUE(parsed.valid);
    EXPECT_TRUE(parsed.tree.hasType("Parameters"));

    // The tree's property names are listed in the order the save must write them.
    const char* keys[] = {
        "Width",        "Height",        "File Path",   "Sample Hash", "Using File Reference",
        "Recent Files", "UI View Start", "UI View End", "Pin View",    "Primary Channel",
        "Sample Start", "Sample End",    "Loop Start",  "Loop End",    "Show FX",
        "Dark Mode"};
    // Both the count and the order are checked, so adding, dropping or reordering a property in
    // the save fails here.
    ASSERT_EQ(parsed.tree.getNumProperties(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(parsed.tree.getPropertyName(i).toString(), juce::String(keys[i]));
    // The hash written into the tree is the processor's stored hash, not one recomputed from the
    // embedded 16-bit audio.
    EXPECT_EQ(parsed.tree.getProperty("Sample Hash").toString(), processor->pluginState.sampleHash.load());

    auto reader = readEmbeddedWav(parsed);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->lengthInSamples, 3000);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    // The embedded WAV carries no metadata chunks.
    EXPECT_TRUE(reader->metadataValues.getAllKeys().isEmpty());
}

// Covers two cases: a processor with no sample, and one whose sample is marked as a file
// reference. Both must save an empty WAV part.
TEST(StateBlock, NoWavWithoutASampleOrWithAFileReference)
{
    auto processor = makeProcessor();
    EXPECT_EQ(hostkit::parseStateBlock(save(*processor)).wav.getSize(), 0u);

    auto sample = makeSignal(1, 1000, 48000.0);
    processor->loadSample(sample, 48000, true, "");
    processor->pluginState.usingFileReference.store(true);
    EXPECT_EQ(hostkit::parseStateBlock(save(*processor)).wav.getSize(), 0u);
}

// Sets the recent files out of alphabetical order, so a save that sorted them would stop matching
// its own output.
TEST(StateBlock, SavingTwiceIsByteIdenticalAndAddsNoUndoStep)
{
    auto processor = makeProcessor();
    auto sample = makeSignal(2, 2000, 48000.0);
    processor->loadSample(sample, 48000, true, "");
    processor->pluginState.recentFiles.store({"/b.wav", "/a.wav"});
    const auto first = save(*processor);
    // The undo history is cleared after the first save, so any action recorded by the second save
    // would show in the checks below.
    processor->undoManager.clearUndoHistory();

    const auto second = save(*processor);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(processor->undoManager.canUndo());
    // The second save must also leave nothing pending in an open transaction, not only nothing
    // undoable.
    EXPECT_EQ(processor->undoManager.getNumActionsInCurrentTransaction(), 0);
}

// Each malformed case is restored into a fresh processor. Both the parameter and the width must
// stay at the defaults `makeProcessor` gives: 0 semitones and width 0.
TEST(Restore, MalformedBlocksChangeNothing)
{
    auto source = makeProcessor();
    setParameter(*source, "Semitone Tuning", 5.0f);
    source->pluginState.width.store(640);
    const auto good = save(*source);

    // Grows or shrinks the good block by `delta` bytes, zero-filling when it grows. The header
    // sizes then disagree with the payload by exactly that many bytes.
    const auto withLength = [&](int delta)
    {
        juce::MemoryBlock b(good);
        b.setSize((size_t)((int)b.getSize() + delta), true);
        return b;
    };
    // Overwrites the tree-size and WAV-size fields, the first two 4-byte ints, while leaving the
    // payload untouched.
    const auto withSizes = [&](int treeSize, int wavSize)
    {
        juce::MemoryBlock b(good);
        juce::ByteOrder::littleEndianInt(b.getData());
        std::memcpy(b.getData(), &treeSize, 4);
        std::memcpy(static_cast<char*>(b.getData()) + 4, &wavSize, 4);
        return b;
    };
    // Builds a block whose tree is the type name followed by the given raw bytes. The block has no
    // WAV part, and its sizes are written to match, so only the tree's contents can make it fail.
    const auto handMade = [](std::initializer_list<int> treeBytes)
    {
        juce::MemoryOutputStream tree;
        tree.writeString("Parameters");
        for (int b : treeBytes)
            tree.writeByte((char)b);
        juce::MemoryOutputStream out;
        out.writeInt((int)tree.getDataSize());
        out.writeInt(0);
        out.write(tree.getData(), tree.getDataSize());
        return out.getMemoryBlock();
    };
    // Keeps the original 8-byte header, so the sizes still add up, but replaces every payload byte
    // with `i * 7` truncated to a char. Only the tree parse can reject this block.
    juce::MemoryBlock garbage(good);
    for (size_t i = 8; i < garbage.getSize(); ++i)
        garbage[i] = (char)(i * 7);

    // For both negative cases the two sizes still sum to the payload length. For example, -5 +
    // (size - 3) = size - 8, so the sign alone must cause the rejection.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"eight zero bytes", juce::MemoryBlock(8, true)},
        {"one byte too many", withLength(1)},
        {"one byte too few", withLength(-1)},
        {"negative tree size", withSizes(-5, (int)good.getSize() - 3)},
        {"negative wav size", withSizes((int)good.getSize(), -8)},
        {"tree that does not parse", garbage},
        {"four bytes", juce::MemoryBlock(4, true)},
        // Counts that claim far more than the bytes hold must not make the reader allocate or loop for them.
        {"two billion children", handMade({0, 4, 0xff, 0xff, 0xff, 0x7f})},
        {"an array of two billion values", handMade({1, 'x', 0, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0})},
    };
    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE(name);
        auto target = makeProcessor();
        restore(*target, block);
        EXPECT_EQ(parameterValue(*target, "Semitone Tuning"), 0.0f);
        EXPECT_EQ(target->pluginState.width.load(), 0);
    }
    // After the failures, a fresh processor must tolerate a null pointer with zero length, and a
    // later good restore must still apply both values.
    auto target = makeProcessor();
    target->setStateInformation(nullptr, 0);
    restore(*target, good);
    EXPECT_EQ(parameterValue(*target, "Semitone Tuning"), 5.0f);
    EXPECT_EQ(target->pluginState.width.load(), 640);
}

// The saved block comes from a processor with no sample, so it carries neither a WAV nor a file
// reference. Restoring it must apply the parameter, dark mode and height, but keep the target's
// own 5000-frame sample, hash and bounds.
TEST(Restore, WithoutWavOrReferenceKeepsTheLoadedSampleAndItsBounds)
{
    auto source = makeProcessor();
    setParameter(*source, "Cent Tuning", -30.0f);
    source->pluginState.darkMode.store(true);
    source->pluginState.height.store(480);
    const auto block = save(*source);

    auto target = makeProcessor();
    auto sample = makeSignal(1, 5000, 48000.0);
    target->loadSample(sample, 48000, true, "");
    // Sets view 1 to 4000, sample 10 to 4000 and loop 5 to 4500. These differ from what a new
    // sample would get, so a reset would show.
    setBounds(*target, 1, 4000, 10, 4000, 5, 4500);
    const auto hash = target->pluginState.sampleHash.load();

    restore(*target, block);
    // The predicate never succeeds, so the message loop runs for the whole timeout. Any
    // asynchronous load the restore started has had time to land before the checks.
    testsupport::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(target->sampleBuffer.getNumSamples(), 5000);
    EXPECT_EQ(target->pluginState.sampleHash.load(), hash);
    EXPECT_EQ(bounds(*target), (std::array<int, 6>{1, 4000, 10, 4000, 5, 4500}));
    EXPECT_EQ(parameterValue(*target, "Cent Tuning"), -30.0f);
    EXPECT_TRUE(target->pluginState.darkMode.load());
    EXPECT_EQ(target->pluginState.height.load(), 480);
}

// Builds a WAV by hand that no writer would produce, then pairs it with a valid tree from a real
// save.
TEST(Restore, AnEmbeddedWavClaimingHundredsOfChannelsInstallsNothing)
{
    // An extensible format chunk for 200 channels, then a few frames: JUCE's WAV reader names that many
    // channels with values past the end of its channel-type enumeration, so the plug-in must refuse the WAV
    // before that reader parses it.
    juce::MemoryOutputStream wav;
    const int channels = 200;
    wav.write("RIFF", 4);
    // The RIFF size counts "WAVE" (4), the fmt chunk header (8) and body (40), and the data chunk
    // header (8) plus 200 channels × 2 bytes × 4 frames. That gives 4 + 8 + 40 + 8 + 1600 = 1660.
    wav.writeInt(4 + 8 + 40 + 8 + channels * 2 * 4);
    wav.write("WAVEfmt ", 8);
    // The fmt body is 40 bytes: 16 for the basic fields, 2 for the extension size (22), and the 22
    // extension bytes.
    wav.writeInt(40);
    wav.writeShort((short)0xfffe);
    wav.writeShort((short)channels);
    wav.writeInt(48000);
    // The byte rate is 48000 × 200 × 2 = 19,200,000, and the block align that follows is 200 × 2 =
    // 400 bytes per frame.
    wav.writeInt(48000 * channels * 2);
    wav.writeShort((short)(channels * 2));
    wav.writeShort(16);
    wav.writeShort(22);
    wav.writeShort(16);
    wav.writeInt(0); // no speaker positions
    const unsigned char pcm[] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    wav.write(pcm, sizeof(pcm));
    wav.write("data", 4);
    // The data chunk holds 1600 bytes, which the loop fills as 800 zero shorts.
    wav.writeInt(channels * 2 * 4);
    for (int i = 0; i < channels * 4; ++i)
        wav.writeShort(0);

    auto source = makeProcessor();
    auto saved = makeSignal(2, 3000, 48000.0);
    source->loadSample(saved, 48000, true, "");
    const auto tree = hostkit::parseStateBlock(save(*source)).tree;

    auto target = makeProcessor();
    auto sample = makeSignal(1, 5000, 48000.0);
    target->loadSample(sample, 48000, true, "");
    // The target's 5000-frame sample and hash must both survive the refused WAV.
    const auto hash = target->pluginState.sampleHash.load();
    restore(*target, hostkit::makeStateBlock(tree, wav.getMemoryBlock()));
    testsupport::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(target->sampleBuffer.getNumSamples(), 5000);
    EXPECT_EQ(target->pluginState.sampleHash.load(), hash);
}

// The target runs at 48000 Hz while the saved sample is 44100 Hz. The restored buffer must take
// the WAV's own rate, not the processor's.
TEST(Restore, EmbeddedSampleKeepsTheSavedHashAndBounds)
{
    auto source = makeProcessor();
    auto sample = makeSignal(2, 6000, 44100.0);
    const auto original = sample;
    source->loadSample(sample, 44100, true, "");
    setBounds(*source, 100, 5000, 200, 4000, 150, 5500);
    source->pluginState.recentFiles.store({"/newest.wav", "/older.wav", "/oldest.wav"});
    const auto savedHash = source->pluginState.sampleHash.load();
    const auto block = save(*source);

    auto target = makeProcessor(48000.0);
    restore(*target, block);
    // Waits until the load installs the saved hash, which marks the embedded sample as in place.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return target->pluginState.sampleHash.load() == savedHash; }));
    // The audio came back at 16 bits, so hashing the buffer gives a different value. The processor
    // must keep the saved hash rather than recompute it.
    EXPECT_NE(computeSampleHash(target->sampleBuffer), savedHash); // 16-bit data read back
    EXPECT_EQ(target->sampleBuffer.getNumSamples(), 6000);
    EXPECT_EQ(target->bufferSampleRate, 44100.0f);
    EXPECT_EQ(bounds(*target), (std::array<int, 6>{100, 5000, 200, 4000, 150, 5500}));
    EXPECT_EQ(target->pluginState.recentFiles.load(),
              (juce::StringArray{"/newest.wav", "/older.wav", "/oldest.wav"}));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 6000; i += 37)
            ASSERT_NEAR(target->sampleBuffer.getSample(c, i), original.getSample(c, i), 1.0f / 16384.0f);

    // Saving again writes the same hash, and a second restore of the same block reads no audio.
    EXPECT_EQ(hostkit::parseStateBlock(save(*target)).tree.getProperty("Sample Hash").toString(), savedHash);
    // The test uses the number of names the loader reports as a count of loads started. An
    // unchanged count shows that the second restore matched the hash and read no audio.
    const auto loadsBefore = target->sampleLoader.getThreadNames().size();
    restore(*target, block);
    EXPECT_EQ(target->sampleLoader.getThreadNames().size(), loadsBefore);
    EXPECT_EQ(bounds(*target), (std::array<int, 6>{100, 5000, 200, 4000, 150, 5500}));
}

TEST(Restore, FileReferenceReloadsTheFileAndChecksItsHash)
{
    TempFolder temp;
    const auto file = temp.file("referenced.wav");
    // Writes a 4000-frame mono 24-bit WAV to disk for the source to load by path.
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(1, 4000, 48000.0), 48000.0, "WAV", 24));

    auto source = makeProcessor();
    ASSERT_TRUE(testsupport::loadAndWait(*source, file));
    source->pluginState.usingFileReference.store(true);
    setBounds(*source, 0, 3999, 10, 3000, 0, 3999);
    const auto block = save(*source);
    // A referenced sample is saved by path only, so the block has no WAV part.
    EXPECT_EQ(hostkit::parseStateBlock(block).wav.getSize(), 0u);

    auto target = makeProcessor();
    restore(*target, block);
    // The target must find the file at the saved path, load it, and reach the same hash as the
    // source.
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] { return target->pluginState.sampleHash.load() == source->pluginState.sampleHash.load(); }));
    EXPECT_EQ(target->pluginState.filePath.load(), file.getFullPathName());
    EXPECT_EQ(bounds(*target), (std::array<int, 6>{0, 3999, 10, 3000, 0, 3999}));
}

// The fixture saves a state that refers to a 24-bit stereo file by path and then moves the file.
// The target already holds a 1234-frame sample, so each test can tell whether the restore replaced
// it.
class MissingFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        original = temp.file("lost take.wav");
        ASSERT_TRUE(
            testsupport::writeAudioFile(original, makeSignal(2, 3000, 48000.0, 7), 48000.0, "WAV", 24));
        auto source = makeProcessor();
        ASSERT_TRUE(testsupport::loadAndWait(*source, original));
        source->pluginState.usingFileReference.store(true);
        setBounds(*source, 10, 2900, 20, 2800, 15, 2950);
        savedHash = source->pluginState.sampleHash.load();
        block = save(*source);

        moved = temp.file("moved/lost take.wav");
        moved.getParentDirectory().createDirectory();
        // After the move, the saved path points at nothing, which makes the restore ask the user
        // to locate the file.
        ASSERT_TRUE(original.moveFileTo(moved));

        target = makeProcessor();
        auto previous = makeSignal(1, 1234, 48000.0);
        target->loadSample(previous, 48000, true, "");
        auto dialogs = std::make_unique<ScriptedDialogs>();
        // Keeps a raw pointer to the scripted dialogs before ownership passes to the target. It
        // stays usable only while `target` lives.
        script = dialogs.get();
        target->setFileDialogs(std::move(dialogs));
    }

    // The dialog appears asynchronously. Its title names only the file's name, and its filter must
    // offer both WAV and FLAC.
    void restoreAndWaitForDialog()
    {
        restore(*target, block);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return !script->titles.isEmpty(); }));
        EXPECT_EQ(script->titles[0], "File was not found. Please locate lost take.wav");
        EXPECT_TRUE(script->filters[0].contains("*.wav") && script->filters[0].contains("*.flac"));
    }

    TempFolder temp;
    juce::File original, moved;
    juce::String savedHash;
    juce::MemoryBlock block;
    std::unique_ptr<TovrelAudioProcessor> target;
    ScriptedDialogs* script = nullptr;
};

TEST_F(MissingFile, CancellingKeepsThePreviousSample)
{
    // A default-constructed `juce::File` as the answer stands for a cancelled dialog.
    script->answers.add(juce::File());
    restoreAndWaitForDialog();
    testsupport::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(target->sampleBuffer.getNumSamples(), 1234);
    EXPECT_NE(target->pluginState.sampleHash.load(), savedHash);
    // After the cancel, the missing file's original path stays as the state's path, even though
    // its audio is not loaded.
    EXPECT_EQ(target->pluginState.filePath.load(), original.getFullPathName());
}

TEST_F(MissingFile, LocatingTheSameAudioRestoresTheSavedViewAndBounds)
{
    // Answers with the moved file, whose audio matches the saved hash.
    script->answers.add(moved);
    restoreAndWaitForDialog();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return target->pluginState.sampleHash.load() == savedHash; }));
    EXPECT_EQ(bounds(*target), (std::array<int, 6>{10, 2900, 20, 2800, 15, 2950}));
    EXPECT_EQ(target->pluginState.filePath.load(), moved.getFullPathName());
    // Because the hash matched, the saved view and bounds are kept instead of being reset for a
    // new sample.
    EXPECT_FALSE(target->resetViewOnLoad.load());
}

// A different file with 2222 frames cannot match the saved hash. It is treated as a new sample:
// its own hash, bounds reset to 0 and 2221 (2222 - 1), no file reference, and a view reset
// requested.
TEST_F(MissingFile, LocatingAnotherFileInstallsItAsANewSample)
{
    const auto other = temp.file("other.flac");
    ASSERT_TRUE(testsupport::writeAudioFile(other, makeSignal(1, 2222, 48000.0, 9), 48000.0, "FLAC", 16));
    script->answers.add(other);
    restoreAndWaitForDialog();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return target->sampleBuffer.getNumSamples() == 2222; }));
    EXPECT_EQ(target->pluginState.sampleHash.load(), computeSampleHash(target->sampleBuffer));
    EXPECT_EQ(target->pluginState.sampleStart.load(), 0);
    EXPECT_EQ(target->pluginState.sampleEnd.load(), 2221);
    EXPECT_EQ(target->pluginState.loopEnd.load(), 2221);
    EXPECT_FALSE(target->pluginState.usingFileReference.load());
    EXPECT_TRUE(target->resetViewOnLoad.load());
    EXPECT_EQ(target->pluginState.filePath.load(), other.getFullPathName());

    // The next restore of a state saved now finds the file without asking.
    const auto next = save(*target);
    // A fresh processor with its own scripted dialogs restores the state saved after the new file
    // was chosen. No recorded dialog title means the path was found directly.
    auto fresh = makeProcessor();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    auto* freshScript = dialogs.get();
    fresh->setFileDialogs(std::move(dialogs));
    restore(*fresh, next);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return fresh->sampleBuffer.getNumSamples() == 2222; }));
    EXPECT_TRUE(freshScript->titles.isEmpty());
}

// A second thread saves repeatedly while the main thread swaps between two samples. Each embedded
// WAV must match one sample completely: mono, 3000 frames at 22050 Hz, or stereo, 7000 frames at
// 96000 Hz. Any mix of the two counts as inconsistent.
TEST(Concurrency, SaveDuringAnInstallationWritesAConsistentSampleAndRate)
{
    auto processor = makeProcessor();
    std::atomic<bool> stop{false};
    std::atomic<int> inconsistent{0}, saves{0};

    std::thread saver(
        [&]
        {
            while (!stop)
            {
                juce::MemoryBlock block;
                processor->getStateInformation(block);
                const auto parsed = hostkit::parseStateBlock(block);
                // An unparsable block is also counted as inconsistent, and the loop continues
                // without counting a save.
                if (!parsed.valid)
                {
                    ++inconsistent;
                    continue;
                }
                if (parsed.wav.getSize() > 0)
                {
                    auto reader = readEmbeddedWav(parsed);
                    const bool ok =
                        reader != nullptr && ((reader->numChannels == 1 && reader->lengthInSamples == 3000 &&
                                               reader->sampleRate == 22050.0) ||
                                              (reader->numChannels == 2 && reader->lengthInSamples == 7000 &&
                                               reader->sampleRate == 96000.0));
                    if (!ok)
                        ++inconsistent;
                }
                ++saves;
                // Leave the installer room: the lock favours nobody, and a busy loop could starve it.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    // Sixty loads alternate between the two shapes. Even rounds load the mono 22050 Hz sample and
    // odd rounds the stereo 96000 Hz one.
    for (int i = 0; i < 60; ++i)
    {
        auto sample = i % 2 == 0 ? makeSignal(1, 3000, 22050.0) : makeSignal(2, 7000, 96000.0);
        processor->loadSample(sample, i % 2 == 0 ? 22050 : 96000, true, "");
    }
    // Waits for more than 20 saves or the timeout, whichever comes first. The check below then
    // needs only one save.
    testsupport::pumpUntil([&] { return saves.load() > 20; }, 5000);
    stop = true;
    saver.join();
    EXPECT_GT(saves.load(), 0);
    EXPECT_EQ(inconsistent.load(), 0);
}

// A restore that installs nothing leaves the loaded sample in place. A referenced file that is not found and
// not located stays the state's sample: saves keep writing its path and reference. An embedded part that is
// not a WAV brings no sample: saves keep writing the loaded sample's own "File Path" and "Using File
// Reference". Either holds until the user changes either field: from then on a save writes both as they
// stand.
TEST(Restore, AfterARestoreThatInstalledNothingSavesFollowTheUsersFileFields)
{
    TempFolder temp;
    const SavedState saved;
    const auto gone = temp.file("gone.wav").getFullPathName();
    // Copies the saved tree with its path pointing at a file that was never written and the
    // reference flag set. Its embedded WAV is dropped when the block is rebuilt below.
    const auto missingReference = saved.withTree(
        [&](juce::ValueTree& tree)
        {
            tree.setProperty("File Path", gone, nullptr);
            tree.setProperty("Using File Reference", true, nullptr);
        });
    // Matches the real WAV's size but fills it with `i * 13 + 1`. Its first byte is 1, so it
    // cannot begin with a RIFF header.
    juce::MemoryBlock notWav(saved.parsed.wav.getSize(), true);
    for (size_t i = 0; i < notWav.getSize(); ++i)
        notWav[i] = (char)(i * 13 + 1);
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        std::pair<juce::String, bool> fieldsSaved;
    };
    const Case restores[] = {
        {"a referenced file that is not found",
         hostkit::makeStateBlock(hostkit::parseStateBlock(missingReference).tree, {}),
         {gone, true}},
        {"an embedded part that is not a WAV",
         hostkit::makeStateBlock(saved.parsed.tree, notWav),
         {juce::String(), false}}, // the loaded sample's own
    };
    // Saves the processor and reads back the two fields under test as a pair of path and reference
    // flag.
    const auto savedFields = [](TovrelAudioProcessor& p)
    {
        const auto tree = hostkit::parseStateBlock(save(p)).tree;
        return std::make_pair(tree.getProperty("File Path").toString(),
                              (bool)tree.getProperty("Using File Reference"));
    };

    for (const auto& [what, block, fieldsSaved] : restores)
        for (const bool changePath : {true, false})
        {
            SCOPED_TRACE(juce::String(what) +
                         (changePath ? ", then a new path" : ", then a new reference choice"));
            // Each of the four runs starts from its own 321-frame processor, so a change made in
            // one run cannot leak into the next.
            auto processor = processorWithSample();
            auto dialogs = std::make_unique<ScriptedDialogs>(); // every dialog is cancelled
            auto* script = dialogs.get();
            processor->setFileDialogs(std::move(dialogs));
            restore(*processor, block);
            testsupport::pumpUntil([] { return false; }, 100);
            ASSERT_EQ(processor->sampleBuffer.getNumSamples(), 321); // nothing was installed
            // Only the missing-reference case opens a locate dialog. The not-a-WAV case opens
            // none.
            EXPECT_EQ(script->titles.size(), juce::String(what).contains("referenced") ? 1 : 0);
            EXPECT_EQ(savedFields(*processor), fieldsSaved);

            auto& state = processor->pluginState;
            // Changes exactly one of the two fields. Afterwards a save must write both as they now
            // stand in the state.
            if (changePath)
                state.filePath.store(temp.file("chosen by the user.wav").getFullPathName());
            else
                state.usingFileReference.store(!state.usingFileReference.load());
            EXPECT_EQ(savedFields(*processor),
                      std::make_pair(state.filePath.load(), state.usingFileReference.load()));
        }
}
