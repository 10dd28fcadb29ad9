// A voice's effects chain: how it is built and reordered, when effects start afresh, and how a stopped voice
// rings out its effect tails before it ends.

#include "EngineRig.h"
#include "Sampler/Reverb.h"

using testsupport::EngineRig;

namespace chaintests
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int note = 69;

/** A short burst followed by a second of silence: the voice keeps playing the silence. */
juce::AudioBuffer<float> burstSample(int channels)
{
    juce::AudioBuffer<float> b(channels, 48000);
    b.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 480; ++i)
            b.setSample(c, i, 0.5f * std::sin(0.13f * (float)i + (float)c));
    return b;
}

struct Chain
{
    explicit Chain(int channels = 1) : rig(rate, 1, block)
    {
        rig.load(burstSample(channels), 48000);
        // A reverb that dies away in well under a second.
        rig.set(PluginParameters::REVERB_SIZE, 50.0f);
        rig.set(PluginParameters::REVERB_DAMPING, 60.0f);
        rig.set(PluginParameters::REVERB_PREDELAY, 0.0f);
        rig.set(PluginParameters::REVERB_MIX, 0.5f);
    }

    juce::AudioBuffer<float> renderBlock(int frames = block) { return rig.render(frames, 2); }
    bool active() { return rig.voice().isVoiceActive(); }
    CustomSamplerVoice& voice() { return rig.voice(); }

    EngineRig rig;
};

float blockRms(const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        largest = std::max(largest, b.getRMSLevel(c, 0, b.getNumSamples()));
    return largest;
}

TEST(ChainOrder, FollowsFxOrdering)
{
    Chain chain;
    chain.rig.set(PluginParameters::FX_PERM, 23.0f);
    chain.rig.noteOn(note);
    const auto order = PluginParameters::decodeFxPermutation(23);
    ASSERT_EQ(chain.voice().effects.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ((int)chain.voice().effects[k].type, order[k]);
        EXPECT_FALSE(chain.voice().effects[k].initialized);
    }
    EXPECT_EQ(chain.voice().effects[0].enableParameter, chain.rig.processor.samplerParameters.eqEnabled);
}

TEST(ChainOrder, ChangeTakesEffectAtTheNextRefreshBlock)
{
    Chain chain;
    chain.rig.set(PluginParameters::REVERB_ENABLED, 1.0f);
    chain.rig.noteOn(note);

    // Refreshes happen in the 2nd, 6th, 10th ... block of the note.
    for (int b = 0; b < 3; ++b)
        chain.renderBlock();
    chain.rig.set(PluginParameters::FX_PERM, 5.0f);
    chain.renderBlock(); // 4th
    chain.renderBlock(); // 5th
    EXPECT_EQ((int)chain.voice().effects[1].type, PluginParameters::CHORUS);
    EXPECT_TRUE(chain.voice().effects[2].initialized);

    chain.renderBlock(); // 6th: rebuilt
    const auto order = PluginParameters::decodeFxPermutation(5);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ((int)chain.voice().effects[k].type, order[k]);
    // The new chain's reverb started in that same block.
    EXPECT_TRUE(chain.voice().effects[2].initialized);
    EXPECT_EQ((int)chain.voice().effects[2].type, PluginParameters::REVERB);
}

TEST(ChainOrder, RebuiltReverbStartsFromSilence)
{
    // The burst's tail still rings when the order changes; the new reverb hears only the silence after it.
    for (const bool reorder : {false, true})
    {
        Chain chain;
        chain.rig.set(PluginParameters::REVERB_ENABLED, 1.0f);
        chain.rig.noteOn(note);
        for (int b = 0; b < 8; ++b)
            chain.renderBlock();
        if (reorder)
            chain.rig.set(PluginParameters::FX_PERM, 1.0f);
        const auto out = chain.renderBlock(); // 9th
        EXPECT_GT(blockRms(out), 1.0e-3f);
        const auto after = chain.renderBlock(); // 10th: the refresh block
        if (reorder)
            EXPECT_EQ(after.getMagnitude(0, block), 0.0f);
        else
            EXPECT_GT(blockRms(after), 1.0e-3f);
    }
}

TEST(ChainSwitches, OffAndOnAgainClearsTheTail)
{
    Chain chain;
    chain.rig.set(PluginParameters::REVERB_ENABLED, 1.0f);
    chain.rig.noteOn(note);
    for (int b = 0; b < 8; ++b)
        chain.renderBlock();
    EXPECT_GT(blockRms(chain.renderBlock()), 1.0e-3f);

    chain.rig.set(PluginParameters::REVERB_ENABLED, 0.0f);
    chain.renderBlock();
    EXPECT_FALSE(chain.voice().effects[2].initialized);
    chain.rig.set(PluginParameters::REVERB_ENABLED, 1.0f);
    const auto out = chain.renderBlock();
    EXPECT_TRUE(chain.voice().effects[2].initialized);
    EXPECT_EQ(out.getMagnitude(0, block), 0.0f);
}

TEST(ChainSwitches, EffectsStartWhenFirstEnabledWithTheVoiceChannels)
{
    Chain chain(3);
    chain.rig.set(PluginParameters::REVERB_ENABLED, 1.0f);
    chain.rig.noteOn(note);
    chain.renderBlock();
    const auto& slot = chain.voice().effects[2];
    ASSERT_EQ((int)slot.type, PluginParameters::REVERB);
    EXPECT_TRUE(slot.initialized);
    EXPECT_EQ(dynamic_cast<const Reverb&>(*slot.effect).reverbs.size(), 2u);
    EXPECT_FALSE(chain.voice().effects[0].initialized); // distortion is off
}

//==============================================================================
// The voice's end

struct EndCase
{
    const char* enabled; // effect switched on, or nullptr
    bool beforeEnvelope;
    bool ringsOut;
};

class VoiceEnd : public ::testing::TestWithParam<EndCase>
{
};

TEST_P(VoiceEnd, RingsOutOnlyWithEffectsAfterTheEnvelope)
{
    const auto c = GetParam();
    Chain chain(2);
    if (c.enabled != nullptr)
        chain.rig.set(c.enabled, 1.0f);
    chain.rig.set(PluginParameters::PRE_FX, c.beforeEnvelope ? 1.0f : 0.0f);
    chain.rig.noteOn(note);
    for (int b = 0; b < 6; ++b)
        chain.renderBlock();

    chain.rig.noteOff(note); // no release: the voice stops at the next frame
    chain.renderBlock();
    EXPECT_EQ(chain.voice().context.state, STOPPED);
    EXPECT_TRUE(chain.active());
    chain.renderBlock();
    if (!c.ringsOut)
    {
        EXPECT_FALSE(chain.active());
        return;
    }
    // Not before 1000 frames (plus a predelay of 0) after the stop.
    int stoppedBlocks = 2;
    while (chain.active() && stoppedBlocks < 400)
    {
        chain.renderBlock();
        ++stoppedBlocks;
    }
    EXPECT_FALSE(chain.active());
    EXPECT_GT(stoppedBlocks * block, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceEnd,
    ::testing::Values(EndCase{nullptr, false, false}, EndCase{nullptr, true, false},
                      EndCase{"Reverb Enabled", true, false}, EndCase{"Chorus Enabled", true, false},
                      EndCase{"Reverb Enabled", false, true}, EndCase{"Chorus Enabled", false, true},
                      EndCase{"Distortion Enabled", false, true}, EndCase{"EQ Enabled", false, true}));

TEST(VoiceEnd, ReverbTailEndsAtTheFirstQuietBlock)
{
    // The same note twice: once in blocks of 10 frames, which never end a voice, to hear the whole tail; once
    // in full blocks, which have to end it at the first block after the window that is below 0.0001 RMS.
    Chain endless, ending;
    for (auto* chain : {&endless, &ending})
    {
        chain->rig.set(PluginParameters::REVERB_ENABLED, 1.0f);
        chain->rig.noteOn(note);
        for (int b = 0; b < 4; ++b)
            chain->renderBlock();
        chain->rig.noteOff(note);
    }
    const int tailFrames = 2 * 48000;
    juce::AudioBuffer<float> tail(2, tailFrames);
    for (int start = 0; start < tailFrames; start += 10)
        tail.copyFrom(0, start, endless.renderBlock(10), 0, 0, 10);

    // Frame 0 after the note-off still plays; the stopped frames count from frame 1.
    int expectedEnd = -1;
    for (int b = 0; (b + 1) * block <= tailFrames && expectedEnd < 0; ++b)
    {
        const int stoppedCounter = (b + 1) * block - 1;
        if (stoppedCounter > 1000 && tail.getRMSLevel(0, b * block, block) < 1.0e-4f)
            expectedEnd = b;
    }
    ASSERT_GT(expectedEnd, 1000 / block) << "the tail did not die away";

    for (int b = 0; b < expectedEnd; ++b)
    {
        const auto out = ending.renderBlock();
        ASSERT_TRUE(ending.active()) << b;
        // Mixed in as it is, tail included.
        for (int i = 0; i < block; i += 37)
            EXPECT_NEAR(out.getSample(0, i), tail.getSample(0, b * block + i), 1.0e-6f) << b;
    }
    const auto last = ending.renderBlock();
    EXPECT_FALSE(ending.active());
    EXPECT_EQ(last.getMagnitude(0, block), 0.0f); // the ending block is not mixed in
    EXPECT_GT(expectedEnd * block, 4800);         // the tail rang for a good while past the window
}

TEST(VoiceEnd, ShortBlocksNeverEndAVoice)
{
    Chain chain;
    chain.rig.set(PluginParameters::REVERB_ENABLED, 1.0f);
    chain.rig.noteOn(note);
    chain.renderBlock();
    chain.rig.noteOff(note);
    // Three seconds in blocks of 10 frames: long past the tail, but no block may end the voice.
    for (int b = 0; b < 14400; ++b)
        chain.renderBlock(10);
    EXPECT_TRUE(chain.active());
    for (const auto& slot : chain.voice().effects)
        EXPECT_FALSE(slot.finished);
    chain.renderBlock(11);
    EXPECT_FALSE(chain.active());
}

TEST(VoiceEnd, PredelayWidensTheWindow)
{
    Chain chain;
    chain.rig.set(PluginParameters::CHORUS_ENABLED, 1.0f);
    chain.rig.set(PluginParameters::REVERB_PREDELAY, 100.0f); // 4800 frames more, even with the reverb off
    chain.rig.noteOn(note);
    chain.renderBlock();
    chain.rig.noteOff(note);
    int frames = 0;
    bool finishedEarly = false;
    while (chain.active() && frames < 48000)
    {
        chain.renderBlock();
        frames += block;
        // The chorus falls silent long before the window closes: it is skipped from then on.
        if (frames == 8 * block)
            finishedEarly = chain.voice().effects[1].finished && chain.active();
    }
    EXPECT_TRUE(finishedEarly);
    EXPECT_GT(frames, 5800);
    EXPECT_LT(frames, 5800 + 2 * block);
}
} // namespace chaintests
