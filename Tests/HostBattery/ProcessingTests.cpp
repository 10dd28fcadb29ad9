// Preparing and processing the way strict hosts do: every common rate, block sizes from 1 to 4096, blocks of
// varying size, empty blocks and blocks larger than prepared, rate changes without releasing resources.

#include "AllocationCounter.h"
#include "BatteryRig.h"

using battery::frequencyOf;
using battery::moduleWithSample;
using battery::OutputCheck;
using battery::Renderer;
using battery::rms;

namespace
{
/** Note 69 plays the 440 Hz tone at its own pitch, whatever the output rate. */
std::vector<hostkit::TimedMidi> heldA(double rate, double onSeconds, double offSeconds)
{
    return {{(int)(rate * onSeconds), juce::MidiMessage::noteOn(1, 69, 0.8f)},
            {(int)(rate * offSeconds), juce::MidiMessage::noteOff(1, 69)}};
}

void expectToneAt440(const Renderer& r, double rate, std::size_t from)
{
    const auto start = from + (std::size_t)(0.02 * rate);
    const auto length = (std::size_t)(0.1 * rate);
    EXPECT_GT(rms(r.left, start, length), 0.1f);
    EXPECT_NEAR(frequencyOf(r.left, start, length, rate), 440.0, 2.0);
}
} // namespace

TEST(Preparation, EveryRateAndBlockSizeFromOneTo4096PlaysTheToneCleanly)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        auto plugin = moduleWithSample(rate, 512);
        ASSERT_NE(plugin, nullptr);
        for (const int blockSize : {1, 2, 3, 31, 64, 100, 512, 1024, 4096})
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, blocks of " + juce::String(blockSize));
            plugin->releaseResources();
            plugin->prepareToPlay(rate, blockSize);
            Renderer r(*plugin);
            r.frames((int)(0.2 * rate), blockSize, heldA(rate, 0.0, 0.15));
            EXPECT_TRUE(r.check.clean()) << r.check.describe();
            expectToneAt440(r, rate, 0);
            // The release ends the note: the last 20 ms are silent.
            EXPECT_LT(rms(r.left, (std::size_t)(0.18 * rate), (std::size_t)(0.02 * rate)), 1e-4f);
        }
    }
}

TEST(Blocks, VaryingAndEmptyBlocksWithNotesRenderCleanly)
{
    // Through VST3 the prepared size is the largest block a host may send.
    auto plugin = moduleWithSample(48000.0, 4096);
    ASSERT_NE(plugin, nullptr);
    Renderer r(*plugin);
    juce::Random random(17);
    const int sizes[] = {0, 1, 2, 255, 256, 257, 1000, 2048, 4095, 4096};
    int sounding = 0;
    for (int i = 0; i < 400; ++i)
    {
        const int n = i % 3 == 0 ? sizes[random.nextInt((int)std::size(sizes))] : random.nextInt(700);
        juce::MidiBuffer midi;
        if (n > 0 && i % 4 == 0)
            midi.addEvent(
                juce::MidiMessage::noteOn(1, 36 + random.nextInt(60), 0.2f + 0.8f * random.nextFloat()),
                random.nextInt(n));
        if (n > 0 && i % 4 == 2)
            midi.addEvent(juce::MidiMessage::allNotesOff(1), n - 1);
        const auto before = r.left.size();
        r.block(n, midi);
        if (n > 0 && rms(r.left, before, (std::size_t)n) > 0.01f)
            ++sounding;
    }
    EXPECT_TRUE(r.check.clean()) << r.check.describe();
    EXPECT_GT(sounding, 50);
}

// A JUCE host may hand a block larger than the size it prepared with (VST3 forbids it, so this runs in the
// test process: JUCE's VST3 wrapper renders into a scratch buffer of the prepared size).
TEST(Blocks, BlocksLargerThanPreparedPlayTheSameTone)
{
    auto processor = testsupport::makeProcessor(48000.0, 64);
    ASSERT_TRUE(testsupport::loadAndWait(*processor, battery::toneFile()));
    for (const int blockSize : {65, 129, 1000, 4096, 16384})
    {
        SCOPED_TRACE("blocks of " + juce::String(blockSize) + " after preparing for 64");
        Renderer r(*processor);
        r.frames(16384, blockSize, heldA(48000.0, 0.0, 0.3));
        EXPECT_TRUE(r.check.clean()) << r.check.describe();
        expectToneAt440(r, 48000.0, 0);
        r.frames(4800, 64, {{0, juce::MidiMessage::allNotesOff(1)}});
    }
}

TEST(Blocks, BlocksLargerThanPreparedAllocateNothing)
{
    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    auto processor = testsupport::makeProcessor(48000.0, 64);
    ASSERT_TRUE(testsupport::loadAndWait(*processor, battery::toneFile()));
    Renderer r(*processor);
    r.frames(256, 64, heldA(48000.0, 0.0, 1.0)); // the voices join the synthesiser, a note sounds on
    for (const int blockSize : {65, 129, 1000, 4096, 16384})
    {
        SCOPED_TRACE("blocks of " + juce::String(blockSize) + " after preparing for 64");
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        testsupport::AllocationCounter count;
        processor->processBlock(block, midi);
        EXPECT_EQ(count.count(), 0u);
    }
}

// The synthesiser's voice list keeps its storage: the first block after a preparation, in which the voices
// join it, and automation of "Voice Count" up and down while notes sound allocate nothing.
TEST(Blocks, TheFirstBlockAfterPreparingAndAVoiceCountSweepAllocateNothing)
{
    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    auto processor = testsupport::makeProcessor(48000.0, 64);
    ASSERT_TRUE(testsupport::loadAndWait(*processor, battery::toneFile()));
    auto* voiceCount = processor->apvts.getParameter(PluginParameters::NUM_VOICES);
    struct Preparation
    {
        double rate;
        int blockSize;
    };
    for (const auto& preparation :
         {Preparation{48000.0, 64}, Preparation{44100.0, 512}, Preparation{96000.0, 128}})
    {
        SCOPED_TRACE(juce::String(preparation.rate) + " Hz, blocks of " +
                     juce::String(preparation.blockSize));
        voiceCount->setValueNotifyingHost(voiceCount->convertTo0to1(88.0f));
        processor->setRateAndBufferSizeDetails(preparation.rate, preparation.blockSize);
        processor->prepareToPlay(preparation.rate, preparation.blockSize);
        juce::AudioBuffer<float> block(2, preparation.blockSize);
        juce::MidiBuffer midi;
        {
            testsupport::AllocationCounter count;
            processor->processBlock(block, midi);
            EXPECT_EQ(count.count(), 0u) << "the first block";
        }
        ASSERT_EQ(processor->synth.getNumVoices(), 88);

        // A chord that the sweep cuts down and lets grow again (its note starts are not counted).
        for (int note = 40; note < 80; note += 4)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.7f), 0);
        processor->processBlock(block, midi);
        midi.clear();
        for (const float voices : {256.0f, 1.0f, 200.0f, 2.0f, 130.0f, 10.0f, 256.0f, 64.0f, 1.0f, 88.0f})
        {
            voiceCount->setValueNotifyingHost(voiceCount->convertTo0to1(voices));
            testsupport::AllocationCounter count;
            processor->processBlock(block, midi);
            EXPECT_EQ(count.count(), 0u) << voices << " voices";
            EXPECT_EQ(processor->synth.getNumVoices(), (int)voices);
        }
    }
}

// The same through the built module, as a host that breaks the rule sends them: JUCE's wrapper renders into
// buffers of the prepared length, so nothing may touch frames beyond it. The module survives, the prepared
// part of each block plays the note, such a block costs no allocation beyond what the host's side makes for
// any block, and a note-off that falls beyond the prepared length still ends the note. What the frames beyond
// the prepared length hold is the module's business.
namespace
{
struct Phrase
{
    OutputCheck head;         // the prepared part of each block
    std::vector<float> heads; // the first channel of those parts
    std::size_t allocations = 0;
};

/** A note over eight blocks of `blockSize` frames, its note-off on the last block's last frame. */
Phrase playPhrase(juce::AudioPluginInstance& plugin, int blockSize, int prepared)
{
    Phrase phrase;
    juce::AudioBuffer<float> block(plugin.getTotalNumOutputChannels(), blockSize);
    for (int i = 0; i < 8; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 69, 0.8f), 0);
        if (i == 7)
            midi.addEvent(juce::MidiMessage::noteOff(1, 69), blockSize - 1);
        block.clear();
        {
            testsupport::AllocationCounter count;
            plugin.processBlock(block, midi);
            phrase.allocations += count.count();
        }
        const int head = std::min(prepared, blockSize);
        phrase.head.inspect(block, head);
        phrase.heads.insert(phrase.heads.end(), block.getReadPointer(0), block.getReadPointer(0) + head);
    }
    return phrase;
}
} // namespace

TEST(Blocks, TheBuiltModuleSurvivesBlocksLongerThanPrepared)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 64;
    auto plugin = moduleWithSample(rate, prepared);
    ASSERT_NE(plugin, nullptr);
    Renderer normal(*plugin);
    normal.frames(prepared * 4, prepared); // the voices join the synthesiser in blocks the host prepared for
    const auto reference = playPhrase(*plugin, prepared, prepared);
    normal.frames((int)(0.05 * rate), prepared);

    for (const int blockSize : {65, 128, 129, 1000, 4096, 16384})
    {
        SCOPED_TRACE("blocks of " + juce::String(blockSize) + " after preparing for " +
                     juce::String(prepared));
        const auto phrase = playPhrase(*plugin, blockSize, prepared);
        EXPECT_TRUE(phrase.head.clean()) << phrase.head.describe();
        EXPECT_GT(rms(phrase.heads, (std::size_t)prepared, phrase.heads.size() - prepared), 0.05f)
            << "the note did not play";
        if (testsupport::AllocationCounter::isAvailable())
        {
            EXPECT_LE(phrase.allocations, reference.allocations);
        }

        // Back to the prepared size: the note has ended, and a new one plays the tone as before.
        Renderer after(*plugin);
        after.frames((int)(0.05 * rate), prepared);
        EXPECT_LT(rms(after.left, after.left.size() - 960, 960), 1e-4f) << "the note is stuck";
        after.frames((int)(0.2 * rate), prepared, heldA(rate, 0.0, 0.15));
        EXPECT_TRUE(after.check.clean()) << after.check.describe();
        expectToneAt440(after, rate, (std::size_t)(0.05 * rate));
    }
}

TEST(Blocks, ANoteOffInAnEmptyBlockStillEndsTheNote)
{
    auto plugin = moduleWithSample(48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    juce::MidiBuffer on, off;
    on.addEvent(juce::MidiMessage::noteOn(1, 69, 0.8f), 0);
    off.addEvent(juce::MidiMessage::noteOff(1, 69), 0);

    Renderer r(*plugin);
    r.block(256, on);
    r.block(0, off);
    r.frames(4800, 256);
    EXPECT_LT(rms(r.left, r.left.size() - 960, 960), 1e-4f) << "the note is stuck";
    EXPECT_TRUE(r.check.clean()) << r.check.describe();
}

TEST(RateChange, PreparingAtAnotherRateWithoutReleasingKeepsThePitch)
{
    auto plugin = moduleWithSample(44100.0, 512);
    ASSERT_NE(plugin, nullptr);
    const std::pair<double, int> preparations[] = {{44100.0, 512},  {96000.0, 512}, {48000.0, 128},
                                                   {96000.0, 4096}, {44100.0, 7},   {48000.0, 480}};
    int preparedBlock = 512;
    for (const auto& [rate, blockSize] : preparations)
    {
        SCOPED_TRACE(juce::String(rate) + " Hz, blocks of " + juce::String(blockSize));
        // A note still sounds from the previous rate while the host prepares again.
        Renderer held(*plugin);
        held.frames(2048, preparedBlock, {{0, juce::MidiMessage::noteOn(1, 69, 0.8f)}});
        plugin->prepareToPlay(rate, blockSize);
        preparedBlock = blockSize;

        Renderer r(*plugin);
        r.frames((int)(0.3 * rate), blockSize, heldA(rate, 0.05, 0.25));
        EXPECT_TRUE(r.check.clean()) << r.check.describe();
        expectToneAt440(r, rate, (std::size_t)(0.05 * rate));
        r.frames((int)(0.05 * rate), blockSize, {{0, juce::MidiMessage::allNotesOff(1)}});
    }
}
