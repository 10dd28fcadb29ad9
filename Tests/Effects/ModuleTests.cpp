// The effects chain heard through the built module, the way a host plays it.

#include "TestSupport.h"

using testsupport::TempFolder;

namespace effectmoduletests
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** A short burst, then a second of silence that the held note keeps playing. */
juce::AudioBuffer<float> burst()
{
    juce::AudioBuffer<float> b(1, 48000);
    b.clear();
    for (int i = 0; i < 480; ++i)
        b.setSample(0, i, 0.5f * std::sin(0.13f * (float)i));
    return b;
}

float blockLevel(const juce::AudioBuffer<float>& audio, int start)
{
    return std::max(audio.getRMSLevel(0, start, block), audio.getRMSLevel(1, start, block));
}

class EffectsThroughTheModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto file = temp.file("burst.wav");
        ASSERT_TRUE(testsupport::writeAudioFile(file, burst(), rate, "WAV", 24));
        plugin = testsupport::loadBuiltModule(rate, block);
        ASSERT_NE(plugin, nullptr);
        juce::String error;
        ASSERT_TRUE(hostkit::loadSampleThroughState(*plugin, file, error)) << error;
        set("Attack Time", "0");
        set("Release Time", "0");
        set("Reverb Enabled", "On");
        set("Reverb Size", "50");
        set("Reverb Damping", "60");
        set("Reverb Predelay", "0");
        set("Reverb Mix", "0.5");
    }

    void set(const char* name, const char* text)
    {
        ASSERT_TRUE(hostkit::setParameterText(*plugin, name, text)) << name;
    }

    /** Renders whole blocks; a note starts at frame 0 when asked. */
    juce::AudioBuffer<float> play(int blocks, bool noteOn = false, bool noteOff = false)
    {
        std::vector<hostkit::TimedMidi> events;
        if (noteOn)
            events.push_back({0, juce::MidiMessage::noteOn(1, 69, 1.0f)});
        if (noteOff)
            events.push_back({0, juce::MidiMessage::noteOff(1, 69)});
        return hostkit::render(*plugin, events, blocks * block, block);
    }

    /** Index of the first block from which the rest is exactly silent, or -1. */
    static int silentFrom(const juce::AudioBuffer<float>& audio)
    {
        const int blocks = audio.getNumSamples() / block;
        int first = -1;
        for (int b = blocks - 1; b >= 0; --b)
        {
            if (audio.getMagnitude(b * block, block) != 0.0f)
                break;
            first = b;
        }
        return first;
    }

    TempFolder temp;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F(EffectsThroughTheModule, ReleasedNoteRingsOutItsReverbThenEnds)
{
    play(4, true);
    const auto tail = play(600, false, true);

    const int silent = silentFrom(tail);
    ASSERT_GT(silent, 0) << "the voice never ended";
    // Sounding well past the stop and the 1000-frame window ...
    EXPECT_GT(silent * block, 4800);
    for (int b = 4; b < silent; ++b)
        EXPECT_GE(blockLevel(tail, b * block), 1.0e-4f) << b;
    // ... and ending once it has become faint (the exact block is checked on the voice itself).
    EXPECT_LT(blockLevel(tail, (silent - 1) * block), 1.0e-3f);
}

TEST_F(EffectsThroughTheModule, ReverbBeforeTheEnvelopeEndsWithTheNote)
{
    set("FX Before Envelope", "On");
    const auto held = play(4, true);
    EXPECT_GT(held.getMagnitude(0, 4 * block), 0.01f);
    const auto after = play(40, false, true);
    // The stop happens at the first frame of the release block; nothing after it.
    EXPECT_EQ(after.getMagnitude(1, after.getNumSamples() - 1), 0.0f);
}

TEST_F(EffectsThroughTheModule, WithoutEffectsTheNoteEndsAtOnce)
{
    set("Reverb Enabled", "Off");
    play(4, true);
    const auto after = play(40, false, true);
    EXPECT_EQ(after.getMagnitude(1, after.getNumSamples() - 1), 0.0f);
}

TEST_F(EffectsThroughTheModule, NewOrderingRebuildsTheChainAtTheNextRefresh)
{
    // Blocks 1, 5, 9 ... of a note (counting from 0) refresh the chain.
    const auto start = play(7, true);
    set("FX Ordering", "1");
    const auto next = play(4);
    // Blocks 7 and 8 still ring; block 9 rebuilds the chain, and its reverb hears only silence.
    EXPECT_GT(blockLevel(next, 0), 1.0e-3f);
    EXPECT_GT(blockLevel(next, block), 1.0e-3f);
    EXPECT_EQ(next.getMagnitude(2 * block, 2 * block), 0.0f);
    EXPECT_GT(start.getMagnitude(0, 7 * block), 0.01f);
}

TEST_F(EffectsThroughTheModule, SameOrderingKeepsTheTail)
{
    play(7, true);
    set("FX Ordering", "0");
    const auto next = play(4);
    EXPECT_GT(blockLevel(next, 3 * block), 1.0e-3f);
}

TEST_F(EffectsThroughTheModule, SwitchingTheReverbOffAndOnClearsItsTail)
{
    play(8, true);
    set("Reverb Enabled", "Off");
    play(1);
    set("Reverb Enabled", "On");
    const auto after = play(4);
    EXPECT_EQ(after.getMagnitude(0, 4 * block), 0.0f);

    // Left on, the same moment still rings.
    SetUp();
    play(9, true);
    EXPECT_GT(blockLevel(play(1), 0), 1.0e-3f);
}
} // namespace effectmoduletests
