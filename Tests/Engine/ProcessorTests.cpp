// Voices driven through the real processor: the pool, the voice count and MIDI to audio.

#include "EngineRig.h"
#include "TestSupport.h"

using namespace testsupport;
namespace PP = PluginParameters;

namespace
{
// Converts the plain value through the parameter's own range to 0..1 and sets it with host
// notification. If the id is unknown, the ASSERT ends this helper, not the calling test.
void setParameter(TovrelAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    ASSERT_NE(parameter, nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// The MIDI buffer is taken by value so callers can pass {}; the stereo output starts cleared.
juce::AudioBuffer<float> processBlock(TovrelAudioProcessor& p, juce::MidiBuffer midi, int frames = 512)
{
    juce::AudioBuffer<float> out(2, frames);
    out.clear();
    p.processBlock(out, midi);
    return out;
}

// Goes by each voice's playback state, not by the synthesiser's view, so voices removed from the
// synthesiser are still counted if they have not stopped.
int countPlaying(TovrelAudioProcessor& p)
{
    int playing = 0;
    for (auto* voice : p.samplerVoices)
        if (voice->context.state != STOPPED)
            ++playing;
    return playing;
}

// Twenty looping notes sound from a pool of 88. Cutting the count to 10 leaves exactly 10 playing
// and all voices from index 10 inactive; restoring 88 does not revive those, so five new notes
// make 15.
TEST(VoicePool, VoiceCountChangesWhileNotesSound)
{
    auto processor = testsupport::makeProcessor(48000.0, 512);
    auto sample = constantSample(2, 48000 * 5, 0.1f);
    processor->loadSample(sample, 48000, true, "pool");
    setParameter(*processor, PP::IS_LOOPING, 1.0f);

    juce::MidiBuffer notes;
    for (int n = 0; n < 20; ++n)
        notes.addEvent(juce::MidiMessage::noteOn(1, 40 + n, 1.0f), n);
    auto out = processBlock(*processor, notes);
    EXPECT_EQ(processor->synth.getNumVoices(), 88);
    EXPECT_EQ(countPlaying(*processor), 20);
    EXPECT_GT(out.getMagnitude(0, 0, 512), 1.0f);

    setParameter(*processor, PP::NUM_VOICES, 10.0f);
    out = processBlock(*processor, {});
    EXPECT_EQ(processor->synth.getNumVoices(), 10);
    EXPECT_EQ(countPlaying(*processor), 10);
    for (int i = 10; i < TovrelAudioProcessor::MAX_VOICES; ++i)
        ASSERT_FALSE(processor->samplerVoices[i]->isVoiceActive()) << i;
    EXPECT_GT(out.getMagnitude(0, 0, 512), 0.5f);

    setParameter(*processor, PP::NUM_VOICES, 88.0f);
    juce::MidiBuffer more;
    for (int n = 0; n < 5; ++n)
        more.addEvent(juce::MidiMessage::noteOn(1, 80 + n, 1.0f), 0);
    out = processBlock(*processor, more);
    EXPECT_EQ(processor->synth.getNumVoices(), 88);
    EXPECT_EQ(countPlaying(*processor), 15);

    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    processBlock(*processor, off);
    // The block after all-notes-off is where the released voices finish.
    processBlock(*processor, {});
    EXPECT_EQ(countPlaying(*processor), 0);
}

// haltVoices stops every voice without waiting for a block; the next block is silent.
TEST(VoicePool, HaltStopsEveryVoice)
{
    auto processor = testsupport::makeProcessor(48000.0, 512);
    auto sample = constantSample(1, 48000, 0.1f);
    processor->loadSample(sample, 48000, true, "halt");
    juce::MidiBuffer notes;
    for (int n = 0; n < 4; ++n)
        notes.addEvent(juce::MidiMessage::noteOn(1, 60 + n, 1.0f), 0);
    processBlock(*processor, notes);
    EXPECT_EQ(countPlaying(*processor), 4);
    processor->haltVoices();
    EXPECT_EQ(countPlaying(*processor), 0);
    EXPECT_EQ(processBlock(*processor, {}).getMagnitude(0, 512), 0.0f);
}

// Frame i of the first block from 100 on is ramp frame i - 100 times velocity squared times the -6
// dB gain (10^(-6/20) = 0.50118723); the second block resumes at ramp frame 156 (256 - 100). The
// mono sample appears on both channels.
TEST(MidiToAudio, AtUnitSpeedTheOutputIsTheSampleTimesTheGains)
{
    auto processor = testsupport::makeProcessor(UNIT_OUTPUT_RATE, 256);
    auto sample = rampSample(1, 20000);
    const auto copy = sample;
    processor->loadSample(sample, UNIT_SAMPLE_RATE, true, "ramp");
    setParameter(*processor, PP::ATTACK, 0.0f);
    setParameter(*processor, PP::SAMPLE_GAIN, -6.0f);

    // Velocity 64 of 127 gives a float velocity of 64 / 127.
    const auto noteOn = juce::MidiMessage::noteOn(1, UNIT_NOTE, (juce::uint8)64);
    juce::MidiBuffer midi;
    midi.addEvent(noteOn, 100);
    auto first = processBlock(*processor, midi, 256);
    auto second = processBlock(*processor, {}, 256);

    const float velocity = noteOn.getFloatVelocity();
    const float gain = velocity * velocity * 0.50118723f;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(first.getMagnitude(ch, 0, 100), 0.0f);
        for (int i = 100; i < 256; ++i)
            ASSERT_NEAR(first.getSample(ch, i), copy.getSample(0, i - 100) * gain, 1e-6f) << i;
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR(second.getSample(ch, i), copy.getSample(0, i + 156) * gain, 1e-6f) << i;
    }
}

// Note 81 is an octave above 69, so speed 2 switches the low-pass on, and 512 output frames move
// the playhead to source frame 1024.
TEST(MidiToAudio, AnOctaveUpPlaysTwiceAsFastThroughTheLowpass)
{
    auto processor = testsupport::makeProcessor(48000.0, 512);
    auto sample = constantSample(1, 48000, 0.5f);
    processor->loadSample(sample, 48000, true, "octave");
    setParameter(*processor, PP::ATTACK, 0.0f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 81, 1.0f), 0);
    processBlock(*processor, midi);
    auto* voice = processor->samplerVoices[0];
    EXPECT_TRUE(voice->lowpassActive);
    EXPECT_NEAR(voice->context.position, 1024.0L, 0.01L);
    // A constant through the low-pass settles back to the constant.
    const auto out = processBlock(*processor, {});
    EXPECT_NEAR(out.getSample(0, 400), 0.5f, 1e-3f);
}
} // namespace
