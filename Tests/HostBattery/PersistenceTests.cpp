// Nothing lost: a state survives a trip through a fresh instance unchanged, a referenced file that went
// missing leaves the loaded sample in place, and the module can be loaded and unloaded many times.

#include "BatteryRig.h"

using battery::moduleWithSample;
using battery::numOwnParameters;
using battery::ownState;
using battery::Renderer;
using battery::restoreOwnState;

// The sanitizers' own allocators keep freed memory (in quarantine, in their shadow and history): a growth
// limit holds only in the normal build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOVREL_BATTERY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOVREL_BATTERY_SANITIZED 1
#endif
#endif
#ifndef TOVREL_BATTERY_SANITIZED
// Set to 0 only when neither sanitizer was detected, so the #if further down always has a value.
#define TOVREL_BATTERY_SANITIZED 0
#endif

namespace persistencetests
{
constexpr double rate = 48000.0;

// How the round-trip source gets its sample: none, loaded through a state, or loaded by file
// reference.
enum class Sample
{
    none,
    embedded,
    referenced
};

void randomiseParameters(juce::AudioPluginInstance& plugin, juce::int64 seed)
{
    // A seeded juce::Random gives the same values on every run for a given seed.
    juce::Random random(seed);
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < numOwnParameters; ++i)
        parameters[i]->setValueNotifyingHost(random.nextFloat());
    // One 32-frame block from a temporary Renderer, so the new values have been through processing
    // before the state is saved.
    Renderer(plugin).block(32);
}

TEST(RoundTrip, SavedRestoredIntoAFreshInstanceAndSavedAgainIsByteIdentical)
{
    struct Case
    {
        const char* name;
        Sample sample;
        juce::int64 seed;
    };
    // Seed 0 skips randomising and keeps the defaults.
    const Case cases[] = {{"no sample", Sample::none, 3},
                          {"embedded sample", Sample::embedded, 4},
                          {"referenced file", Sample::referenced, 5},
                          {"embedded sample, default parameters", Sample::embedded, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto source = testsupport::loadBuiltModule(rate, 512);
        ASSERT_NE(source, nullptr);
        juce::String error;
        if (c.sample == Sample::embedded)
        {
            ASSERT_TRUE(hostkit::loadSampleThroughState(*source, battery::toneFile(), error)) << error;
        }
        if (c.sample == Sample::referenced)
        {
            ASSERT_TRUE(hostkit::loadSampleByReference(*source, battery::toneFile(), error)) << error;
        }
        if (c.seed != 0)
            randomiseParameters(*source, c.seed);
        const auto saved = ownState(*source);
        // The hash is read from the saved block; a restored instance counts as ready only once it
        // saves the same one, which is what the pumpUntil calls wait for.
        const auto hash = hostkit::parseStateBlock(saved).tree.getProperty("Sample Hash").toString();

        auto fresh = testsupport::loadBuiltModule(rate, 512);
        ASSERT_NE(fresh, nullptr);
        restoreOwnState(*fresh, saved);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return battery::savedHash(*fresh) == hash; }));
        const auto again = ownState(*fresh);
        // Sizes are compared first, so a length mismatch is reported on its own and stops the
        // case.
        ASSERT_EQ(again.getSize(), saved.getSize());
        EXPECT_EQ(again, saved);

        // A third generation changes nothing either.
        auto third = testsupport::loadBuiltModule(rate, 512);
        restoreOwnState(*third, again);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return battery::savedHash(*third) == hash; }));
        // The third instance is compared with the very first save, so drift across generations
        // fails.
        EXPECT_EQ(ownState(*third), saved);
    }
}

/** Keeps the dialog open until the test answers it. */
class HeldDialogs : public FileDialogs
{
public:
    // Records the title and keeps the callback without calling it, so the dialog stays open until
    // answer.
    void open(const juce::String& title, int, const juce::String&, ResultCallback callback) override
    {
        titles.add(title);
        pending = std::move(callback);
    }

    void answer(const juce::File& file)
    {
        auto callback = std::move(pending);
        // The callback is moved out and pending is cleared before the call, so a dialog the
        // callback itself opens is kept rather than wiped.
        pending = nullptr;
        callback(file);
    }

    juce::StringArray titles;
    ResultCallback pending;
};

juce::MemoryBlock save(TovrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    // Reads the processor's own state directly, without going through a hosted module.
    processor.getStateInformation(block);
    return block;
}

/** Renders the note 69 for 0.1 s in the processor. */
juce::AudioBuffer<float> renderNote(TovrelAudioProcessor& processor)
{
    // 4800 frames are 0.1 s at 48 kHz, built from ten 480-frame blocks, the block size the
    // processors below are made with.
    juce::AudioBuffer<float> out(2, 4800);
    juce::AudioBuffer<float> block(2, 480);
    for (int start = 0; start < 4800; start += 480)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 69, 0.8f), 0);
        block.clear();
        processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, start, block, c, 0, 480);
    }
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    // Ten more blocks, with all notes off in the first only, end the voice so a later render
    // starts from the same silence; their output is discarded.
    for (int i = 0; i < 10; ++i)
    {
        block.clear();
        processor.processBlock(block, off);
        off.clear();
    }
    return out;
}

TEST(MissingFile, AFileGoneBetweenSaveAndRestoreLeavesTheLoadedSampleUntilItIsLocated)
{
    testsupport::TempFolder temp;
    const auto original = temp.file("take.wav");
    // A 330 Hz tone, unlike the 440 Hz one the target holds, so the two samples differ.
    ASSERT_TRUE(battery::toneFile(330.0).copyFileTo(original));

    auto source = testsupport::makeProcessor(rate, 480);
    ASSERT_TRUE(testsupport::loadAndWait(*source, original));
    // Set directly so that the save references the file, with bounds 100 and 20000, rather than
    // embedding it.
    source->pluginState.usingFileReference.store(true);
    source->pluginState.sampleStart.store(100);
    source->pluginState.sampleEnd.store(20000);
    const auto block = save(*source);
    const auto referencedHash = source->pluginState.sampleHash.load();

    const auto moved = temp.file("elsewhere/take.wav");
    moved.getParentDirectory().createDirectory();
    // Moving the file into a subfolder leaves the saved path pointing at nothing.
    ASSERT_TRUE(original.moveFileTo(moved));

    // The instance that restores holds another sample already.
    auto target = testsupport::makeProcessor(rate, 480);
    ASSERT_TRUE(testsupport::loadAndWait(*target, battery::toneFile(440.0)));
    auto dialogs = std::make_unique<HeldDialogs>();
    // A plain pointer kept before ownership passes to target, so the test can still answer the
    // dialog.
    auto* held = dialogs.get();
    target->setFileDialogs(std::move(dialogs));
    const auto loadedHash = target->pluginState.sampleHash.load();
    const auto before = renderNote(*target);

    target->setStateInformation(block.getData(), (int)block.getSize());
    // Waits until the restore has opened the locate dialog.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return held->pending != nullptr; }));
    EXPECT_EQ(held->titles[0], "File was not found. Please locate take.wav");

    // While the user looks for the file, the loaded sample stays and plays as before.
    EXPECT_EQ(target->pluginState.sampleHash.load(), loadedHash);
    // The hash is recomputed from the audio buffer itself, not only read from the stored value.
    EXPECT_EQ(computeSampleHash(target->sampleBuffer), loadedHash);
    const auto during = renderNote(*target);
    float difference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < before.getNumSamples(); ++i)
            difference = std::max(difference, std::abs(before.getSample(c, i) - during.getSample(c, i)));
    // Bit-exact: the render during the dialog must equal the one before it.
    EXPECT_EQ(difference, 0.0f);

    // A host that saves the project now keeps the project's sample in it: the file, its hash and bounds.
    const auto duringDialog = hostkit::parseStateBlock(save(*target));
    EXPECT_EQ(duringDialog.tree.getProperty("File Path").toString(), original.getFullPathName());
    EXPECT_EQ(duringDialog.tree.getProperty("Sample Hash").toString(), referencedHash);
    EXPECT_TRUE((bool)duringDialog.tree.getProperty("Using File Reference"));
    EXPECT_EQ((int)duringDialog.tree.getProperty("Sample Start"), 100);
    EXPECT_EQ((int)duringDialog.tree.getProperty("Sample End"), 20000);
    // A referenced sample saves no audio in the state.
    EXPECT_EQ(duringDialog.wav.getSize(), 0u);

    // Located, the file is installed with the saved bounds.
    held->answer(moved);
    // Waits until the located file has replaced the loaded sample.
    ASSERT_TRUE(
        testsupport::pumpUntil([&] { return target->pluginState.sampleHash.load() == referencedHash; }));
    EXPECT_EQ(target->pluginState.sampleStart.load(), 100);
    EXPECT_EQ(target->pluginState.sampleEnd.load(), 20000);
    const auto afterwards = hostkit::parseStateBlock(save(*target));
    // The path now follows the file to its new place, while the hash stays the same.
    EXPECT_EQ(afterwards.tree.getProperty("File Path").toString(), moved.getFullPathName());
    EXPECT_EQ(afterwards.tree.getProperty("Sample Hash").toString(), referencedHash);
    EXPECT_TRUE((bool)afterwards.tree.getProperty("Using File Reference"));
    EXPECT_EQ(afterwards.wav.getSize(), 0u);
}

TEST(Lifetime, TheModuleIsLoadedUsedAndUnloadedAHundredTimesWithoutGrowing)
{
    const auto sample = battery::toneFile(440.0, 48000.0, 1.0);
    const auto module = testsupport::builtModule();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    // One description from the built module serves every round.
    format.findAllTypesForFile(descriptions, module.getFullPathName());
    ASSERT_FALSE(descriptions.isEmpty());

    std::int64_t afterWarmUp = 0;
    // Memory is measured after round 9, so growth covers the remaining 90 rounds.
    constexpr int rounds = 100, warmUp = 10;
    for (int round = 0; round < rounds; ++round)
    {
        // The module's own entry and exit, around a library opened and closed for this round alone.
        juce::String error;
        // An empty class list fails the round with the reader's error text.
        const auto factory = hostkit::readFactory(module, error);
        ASSERT_FALSE(factory.classes.empty()) << error;

        // Even rounds run at 48000 Hz and odd ones at 44100 Hz.
        const double rate = round % 2 == 0 ? 48000.0 : 44100.0;
        auto plugin = format.createInstanceFromDescription(*descriptions[0], rate, 256, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->enableAllBuses();
        plugin->prepareToPlay(rate, 256);
        ASSERT_TRUE(hostkit::loadSampleThroughState(*plugin, sample, error)) << error;
        Renderer r(*plugin);
        // 2048 frames in eight 256-frame blocks, with a note from 60 to 71 that changes each
        // round.
        r.frames(2048, 256, {{0, juce::MidiMessage::noteOn(1, 60 + round % 12, 0.8f)}});
        ASSERT_TRUE(r.check.clean()) << r.check.describe();
        ASSERT_GT(r.check.peak, 0.1f);
        plugin->releaseResources();
        // Releasing and destroying the instance inside the round is what the growth figure
        // measures.
        plugin.reset();
        if (round == warmUp - 1)
            afterWarmUp = battery::residentBytes();
    }
    // Growth since the warm-up; the limit below is 12 MiB, or 12,582,912 bytes.
    const auto growth = battery::residentBytes() - afterWarmUp;
#if TOVREL_BATTERY_SANITIZED
    // The address sanitizer's leak check at exit counts instead.
    (void)growth;
#else
    // Ninety rounds that each kept the sample (1 s of stereo floats) would grow by 33 MB.
    EXPECT_LT(growth, 12 * 1024 * 1024) << "resident memory grew by " << growth << " bytes";
#endif
}
} // namespace persistencetests
