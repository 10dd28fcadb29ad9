// What happens on several threads at once in a host: automation from the audio thread and from another
// thread while notes play, states restored and saved while audio renders, files loaded during both.

#include "BatteryRig.h"

#include <atomic>
#include <chrono>
#include <thread>

using battery::moduleWithSample;
using battery::numOwnParameters;
using battery::ownState;
using battery::Renderer;
using battery::restoreOwnState;
using battery::rms;

namespace threadtests
{
constexpr double rate = 48000.0;

/** Renders on its own thread, as a host's audio thread does, until stopped; notes come and go all the time.
 */
class AudioThread
{
public:
    explicit AudioThread(juce::AudioPluginInstance& plugin,
                         std::function<void(juce::Random&)> betweenBlocks = nullptr)
        : renderer(plugin), extra(std::move(betweenBlocks)), thread([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    /** Waits, running the message loop, until at least `count` more blocks were rendered. */
    bool waitForBlocks(int count)
    {
        const int target = blocks.load() + count;
        return testsupport::pumpUntil([&] { return blocks.load() >= target; }, 60000);
    }

    Renderer renderer;
    std::atomic<int> blocks{0};

private:
    void run()
    {
        juce::Random random(99);
        int held[8]{};
        while (!stopping)
        {
            const int n = 1 + random.nextInt(512); // prepared for 512
            juce::MidiBuffer midi;
            const int slot = blocks % 8;
            if (held[slot] != 0)
                midi.addEvent(juce::MidiMessage::noteOff(1, held[slot]), 0);
            held[slot] = 30 + random.nextInt(70);
            midi.addEvent(juce::MidiMessage::noteOn(1, held[slot], 0.3f + 0.7f * random.nextFloat()), n / 2);
            if (blocks % 97 == 0)
                midi.addEvent(juce::MidiMessage::pitchWheel(1, random.nextInt(16384)), n - 1);
            if (extra)
                extra(random);
            renderer.block(n, midi);
            // Keeps the rendered copy short: only the checks matter here.
            if (renderer.left.size() > 1 << 20)
                renderer.left.clear();
            ++blocks;
        }
    }

    std::function<void(juce::Random&)> extra;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

/** A thread that may need the message thread (JUCE's host takes its lock to save and restore): it is joined
    while the message loop runs. */
class PumpedThread
{
public:
    explicit PumpedThread(std::function<void()> work)
        : thread(
              [this, work = std::move(work)]
              {
                  work();
                  done = true;
              })
    {
    }

    ~PumpedThread() { join(); }

    bool join()
    {
        const bool finished = testsupport::pumpUntil([this] { return done.load(); }, 120000);
        if (thread.joinable())
            thread.join();
        return finished;
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

/** A state the module saved, with the tone of `frequency` embedded and every own parameter set from `seed`.
 */
juce::MemoryBlock savedStateWith(double frequency, juce::int64 seed, double seconds = 0.5)
{
    auto plugin = moduleWithSample(rate, 512, battery::toneFile(frequency, rate, seconds));
    if (plugin == nullptr)
        return {};
    juce::Random random(seed);
    const auto& parameters = plugin->getParameters();
    for (int i = 0; i < numOwnParameters; ++i)
        parameters[i]->setValueNotifyingHost(random.nextFloat());
    Renderer(*plugin).block(64);
    return ownState(*plugin);
}

TEST(Automation, RandomValuesForAllParametersFromTheAudioThreadAndAnotherWhileNotesPlay)
{
    auto plugin = moduleWithSample(rate, 512);
    ASSERT_NE(plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_GE(parameters.size(), numOwnParameters);

    std::atomic<bool> stop{false};
    std::atomic<int> secondThreadChanges{0};
    {
        AudioThread audio(*plugin,
                          [&](juce::Random& random)
                          {
                              for (int k = 0; k < 3; ++k)
                                  parameters[random.nextInt(numOwnParameters)]->setValue(random.nextFloat());
                          });
        std::thread automation(
            [&]
            {
                juce::Random random(5);
                while (!stop)
                {
                    parameters[random.nextInt(numOwnParameters)]->setValueNotifyingHost(random.nextFloat());
                    ++secondThreadChanges;
                    std::this_thread::yield();
                }
            });
        EXPECT_TRUE(audio.waitForBlocks(300));
        // On a busy machine the second thread may have had little time yet: both go on until it has had its
        // share.
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (secondThreadChanges < 200 && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        automation.join();
        audio.stop();
        EXPECT_TRUE(audio.renderer.check.clean()) << audio.renderer.check.describe();
    }
    EXPECT_GT(secondThreadChanges.load(), 100);

    // Whatever the values went through, the defaults bring the tone back (preparing again ends the notes,
    // which took their release times from the random values).
    for (int i = 0; i < numOwnParameters; ++i)
        parameters[i]->setValueNotifyingHost(parameters[i]->getDefaultValue());
    plugin->releaseResources();
    plugin->prepareToPlay(rate, 512);
    Renderer r(*plugin);
    r.block(512);
    r.frames((int)(0.2 * rate), 512,
             {{0, juce::MidiMessage::allNotesOff(1)},
              {0, juce::MidiMessage::pitchWheel(1, 8192)},
              {4800, juce::MidiMessage::noteOn(1, 69, 0.8f)}});
    EXPECT_TRUE(r.check.clean()) << r.check.describe();
    EXPECT_GT(rms(r.left, 7200, 2400), 0.1f);
    EXPECT_NEAR(battery::frequencyOf(r.left, 7200, 2400, rate), 440.0, 4.0);
}

TEST(Restore, StatesRestoredFromABackgroundThreadWhileAudioRendersEndWithTheLastOne)
{
    const auto first = savedStateWith(330.0, 1);
    const auto second = savedStateWith(550.0, 2);
    ASSERT_GT(first.getSize(), 0u);
    ASSERT_GT(second.getSize(), 0u);

    auto plugin = moduleWithSample(rate, 512);
    ASSERT_NE(plugin, nullptr);
    {
        AudioThread audio(*plugin);
        PumpedThread restorer(
            [&]
            {
                for (int i = 0; i < 20; ++i)
                {
                    restoreOwnState(*plugin, i % 2 == 0 ? first : second);
                    if (i % 5 == 0)
                        juce::Thread::sleep(5);
                }
                restoreOwnState(*plugin, second);
            });
        ASSERT_TRUE(restorer.join());
        // Let the last restore's sample arrive while audio still renders.
        testsupport::pumpUntil([&] { return ownState(*plugin) == second; });
        audio.stop();
        EXPECT_TRUE(audio.renderer.check.clean()) << audio.renderer.check.describe();
    }
    EXPECT_EQ(ownState(*plugin), second) << "the last state restored is not the one the plug-in saves";
}

TEST(Restore, TheLastStateWinsOverALoadStillRunningFromAnEarlierOne)
{
    // The first state's sample takes a while to decode.
    const auto first = savedStateWith(330.0, 1, 8.0);
    const auto second = savedStateWith(550.0, 2);
    auto plugin = testsupport::loadBuiltModule(rate, 512);
    ASSERT_NE(plugin, nullptr);
    restoreOwnState(*plugin, second);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return ownState(*plugin) == second; }));

    // The first state's sample is still being decoded when the second, whose sample is loaded, comes back.
    restoreOwnState(*plugin, first);
    restoreOwnState(*plugin, second);
    testsupport::pumpUntil([] { return false; }, 600);
    EXPECT_EQ(ownState(*plugin), second);
}

/** A processor block that refers to `file` by its path, taken from a plug-in that loaded it that way. */
struct ReferenceState
{
    explicit ReferenceState(const juce::File& f) : file(f)
    {
        auto plugin = testsupport::loadBuiltModule(rate, 512);
        juce::String error;
        EXPECT_TRUE(hostkit::loadSampleByReference(*plugin, file, error)) << error;
        block = ownState(*plugin);
        const auto parsed = hostkit::parseStateBlock(block);
        hash = parsed.tree.getProperty("Sample Hash").toString();
        sampleEnd = parsed.tree.getProperty("Sample End");
    }

    juce::File file;
    juce::MemoryBlock block;
    juce::String hash;
    int sampleEnd = 0;
};

TEST(Restore, FilesLoadedWhileAudioRendersAndTheStateIsSavedNeverTearTheSavedState)
{
    const ReferenceState a(battery::toneFile(330.0, 48000.0, 0.4));
    const ReferenceState b(battery::toneFile(550.0, 44100.0, 0.7));
    ASSERT_NE(a.hash, b.hash);

    auto plugin = testsupport::loadBuiltModule(rate, 512);
    ASSERT_NE(plugin, nullptr);
    restoreOwnState(*plugin, a.block);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return battery::savedHash(*plugin) == a.hash; }));

    std::atomic<int> loadsDone{0}, saves{0}, torn{0};
    juce::String firstTorn;
    {
        AudioThread audio(*plugin);
        std::atomic<bool> stop{false};
        PumpedThread loader(
            [&]
            {
                for (int i = 0; i < 30; ++i)
                {
                    restoreOwnState(*plugin, i % 2 == 0 ? b.block : a.block);
                    juce::Thread::sleep(3 + i % 7);
                    ++loadsDone;
                }
                restoreOwnState(*plugin, b.block);
                ++loadsDone;
            });
        PumpedThread saver(
            [&]
            {
                while (!stop)
                {
                    const auto parsed = hostkit::parseStateBlock(ownState(*plugin));
                    const auto path = parsed.tree.getProperty("File Path").toString();
                    const auto hash = parsed.tree.getProperty("Sample Hash").toString();
                    const int end = parsed.tree.getProperty("Sample End");
                    const bool isA = path == a.file.getFullPathName() && hash == a.hash && end == a.sampleEnd;
                    const bool isB = path == b.file.getFullPathName() && hash == b.hash && end == b.sampleEnd;
                    if (!parsed.valid || parsed.wav.getSize() != 0 || !(isA || isB))
                    {
                        if (torn++ == 0)
                            firstTorn = path + " with hash " + hash + " and end " + juce::String(end);
                    }
                    ++saves;
                }
            });
        EXPECT_TRUE(loader.join());
        testsupport::pumpUntil([&] { return battery::savedHash(*plugin) == b.hash; });
        stop = true;
        EXPECT_TRUE(saver.join());
        audio.stop();
        EXPECT_TRUE(audio.renderer.check.clean()) << audio.renderer.check.describe();
    }
    EXPECT_GT(saves.load(), 10);
    EXPECT_EQ(torn.load(), 0) << "e.g. " << firstTorn;

    // The state saved now restores to the same audio.
    const auto saved = ownState(*plugin);
    auto fresh = testsupport::loadBuiltModule(rate, 512);
    ASSERT_NE(fresh, nullptr);
    restoreOwnState(*fresh, saved);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return battery::savedHash(*fresh) == b.hash; }));
    ASSERT_TRUE(hostkit::waitForSample(*fresh));
    const auto phrase = hostkit::demoPhrase(rate);
    // The audio thread left the wheel somewhere: centre it, as the fresh instance has it.
    Renderer(*plugin).frames(
        4800, 512, {{0, juce::MidiMessage::allNotesOff(1)}, {0, juce::MidiMessage::pitchWheel(1, 8192)}});
    const auto original = hostkit::render(*plugin, phrase, (int)(3.0 * rate), 512);
    const auto restored = hostkit::render(*fresh, phrase, (int)(3.0 * rate), 512);
    ASSERT_EQ(original.getNumChannels(), restored.getNumChannels());
    float difference = 0.0f, peak = 0.0f;
    for (int c = 0; c < original.getNumChannels(); ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
        {
            difference = std::max(difference, std::abs(original.getSample(c, i) - restored.getSample(c, i)));
            peak = std::max(peak, std::abs(original.getSample(c, i)));
        }
    EXPECT_GT(peak, 0.1f);
    EXPECT_EQ(difference, 0.0f);
}
} // namespace threadtests
