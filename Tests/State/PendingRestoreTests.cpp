// A restore whose sample is not installed yet: what a save writes meanwhile, and a load that completes just
// as a restore begins.

#include "StateSupport.h"

#include <thread>

using namespace statetests;
using testsupport::ScriptedDialogs;
using testsupport::TempFolder;

namespace
{
/** The properties that belong to the sample a block holds. */
const char* const sampleKeys[] = {"File Path",     "Sample Hash", "Using File Reference",
                                  "UI View Start", "UI View End", "Sample Start",
                                  "Sample End",    "Loop Start",  "Loop End"};

/** Where `written` holds another sample than `saved` (key and both values), or "" when they hold the same. */
juce::String sampleDifference(const hostkit::StateBlock& saved, const hostkit::StateBlock& written)
{
    for (const auto* key : sampleKeys)
        if (saved.tree.getProperty(key) != written.tree.getProperty(key))
            return juce::String(key) + ": saved " + saved.tree.getProperty(key).toString() + ", written " +
                   written.tree.getProperty(key).toString();
    // Sizes first: JUCE compares two empty blocks through memcmp with a null pointer.
    if (saved.wav.getSize() != written.wav.getSize() || (saved.wav.getSize() > 0 && saved.wav != written.wav))
        return "the WAV part (" + juce::String((int)saved.wav.getSize()) + " bytes saved, " +
               juce::String((int)written.wav.getSize()) + " written)";
    return {};
}

/** Waits for `done` on this (the message) thread without running any message. */
bool waitWithoutMessages(const std::function<bool()>& done)
{
    for (int i = 0; i < 10000; ++i)
    {
        if (done())
            return true;
        juce::Thread::sleep(1);
    }
    return false;
}

/** Holds the first change of a parameter made on a thread other than the message thread, until released. */
class HoldOnParameter : private juce::AudioProcessorParameter::Listener
{
public:
    HoldOnParameter(TovrelAudioProcessor& p, const char* id) : parameter(*p.apvts.getParameter(id))
    {
        parameter.addListener(this);
    }
    ~HoldOnParameter() override { parameter.removeListener(this); }

    juce::WaitableEvent reached, release;

private:
    void parameterValueChanged(int, float) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread() || held.exchange(true))
            return;
        reached.signal();
        release.wait(30000);
    }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<bool> held{false};
};
} // namespace

// A host that saves right after opening a project, before the project's sample is in, saves that sample:
// its WAV as the project held it, or its file reference, with its own hash and bounds.
TEST(PendingRestore, ASaveBeforeTheSampleIsInstalledWritesTheRestoredSample)
{
    TempFolder temp;
    const auto file = temp.file("take.wav");
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(2, 3000, 44100.0, 7), 44100.0, "WAV", 24));
    auto source = makeProcessor();
    auto audio = makeSignal(2, 4000, 44100.0, 3);
    source->loadSample(audio, 44100, true, "");
    setBounds(*source, 100, 3900, 200, 3000, 150, 3500);
    const auto embedded = save(*source);
    ASSERT_TRUE(testsupport::loadAndWait(*source, file));
    source->pluginState.usingFileReference.store(true);
    setBounds(*source, 10, 2900, 20, 2800, 15, 2950);
    const auto referenced = save(*source);
    const auto missing = temp.file("gone/take.wav");
    const auto missingReference = hostkit::makeStateBlock(
        [&]
        {
            auto tree = hostkit::parseStateBlock(referenced).tree.createCopy();
            tree.setProperty("File Path", missing.getFullPathName(), nullptr);
            return tree;
        }(),
        {});

    struct Case
    {
        const char* what;
        const juce::MemoryBlock& block;
        bool dialog; // the file is missing: the dialog is cancelled before the save
    };
    const Case cases[] = {{"an embedded sample still decoding", embedded, false},
                          {"a referenced file still loading", referenced, false},
                          {"a referenced file missing, its dialog cancelled", missingReference, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto saved = hostkit::parseStateBlock(c.block);
        auto target = processorWithSample();
        auto dialogs = std::make_unique<ScriptedDialogs>(); // every dialog is cancelled
        auto* script = dialogs.get();
        target->setFileDialogs(std::move(dialogs));

        restore(*target, c.block);
        if (c.dialog)
        {
            ASSERT_TRUE(testsupport::pumpUntil([&] { return !script->titles.isEmpty(); }));
            testsupport::pumpUntil([] { return false; }, 100);
        }
        ASSERT_EQ(target->sampleBuffer.getNumSamples(), 321); // not installed (yet)
        const auto again = save(*target);
        EXPECT_EQ(sampleDifference(saved, hostkit::parseStateBlock(again)), "");

        // That save brings the sample back in a fresh instance (a file that exists).
        if (c.dialog)
            continue;
        auto fresh = makeProcessor();
        restore(*fresh, again);
        const auto hash = saved.tree.getProperty("Sample Hash").toString();
        ASSERT_TRUE(testsupport::pumpUntil([&] { return fresh->pluginState.sampleHash.load() == hash; }));
        EXPECT_EQ(sampleDifference(saved, hostkit::parseStateBlock(save(*fresh))), "");
    }
}

// A load the host's track started finishes just as a restore begins: its completion, already waiting for
// the message thread, must not install its file and switch the restored loops off, nor leave the request to
// show its whole sample, which would hide the restored view.
TEST(PendingRestore, ALoadCompletingAsARestoreBeginsLeavesTheRestoredLoopSwitches)
{
    const char* const loopSwitches[] = {"Loop", "Loop With Start", "Loop With End"};
    auto source = makeProcessor();
    auto audio = makeSignal(2, 4000, 48000.0, 3);
    source->loadSample(audio, 48000, true, "");
    for (const auto* id : loopSwitches)
        setParameter(*source, id, 1.0f);
    setBounds(*source, 100, 3900, 200, 3000, 150, 3500);
    const auto block = save(*source);
    const auto savedHash = source->pluginState.sampleHash.load();

    TempFolder temp;
    const auto file = temp.file("named by the track.wav");
    ASSERT_TRUE(testsupport::writeAudioFile(file, makeSignal(1, 2000, 48000.0, 9), 48000.0, "WAV", 24));
    auto target = processorWithSample();
    bool loadReported = false;
    target->resetViewOnLoad = true; // as the track poll asks before it loads
    target->loadSampleFromPath(file.getFullPathName(), true, "", false, [&](bool) { loadReported = true; });
    // The load's thread has ended: its completion waits for the message thread.
    ASSERT_TRUE(waitWithoutMessages([&] { return !target->sampleLoader.hasRunningThreads(); }));

    // The host restores on its own thread, held as the parameters arrive while the message thread runs what
    // waits for it.
    HoldOnParameter hold(*target, "Loop");
    std::thread host([&] { restore(*target, block); });
    ASSERT_TRUE(hold.reached.wait(30000));
    bool drained = false;
    juce::MessageManager::callAsync([&] { drained = true; });
    EXPECT_TRUE(testsupport::pumpUntil([&] { return drained; }));
    hold.release.signal();
    host.join();

    ASSERT_TRUE(testsupport::pumpUntil([&] { return target->pluginState.sampleHash.load() == savedHash; }));
    EXPECT_FALSE(loadReported);
    for (const auto* id : loopSwitches)
        EXPECT_EQ(parameterValue(*target, id), 1.0f) << id;
    EXPECT_EQ(bounds(*target), (std::array<int, 6>{100, 3900, 200, 3000, 150, 3500}));
    EXPECT_FALSE(target->resetViewOnLoad.load());
}
