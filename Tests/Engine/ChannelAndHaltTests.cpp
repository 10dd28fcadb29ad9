// Where a voice's channels go, and how a stopped or stolen voice fades.

#include "EngineRig.h"

using namespace testsupport;
namespace PP = PluginParameters;

namespace
{
//==============================================================================
// Channel mapping

struct MappingCase
{
    const char* name;
    std::vector<float> voiceChannels; // a constant per sample channel
    int outputChannels;
    bool mono;
    std::vector<float> expected; // per output channel
};

void PrintTo(const MappingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChannelMapping : public ::testing::TestWithParam<MappingCase>
{
protected:
    /** The case's constant sample loaded at unit speed, "Mono Output" as the case has it. */
    void load(EngineRig& rig) const
    {
        const auto& c = GetParam();
        const int numChannels = (int)c.voiceChannels.size();
        juce::AudioBuffer<float> sample(numChannels, 60000);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill(sample.getWritePointer(ch), c.voiceChannels[(size_t)ch], 60000);
        rig.load(sample, UNIT_SAMPLE_RATE);
        rig.set(PP::MONO_OUTPUT, c.mono ? 1.0f : 0.0f);
    }
};

TEST_P(ChannelMapping, SpreadsOrAveragesTheSampleChannels)
{
    const auto& c = GetParam();
    EngineRig rig(UNIT_OUTPUT_RATE);
    load(rig);
    rig.noteOn(UNIT_NOTE);
    const auto out = rig.render(200, c.outputChannels);
    for (int j = 0; j < c.outputChannels; ++j)
        EXPECT_NEAR(out.getSample(j, 100), c.expected[(size_t)j], 1e-6f) << "output " << j;
}

// A stolen voice's last frames fade out on every output the voice plays on, mapped as the voice's own frames:
// with a constant sample the first frames after the steal are the new note's times 1 + (50 - j) / 50.
TEST_P(ChannelMapping, AStolenNotesFadeReachesTheSameOutputs)
{
    const auto& c = GetParam();
    EngineRig rig(UNIT_OUTPUT_RATE);
    load(rig);
    rig.noteOn(UNIT_NOTE, 1.0f, 1);
    rig.render(128, c.outputChannels);
    rig.noteOn(UNIT_NOTE, 1.0f, 2); // the only voice is stolen
    const auto out = rig.render(64, c.outputChannels);
    for (int j = 0; j < c.outputChannels; ++j)
        for (int i : {0, 10, 49, 50, 63})
        {
            const float fade = i < CustomSamplerVoice::HALT_FADE_FRAMES ? (float)(50 - i) / 50.0f : 0.0f;
            EXPECT_NEAR(out.getSample(j, i), c.expected[(size_t)j] * (1.0f + fade), 1e-6f)
                << "output " << j << ", frame " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChannelMapping,
    ::testing::Values(MappingCase{"mono_on_stereo", {0.5f}, 2, false, {0.5f, 0.5f}},
                      MappingCase{"stereo_on_stereo", {0.2f, 0.6f}, 2, false, {0.2f, 0.6f}},
                      MappingCase{"stereo_mono_output", {0.2f, 0.6f}, 2, true, {0.4f, 0.4f}},
                      MappingCase{"stereo_on_mono", {0.2f, 0.6f}, 1, false, {0.4f}},
                      MappingCase{"three_on_stereo", {0.1f, 0.3f, 0.5f}, 2, false, {0.1f, 0.4f}},
                      MappingCase{"three_mono_output", {0.1f, 0.3f, 0.5f}, 2, true, {0.3f, 0.3f}},
                      MappingCase{"mono_on_three", {0.5f}, 3, false, {0.5f, 0.5f, 0.5f}},
                      MappingCase{"stereo_on_four", {0.2f, 0.6f}, 4, false, {0.2f, 0.2f, 0.6f, 0.6f}}),
    [](const auto& info) { return std::string(info.param.name); });

//==============================================================================
// Hard stops

TEST(HardStop, StolenVoiceFadesFromFullToOneFiftieth)
{
    EngineRig rig(UNIT_OUTPUT_RATE);
    rig.load(constantSample(1, 20000, 1.0f), UNIT_SAMPLE_RATE);
    rig.noteOn(UNIT_NOTE, 1.0f, 1);
    rig.render(128);
    rig.noteOn(UNIT_NOTE, 1.0f, 2); // the only voice is stolen
    const auto out = rig.render(128);
    // The new note plays at 1; the old one's 50 frames are added, fading linearly.
    EXPECT_NEAR(out.getSample(0, 0), 2.0f, 1e-6f);
    for (int j = 0; j < 50; ++j)
        ASSERT_NEAR(out.getSample(0, j), 1.0f + (float)(50 - j) / 50.0f, 1e-6f) << j;
    EXPECT_NEAR(out.getSample(0, 49), 1.0f + 1.0f / 50.0f, 1e-6f);
    for (int j = 50; j < 128; ++j)
        ASSERT_NEAR(out.getSample(0, j), 1.0f, 1e-6f) << j;
}

TEST(HardStop, ImmediateHaltLeavesNoFade)
{
    EngineRig rig(UNIT_OUTPUT_RATE);
    rig.load(constantSample(1, 20000, 1.0f), UNIT_SAMPLE_RATE);
    rig.noteOn(UNIT_NOTE);
    rig.render(128);
    rig.voice().immediateHalt();
    EXPECT_FALSE(rig.voice().isVoiceActive());
    EXPECT_EQ(rig.render(64).getMagnitude(0, 64), 0.0f);
    rig.noteOn(UNIT_NOTE);
    const auto out = rig.render(64);
    EXPECT_NEAR(out.getMagnitude(0, 64), 1.0f, 1e-6f);
}

TEST(HardStop, AStoppedVoicesHaltBufferIsSilent)
{
    EngineRig rig(2000.0); // a 100-sample region at 2000 Hz repeats 20 times a second: not a waveform
    rig.load(constantSample(1, 1000, 1.0f), 2000);
    rig.setBounds(0, 99, 0, 99);
    rig.noteOn(UNIT_NOTE, 1.0f, 1);
    rig.render(128); // the note ended at frame 100; the voice still holds it until its next block
    rig.voice().stopNote(0.0f, false);
    EXPECT_EQ(rig.voice().haltBuffer.getMagnitude(0, CustomSamplerVoice::HALT_FADE_FRAMES), 0.0f);
}
} // namespace
