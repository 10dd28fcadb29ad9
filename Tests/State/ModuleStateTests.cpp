// Saved states through the built module, as a host saves and restores them: what it plays afterwards.

#include "StateSupport.h"

using namespace statetests;
using testsupport::TempFolder;

TEST(ThroughTheModule, EmbeddedSampleSurvivesAHostRoundTrip)
{
    TempFolder temp;
    const auto file = temp.file("tone.wav");
    // Two channels of 9600 frames at 48 kHz, written as 24-bit WAV.
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(2, 9600, 48000.0), 48000.0, "WAV", 24));

    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    juce::String error;
    ASSERT_TRUE(hostkit::loadSampleThroughState(*plugin, file, error)) << error;

    const auto saved = hostkit::getComponentState(*plugin);
    // stripPrivateData removes the trailer JUCE adds, so parseStateBlock sees only the plug-in's
    // own block.
    const auto parsed = hostkit::parseStateBlock(hostkit::stripPrivateData(saved));
    ASSERT_TRUE(parsed.valid);
    // 9600 frames × 4 bytes = 38400 bytes, which is what two 16-bit channels take. A larger WAV
    // part shows the frames themselves were embedded, not only a header.
    EXPECT_GT(parsed.wav.getSize(), 9600u * 4u);

    auto second = testsupport::loadBuiltModule();
    ASSERT_NE(second, nullptr);
    // The restored sample can arrive after setComponentState returns. The check below is therefore
    // polled until a save shows the same hash and a non-empty WAV.
    hostkit::setComponentState(*second, saved);
    const auto hash = parsed.tree.getProperty("Sample Hash").toString();
    EXPECT_TRUE(testsupport::pumpUntil(
        [&]
        {
            const auto now =
                hostkit::parseStateBlock(hostkit::stripPrivateData(hostkit::getComponentState(*second)));
            return now.valid && now.tree.getProperty("Sample Hash").toString() == hash &&
                   now.wav.getSize() > 0;
        }));
}

TEST(ThroughTheModule, HostRefusesAFileClaimingMoreFramesThanABufferHolds)
{
    // An eight-bit mono WAV whose data chunk claims 2^32 - 16 bytes, and holds four.
    juce::MemoryOutputStream wav;
    wav.write("RIFF", 4);
    // The RIFF size of 40 counts "WAVE" (4), the fmt chunk with its header (24), the data header
    // (8) and the four data bytes. JUCE's writeInt and writeShort write little-endian, as RIFF
    // needs.
    wav.writeInt(40);
    wav.write("WAVEfmt ", 8);
    // The fmt chunk is 16 bytes: PCM format 1, one channel, 48000 frames per second, 48000 bytes
    // per second, 1-byte frames, 8 bits.
    wav.writeInt(16);
    wav.writeShort(1);
    wav.writeShort(1);
    wav.writeInt(48000);
    wav.writeInt(48000);
    wav.writeShort(1);
    wav.writeShort(8);
    wav.write("data", 4);
    // The cast through int keeps the bit pattern 0xfffffff0. At one byte per frame, that is
    // 4294967280 frames claimed.
    wav.writeInt((int)0xfffffff0u);
    // Four bytes of 0x80, the middle value of unsigned 8-bit PCM. These are the only audio bytes
    // actually present.
    wav.writeInt(0x80808080);

    TempFolder temp;
    const auto file = temp.file("claims-too-much.wav");
    ASSERT_TRUE(file.replaceWithData(wav.getData(), wav.getDataSize()));

    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    // Both routes must refuse the file, embedding it in a state and referring to it by path.
    // Either way the error must start with "cannot read".
    for (const auto embed : {true, false})
    {
        juce::String error;
        EXPECT_FALSE(embed ? hostkit::loadSampleThroughState(*plugin, file, error)
                           : hostkit::loadSampleByReference(*plugin, file, error));
        EXPECT_TRUE(error.startsWith("cannot read")) << error;
    }
}

namespace
{
/** What a host hears for a fixed phrase. */
juce::AudioBuffer<float> renderPhrase(juce::AudioPluginInstance& plugin)
{
    // Renders 48000 × 3 = 144000 frames of the same demo phrase each time, so two instances'
    // output can be compared sample by sample.
    return hostkit::render(plugin, hostkit::demoPhrase(48000.0), 48000 * 3, 512);
}

/** Waits until a plug-in that had no sample saves `hash` and plays its sample. */
bool waitForHash(juce::AudioPluginInstance& plugin, const juce::String& hash)
{
    // The && skips waitForSample when the saved hash never appears within the polling limit.
    return testsupport::pumpUntil(
               [&]
               {
                   const auto now = hostkit::parseStateBlock(
                       hostkit::stripPrivateData(hostkit::getComponentState(plugin)));
                   return now.valid && now.tree.getProperty("Sample Hash").toString() == hash;
               },
               30000) &&
           hostkit::waitForSample(plugin);
}

/** A fresh module instance restored from `componentState`, once its sample is in. */
std::unique_ptr<juce::AudioPluginInstance> restoredInstance(const juce::MemoryBlock& componentState,
                                                            const juce::String& hash)
{
    auto plugin = testsupport::loadBuiltModule();
    // A module that fails to load yields null, which every caller checks with ASSERT_NE.
    if (plugin == nullptr)
        return {};
    hostkit::setComponentState(*plugin, componentState);
    // EXPECT, not ASSERT, because gtest's ASSERT needs a void function. The instance is returned
    // even when the wait times out.
    EXPECT_TRUE(waitForHash(*plugin, hash));
    return plugin;
}

/** A state that refers to `file` instead of embedding it. */
juce::MemoryBlock referencingState(juce::AudioPluginInstance& plugin, const juce::File& file, int frames,
                                   juce::String& hash)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Decodes the whole file to compute the hash the plug-in should report once it has loaded it.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    juce::AudioBuffer<float> decoded((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&decoded, 0, decoded.getNumSamples(), 0, true, true);
    hash = hostkit::sampleHash(decoded);

    // Starts from the plug-in's current saved tree, so properties other than the sample's keep
    // their present values.
    auto parsed = hostkit::parseStateBlock(hostkit::stripPrivateData(hostkit::getComponentState(plugin)));
    auto tree = parsed.tree.createCopy();
    tree.setProperty("File Path", file.getFullPathName(), nullptr);
    tree.setProperty("Using File Reference", true, nullptr);
    tree.setProperty("Sample Hash", hash, nullptr);
    // The view, sample and loop bounds span the whole file, for example 0 to 29999 for 30000
    // frames.
    for (const auto* key : {"UI View Start", "Sample Start", "Loop Start"})
        tree.setProperty(key, 0, nullptr);
    for (const auto* key : {"UI View End", "Sample End", "Loop End"})
        tree.setProperty(key, frames - 1, nullptr);
    // The empty WAV part means a restore of this block has to read the file at the stored path.
    return hostkit::makeStateBlock(tree, {});
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    // Walks a's channels and frames, so b must be at least as large. The result is 0 only when
    // every compared sample is equal.
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}
} // namespace

TEST(ThroughTheModule, RestoredEmbeddedSamplePlaysTheSameAudio)
{
    TempFolder temp;
    const auto file = temp.file("tone.wav");
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(2, 48000, 48000.0), 48000.0, "WAV", 24));
    auto first = testsupport::loadBuiltModule();
    ASSERT_NE(first, nullptr);
    juce::String error;
    ASSERT_TRUE(hostkit::loadSampleThroughState(*first, file, error)) << error;
    // A non-default parameter, so the round trip must carry parameters as well as the sample for
    // the renders to match.
    ASSERT_TRUE(hostkit::setParameterText(*first, "Semitone Tuning", "-3"));

    const auto saved = hostkit::getComponentState(*first);
    const auto hash =
        hostkit::parseStateBlock(hostkit::stripPrivateData(saved)).tree.getProperty("Sample Hash");
    const auto heard = renderPhrase(*first);
    // A silent render would make the exact equality below pass trivially.
    EXPECT_GT(heard.getMagnitude(0, heard.getNumSamples()), 0.01f);

    auto second = restoredInstance(saved, hash.toString());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(largestDifference(heard, renderPhrase(*second)), 0.0f);

    // Saved again, the block is the same but for JUCE's own trailer.
    EXPECT_EQ(hostkit::stripPrivateData(hostkit::getComponentState(*second)),
              hostkit::stripPrivateData(saved));
}

TEST(ThroughTheModule, ReferencedFilePlaysTheSameAudio)
{
    TempFolder temp;
    const auto file = temp.file("referenced.flac");
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(1, 30000, 48000.0, 3), 48000.0, "FLAC", 24));
    auto first = testsupport::loadBuiltModule();
    ASSERT_NE(first, nullptr);
    juce::String hash;
    const auto reference = referencingState(*first, file, 30000, hash);
    hostkit::setComponentState(*first, reference);
    // ASSERT, because rendering before the referenced sample is installed would compare nothing
    // meaningful.
    ASSERT_TRUE(waitForHash(*first, hash));
    const auto heard = renderPhrase(*first);
    EXPECT_GT(heard.getMagnitude(0, heard.getNumSamples()), 0.01f);

    const auto saved = hostkit::getComponentState(*first);
    // A state that only refers to a file must save no WAV part.
    EXPECT_EQ(hostkit::parseStateBlock(hostkit::stripPrivateData(saved)).wav.getSize(), 0u);
    auto second = restoredInstance(saved, hash);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(largestDifference(heard, renderPhrase(*second)), 0.0f);
}

TEST(ThroughTheModule, SampleOverTheEmbeddingLimitIsReferencedNeverEmbedded)
{
    TempFolder temp;
    const auto file = temp.file("long take.wav");
    // 10000001 frames of two channels are 20000002 values.
    const int frames = 10000001; // 2 channels: one value over the limit
    // At 16 bits, the file holds about 20000002 × 2 = 40 MB of audio.
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(2, frames, 48000.0, 4), 48000.0, "WAV", 16));

    auto first = testsupport::loadBuiltModule();
    ASSERT_NE(first, nullptr);
    juce::String hash;
    hostkit::setComponentState(*first, referencingState(*first, file, frames, hash));
    ASSERT_TRUE(waitForHash(*first, hash));
    const auto heard = renderPhrase(*first);

    const auto saved = hostkit::getComponentState(*first);
    const auto parsed = hostkit::parseStateBlock(hostkit::stripPrivateData(saved));
    EXPECT_EQ(parsed.wav.getSize(), 0u);
    // Under 100000 bytes, so no form of the 40 MB of audio is in the saved block.
    EXPECT_LT(saved.getSize(), 100000u);
    auto second = restoredInstance(saved, hash);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(largestDifference(heard, renderPhrase(*second)), 0.0f);
}

// A host that saves at once after opening a project (an undo snapshot, a quick save) keeps the project's
// sample, although it is still being decoded.
TEST(ThroughTheModule, ASaveRightAfterARestoreKeepsTheEmbeddedSample)
{
    TempFolder temp;
    const auto file = temp.file("long take.wav");
    // 3000000 stereo frames make a long decode, so the immediate save below happens while it is
    // still under way.
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(2, 3000000, 48000.0, 5), 48000.0, "WAV", 16));
    auto first = testsupport::loadBuiltModule();
    ASSERT_NE(first, nullptr);
    juce::String error;
    ASSERT_TRUE(hostkit::loadSampleThroughState(*first, file, error)) << error;
    const auto saved = hostkit::getComponentState(*first);
    const auto parsed = hostkit::parseStateBlock(hostkit::stripPrivateData(saved));
    const auto hash = parsed.tree.getProperty("Sample Hash").toString();

    auto second = testsupport::loadBuiltModule();
    ASSERT_NE(second, nullptr);
    hostkit::setComponentState(*second, saved);
    // The save follows the restore with no pumping of messages, so the sample has not had a chance
    // to be installed.
    const auto savedAtOnce = hostkit::getComponentState(*second);
    const auto written = hostkit::parseStateBlock(hostkit::stripPrivateData(savedAtOnce));
    EXPECT_EQ(written.tree.getProperty("Sample Hash").toString(), hash);
    EXPECT_TRUE(written.wav == parsed.wav);

    auto third = restoredInstance(savedAtOnce, hash);
    ASSERT_NE(third, nullptr);
    // That early save, restored into a third instance, must save the original block again.
    EXPECT_EQ(hostkit::stripPrivateData(hostkit::getComponentState(*third)),
              hostkit::stripPrivateData(saved));
}

#if JUCE_LINUX
// Where no dialog can be shown, a referenced file that cannot be loaded is treated as a cancelled
// missing-file dialog: nothing is installed, and the restored path and reference stay in the state the host
// saves afterwards. No display at all (a render farm, a command-line export), and an X display without a
// window manager, as a headless render under xvfb-run has: there a dialog window would end the host with an X
// error.
TEST(ThroughTheModule, WhereNoDialogCanShowAFileThatCannotBeLoadedLeavesTheReferenceInPlace)
{
    TempFolder temp;
    const auto file = temp.file("referenced.wav");
    // The signal is kept so the file can be rewritten after each case damages it.
    const auto signal = makeSignal(2, 24000, 48000.0, 3);
    ASSERT_TRUE(testsupport::writeAudioFile(file, signal, 48000.0, "WAV", 24));
    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    juce::String hash;
    const auto reference = referencingState(*plugin, file, 24000, hash);
    const auto project = temp.file("project.state");
    // The project file holds only the reference state, which the external host reopens.
    ASSERT_TRUE(project.replaceWithData(reference.getData(), reference.getSize()));

    struct Display
    {
        const char* what;
        // The command prefix that sets up the display before the host's own arguments.
        juce::StringArray command; // what runs the host
    };
    const Display displays[] = {
        // A display name that no server answers: without DISPLAY, JUCE would try display :0, which may exist.
        {"no display", {"env", TOVREL_NO_DISPLAY}},
        {"a display without a window manager", {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24"}}};
    struct Damage
    {
        const char* what;
        std::function<bool()> apply;
    };
    const Damage damages[] = {
        {"a missing file", [&] { return file.deleteFile(); }},
        {"a file that is not audio", [&] { return file.replaceWithText("not audio"); }}};
    // Four runs: each display combined with each kind of damage.
    for (const auto& display : displays)
        for (const auto& damage : damages)
        {
            SCOPED_TRACE(juce::String(display.what) + ", " + damage.what);
            ASSERT_TRUE(damage.apply());
            const auto out = temp.file("saved afterwards.state");
            // Deleted first, so a file left by the previous case cannot satisfy the load below.
            out.deleteFile();
            auto command = display.command;
            command.addArray({TOVREL_HOST_PATH, "reopen", "--module",
                              testsupport::builtModule().getFullPathName(), "--state",
                              project.getFullPathName(), "--seconds", "1", "--out", out.getFullPathName()});
            juce::ChildProcess host;
            ASSERT_TRUE(host.start(command));
            // The output is read until the child closes it, then its exit is awaited for up to
            // 60000 ms.
            const auto output = host.readAllProcessOutput();
            ASSERT_TRUE(host.waitForProcessToFinish(60000));
            EXPECT_EQ(host.getExitCode(), 0u) << output;
            EXPECT_TRUE(output.contains("Reopened")) << output; // a crash ends it before it says so

            juce::MemoryBlock afterwards;
            ASSERT_TRUE(out.loadFileAsData(afterwards)) << output;
            const auto tree = hostkit::parseStateBlock(hostkit::stripPrivateData(afterwards)).tree;
            // The path, the reference flag and the hash must all survive unchanged, although
            // nothing was installed.
            EXPECT_EQ(tree.getProperty("File Path").toString(), file.getFullPathName());
            EXPECT_TRUE((bool)tree.getProperty("Using File Reference"));
            EXPECT_EQ(tree.getProperty("Sample Hash").toString(), hash);
            // The next case damages the file anew.
            ASSERT_TRUE(testsupport::writeAudioFile(file, signal, 48000.0, "WAV", 24));
        }
}
#endif
