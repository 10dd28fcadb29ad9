// Processing and parameter updates of every effect run on the audio thread: they must not touch the heap.

#include "AllocationCounter.h"
#include "EffectsRig.h"
#include "Sampler/BandEQ.h"
#include "Sampler/Chorus.h"
#include "Sampler/Distortion.h"
#include "Sampler/Reverb.h"

#include <functional>
#include <memory>
#include <vector>

using effectstest::ParameterRig;

namespace
{
struct AllocationCase
{
    const char* name;
    std::function<std::unique_ptr<Effect>()> make;
    std::function<void(Effect&)> rawUpdate; // the plain-value form, where there is one
};

std::vector<AllocationCase> allocationCases()
{
    return {
        {"reverb", [] { return std::make_unique<Reverb>(); },
         [](Effect& e) { dynamic_cast<Reverb&>(e).updateParams(70.0f, 20.0f, 120.0f, 1.0f, 1.0f, 0.4f); }},
        {"distortion", [] { return std::make_unique<Distortion>(); },
         [](Effect& e) { dynamic_cast<Distortion&>(e).updateParams(0.5f, 0.0f, 0.6f); }},
        {"chorus", [] { return std::make_unique<Chorus>(512); }, nullptr},
        {"equaliser", [] { return std::make_unique<BandEQ>(); },
         [](Effect& e) { dynamic_cast<BandEQ&>(e).updateParams(150.0f, 4000.0f, -6.0f, 3.0f, 6.0f); }},
    };
}

class EffectAllocation : public ::testing::TestWithParam<int>
{
};

TEST_P(EffectAllocation, ProcessAndUpdatesAllocateNothing)
{
    const int channels = GetParam();
    ParameterRig rig;
    rig.set(PluginParameters::DISTORTION_HIGHPASS, 0.3f);
    rig.set(PluginParameters::REVERB_PREDELAY, 80.0f);
    auto buffer = effectstest::tones(channels, 512);

    for (const auto& c : allocationCases())
    {
        auto effect = c.make();
        effect->initialize(channels, 48000);
        effect->updateParams(rig.params(), false);

        testsupport::AllocationCounter counter;
        for (int block = 0; block < 8; ++block)
        {
            effect->updateParams(rig.params(), block % 2 == 0);
            if (c.rawUpdate)
                c.rawUpdate(*effect);
            effect->process(buffer, 512, 0);
            effect->process(buffer, 100, 37);
        }
        EXPECT_EQ(counter.count(), 0u) << c.name << ", " << channels << " channels";
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, EffectAllocation, ::testing::Values(1, 2, 3));

// A note start sets the reverb up on the audio thread: its delay lines are made once, for the rate it runs
// at, so the rate does not change how many blocks that takes (the lines of a higher rate are only longer).
TEST(ReverbSetUp, MakesItsDelayLinesOnceWhateverTheRate)
{
    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    const auto allocationsAt = [](int rate)
    {
        Reverb reverb;
        testsupport::AllocationCounter counter;
        reverb.initialize(2, rate);
        return counter.count();
    };
    const auto atCdRate = allocationsAt(44100);
    EXPECT_GT(atCdRate, 0u);
    for (const int rate : {22050, 48000, 96000, 192000})
        EXPECT_EQ(allocationsAt(rate), atCdRate) << rate << " Hz";
}
} // namespace

#include "EngineRig.h"

namespace
{
TEST(ChainAllocation, AVoiceWithAllEffectsRendersWithoutAllocating)
{
    // Effects are created at note start and started in the first block; every block after that, refresh
    // blocks included, stays off the heap.
    testsupport::EngineRig rig(48000.0, 1, 256);
    juce::AudioBuffer<float> sample(2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            sample.setSample(c, i, 0.4f * std::sin(0.05f * (float)i + (float)c));
    rig.load(sample, 48000);
    for (const auto* id : {&PluginParameters::DISTORTION_ENABLED, &PluginParameters::CHORUS_ENABLED,
                           &PluginParameters::REVERB_ENABLED, &PluginParameters::EQ_ENABLED})
        rig.set(*id, 1.0f);
    rig.noteOn(69);

    juce::AudioBuffer<float> out(2, 256);
    juce::MidiBuffer midi;
    rig.synth.renderNextBlock(out, midi, 0, 256);

    testsupport::AllocationCounter counter;
    for (int b = 0; b < 40; ++b)
        rig.synth.renderNextBlock(out, midi, 0, 256);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(out.getMagnitude(0, 256), 0.01f);
    for (const auto& slot : rig.voice().effects)
        EXPECT_TRUE(slot.initialized);
}
} // namespace
