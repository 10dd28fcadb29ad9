// The waveform views draw the playing voices on the message thread while the audio thread renders them:
// run under ThreadSanitizer, this shows that what the views read is safe to read meanwhile.

#include "ViewRig.h"

#include <atomic>
#include <thread>

namespace
{
using namespace viewtest;

TEST(PlayheadThreads, TheViewsPaintPlayingVoicesWhileTheAudioThreadRendersThem)
{
    ViewRig rig;
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.setParameter(PluginParameters::RELEASE, 50.0f);
    rig.setBounds({0, 47999, 2000, 40000, 0, 47999});

    // The audio thread: notes starting and stopping every few blocks, each voice publishing as it plays.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> out(2, 256);
            for (int block = 0; !stop.load(); ++block)
            {
                midi.clear();
                const int note = 40 + (block / 4) % 30;
                if (block % 4 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
                if (block % 4 == 3)
                    midi.addEvent(juce::MidiMessage::noteOff(1, note - 5), 10);
                rig.processor->processBlock(out, midi);
                blocks.store(block + 1);
            }
        });

    // The message thread: the editor and the navigator painted, frame after frame.
    int frames = 0;
    int framesWithPlayheads = 0;
    const auto until = juce::Time::getMillisecondCounter() + 500;
    while (juce::Time::getMillisecondCounter() < until || frames < 5)
    {
        rig.render();
        int playing = 0;
        for (auto* voice : rig.processor->samplerVoices)
            playing += voice->getPlayhead().playing ? 1 : 0;
        framesWithPlayheads += playing > 0 ? 1 : 0;
        ++frames;
    }
    stop.store(true);
    audio.join();

    EXPECT_GT(blocks.load(), 8);
    EXPECT_GT(framesWithPlayheads, 0);
}
} // namespace

namespace
{
// A host prepares again (another block size) on a thread of its own while the window is open: the pool is
// rebuilt under the views, which go on reading it, and the voices it replaced are deleted on the message
// thread meanwhile.
TEST(PlayheadThreads, TheViewsReadTheVoicesWhileAHostThreadPreparesAgain)
{
    ViewRig rig;
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.play({50, 57, 64});

    // Four preparations, each once the views have read the pool a few times since the last: the voices a
    // preparation replaces (all 256) are deleted before the next ones are made.
    constexpr int numPreparations = 4;
    std::atomic<int> preparations{0};
    std::atomic<bool> preparing{false};
    std::atomic<int> readings{0};
    std::thread host(
        [&]
        {
            const int sizes[] = {64, 1024, 128, 512};
            int seen = 0;
            for (int i = 0; i < numPreparations; ++i)
            {
                while (readings.load() < seen + 3)
                    std::this_thread::yield();
                preparing.store(true);
                const int size = sizes[i];
                rig.processor->prepareToPlay(48000.0, size);
                // The host plays on between preparations.
                juce::AudioBuffer<float> out(2, size);
                juce::MidiBuffer midi;
                midi.addEvent(juce::MidiMessage::noteOn(1, 40 + i, 0.9f), 0);
                for (int block = 0; block < 4; ++block)
                {
                    rig.processor->processBlock(out, midi);
                    midi.clear();
                }
                seen = readings.load();
                preparations.store(i + 1);
                preparing.store(false);
            }
        });

    // The views' reading of the voices, as a tick or a paint does it.
    bool everyVoiceSeen = true;
    const auto readVoices = [&]
    {
        int voices = 0, playing = 0;
        for (auto* voice : rig.processor->samplerVoices)
        {
            ++voices;
            playing += voice->getPlayhead().playing ? 1 : 0;
        }
        everyVoiceSeen = everyVoiceSeen && voices == TovrelAudioProcessor::MAX_VOICES && playing <= voices;
    };
    while (preparations.load() < numPreparations)
    {
        // A tick may come at any moment of a preparation: while one runs, the voices are read without a
        // pause.
        const int done = preparations.load();
        do
            readVoices();
        while (preparing.load() && preparations.load() == done);

        rig.render();
        rig.processor->haltVoices();
        testsupport::pumpMessages(1); // deletes the voices a preparation replaced
        ++readings;
    }
    host.join();
    testsupport::pumpMessages(10);

    EXPECT_TRUE(everyVoiceSeen);

    // The other tests of this program expect the processor as it was built.
    rig.processor->prepareToPlay(48000.0, 512);
}
} // namespace
