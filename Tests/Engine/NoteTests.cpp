// Note start, pitch and speed, and the envelope curve of a voice.

#include "EngineRig.h"

using namespace testsupport;
namespace PP = PluginParameters;

namespace
{
// The wheel's centre, 8192 of 0..16383, raises the pitch by this ratio.
const double WHEEL_CENTRE = std::pow(2.0, 1.0 / (12.0 * 16383.0));

// One row of the pitch table: the sample's own rate, the output rate, the MIDI note, the wheel
// position on its 0..16383 scale, the tuning in semitones and cents, and the pitch and speed the
// voice should hold once the note has started.
struct PitchCase
{
    const char* name;
    int sampleRate;
    double outputRate;
    int note;
    int wheel;
    int semitones;
    int cents;
    double expectedPitch;
    // Equal to expectedPitch in every row except where the sample rate differs from the output
    // rate; there it is scaled by sampleRate / outputRate, so 48000 at 44100 reads about 1.0884
    // source frames per output frame.
    double expectedSpeed;
};

class PitchAndSpeed : public ::testing::TestWithParam<PitchCase>
{
};

// Tuning and wheel are all set before the note, so the voice works out pitch and speed once, at
// note start. The tolerance is relative (2e-6 of the expected value), so the octave-below row near
// 0.5 is held as tightly as the doubled row.
TEST_P(PitchAndSpeed, FollowNoteWheelTuningAndRates)
{
    const auto& c = GetParam();
    EngineRig rig(c.outputRate);
    // The content of the sample does not matter here, since only pitch and speed are read and
    // nothing is rendered; 100000 frames keeps the note well inside the sample.
    rig.load(constantSample(1, 100000, 0.5f), c.sampleRate);
    rig.set(PP::SEMITONE_TUNING, (float)c.semitones);
    rig.set(PP::CENT_TUNING, (float)c.cents);
    rig.wheel(c.wheel);
    rig.noteOn(c.note);

    auto& v = rig.voice();
    EXPECT_NEAR(v.pitch, c.expectedPitch, 2e-6 * c.expectedPitch);
    EXPECT_NEAR(v.speed, c.expectedSpeed, 2e-6 * c.expectedSpeed);
}

// Twelve semitones doubles and note 57 halves; wheel 0 and 16383 give exactly 2^(-1/12) and
// 2^(1/12) with no centre offset; 50 cents gives 2^(50/1200) times the centre offset; only the
// last row makes speed differ from pitch.
INSTANTIATE_TEST_SUITE_P(
    Table, PitchAndSpeed,
    ::testing::Values(PitchCase{"note69_centred", 44100, 44100.0, 69, 8192, 0, 0, WHEEL_CENTRE, WHEEL_CENTRE},
                      PitchCase{"plus12_semitones_doubles", 44100, 44100.0, 69, 8192, 12, 0,
                                2.0 * WHEEL_CENTRE, 2.0 * WHEEL_CENTRE},
                      PitchCase{"wheel0_one_semitone_down", 44100, 44100.0, 69, 0, 0, 0, 0.94387431268169353,
                                0.94387431268169353},
                      PitchCase{"wheel_top_one_semitone_up", 44100, 44100.0, 69, 16383, 0, 0,
                                1.0594630943592953, 1.0594630943592953},
                      PitchCase{"octave_below", 44100, 44100.0, 57, 8192, 0, 0, 0.5 * WHEEL_CENTRE,
                                0.5 * WHEEL_CENTRE},
                      PitchCase{"cents", 44100, 44100.0, 69, 8192, 0, 50, 1.0293022366434921 * WHEEL_CENTRE,
                                1.0293022366434921 * WHEEL_CENTRE},
                      PitchCase{"sample_rate_conversion", 48000, 44100.0, 69, 8192, 0, 0, WHEEL_CENTRE,
                                WHEEL_CENTRE * 48000.0 / 44100.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks unit speed without an exact value: speed may differ from 1 by at most the centre's own
// raise, WHEEL_CENTRE - 1 (about 3.5e-6), plus 1e-7 of slack.
TEST(PitchAndSpeed, Note69CentredIsUnitSpeedWithinTheWheelsCentreOffset)
{
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 100000, 0.5f), 44100);
    rig.noteOn(69);
    EXPECT_LE(std::abs(rig.voice().speed - 1.0), WHEEL_CENTRE - 1.0 + 1e-7);
}

// No block is rendered after the wheel moves, so the sounding voice updates its pitch as soon as
// the wheel message arrives, and it keeps the raw wheel value in pitchWheel.
TEST(PitchAndSpeed, WheelMovesDuringTheNote)
{
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 100000, 0.5f), 44100);
    rig.noteOn(69);
    rig.wheel(0);
    EXPECT_NEAR(rig.voice().pitch, 0.94387431268169353, 2e-6);
    EXPECT_EQ(rig.voice().pitchWheel, 0);
}

// The expectation is SPEED_FACTOR * ((pitch - 1) * OCTAVE_SPEED_FACTOR + 1): with pitch near 2
// that gives 1.5 * (1 * 0.3 + 1) = 1.95, so the octave factor scales only the part of the pitch
// above 1.
TEST(PitchAndSpeed, StretchSpeedFollowsPlaybackSpeedAndOctaveFactor)
{
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 100000, 0.5f), 44100);
    rig.set(PP::SPEED_FACTOR, 1.5f);
    rig.set(PP::OCTAVE_SPEED_FACTOR, 0.3f);
    rig.noteOn(81); // pitch 2
    const double pitch = 2.0 * WHEEL_CENTRE;
    EXPECT_NEAR(rig.voice().stretchSpeed, 1.5 * ((pitch - 1.0) * 0.3 + 1.0), 1e-5);
}

//==============================================================================

struct WaveformCase
{
    // Frames from sample start to sample end inclusive, as passed to setBounds.
    int regionLength;
    bool expectWaveform;
};

class WaveformMode : public ::testing::TestWithParam<WaveformCase>
{
};

// At 48000 Hz, twenty passes a second means 2400 frames, so regions of 1000 and 2399 frames start
// as waveforms and 2400 or more do not. The loop bounds (1000..9000) lie around the region and
// play no part in the choice.
TEST_P(WaveformMode, StartsAboveTwentyRegionRepetitionsASecond)
{
    const auto& c = GetParam();
    EngineRig rig(48000.0);
    rig.load(constantSample(1, 10000, 0.5f), 48000);
    rig.setBounds(2000, 2000 + c.regionLength - 1, 1000, 9000);
    rig.noteOn(69);
    EXPECT_EQ(rig.voice().isWaveform, c.expectWaveform);
    // doLoop follows waveform mode even though the looping parameter is left off.
    EXPECT_EQ(rig.voice().doLoop, c.expectWaveform); // "Loop" is off
}

INSTANTIATE_TEST_SUITE_P(Table, WaveformMode,
                         ::testing::Values(WaveformCase{1000, true}, WaveformCase{2399, true},
                                           WaveformCase{2400, false}, WaveformCase{4800, false}));

// Waveform mode overrides the note's settings: PLAYBACK_MODE 1 still gives mode 0, both portion
// switches are ignored, play bounds stay on the sample region rather than the loop bounds, and the
// crossfade is 1000 / 2 + 1 = 501.
TEST(WaveformMode, LoopsWithoutPortionsAndPlaysAnOctaveBelowTheNote)
{
    EngineRig rig(48000.0);
    rig.load(constantSample(1, 10000, 0.5f), 48000);
    rig.setBounds(2000, 2999, 1000, 9000);
    rig.set(PP::PLAYBACK_MODE, 1.0f);
    rig.set(PP::LOOPING_HAS_START, 1.0f);
    rig.set(PP::LOOPING_HAS_END, 1.0f);
    rig.set(PP::SEMITONE_TUNING, 5.0f); // does not apply to waveforms
    rig.noteOn(69);

    auto& v = rig.voice();
    EXPECT_TRUE(v.isWaveform);
    EXPECT_TRUE(v.doLoop);
    EXPECT_EQ(v.notePlaybackMode, 0);
    EXPECT_FALSE(v.doStartPortion);
    EXPECT_FALSE(v.doEndPortion);
    EXPECT_EQ(v.playStart, 2000);
    EXPECT_EQ(v.playEnd, 2999);
    EXPECT_FLOAT_EQ(v.crossfadeLength, 501.0f);
    // One pass of the loop (region minus crossfade) lasts two periods of 440 Hz.
    const double loopFrames = (1000.0 - 501.0) / v.speed;
    EXPECT_NEAR(loopFrames, 2.0 * 48000.0 / (440.0 * WHEEL_CENTRE), 1e-3);

    // WAVEFORM_SEMITONE_TUNING applies where SEMITONE_TUNING did not: 12 semitones doubles the
    // speed for the second note, to about 4.574.
    rig.set(PP::WAVEFORM_SEMITONE_TUNING, 12.0f);
    rig.noteOn(69, 1.0f, 2);
    EXPECT_NEAR(rig.voice().speed, 2.0 * (1000.0 - 501.0) * 440.0 * WHEEL_CENTRE / (2.0 * 48000.0), 1e-5);
}

//==============================================================================

struct PortionCase
{
    const char* name;
    bool loop, withStart, withEnd;
    // Given in order along the sample (loop start, sample start, sample end, loop end), not in
    // setBounds' argument order.
    int loopStart, sampleStart, sampleEnd, loopEnd;
    bool expectStart, expectEnd;
    int expectPlayStart, expectPlayEnd;
};

class LoopPortions : public ::testing::TestWithParam<PortionCase>
{
};

// In these rows a portion is kept only when looping is on, its switch is on and its loop bound
// lies beyond the sample bound on its side; a kept portion widens playStart or playEnd to that
// loop bound, and the playhead starts at playStart.
TEST_P(LoopPortions, AreDecidedAtNoteStart)
{
    const auto& c = GetParam();
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 20000, 0.5f), 44100);
    rig.setBounds(c.sampleStart, c.sampleEnd, c.loopStart, c.loopEnd);
    rig.set(PP::IS_LOOPING, c.loop ? 1.0f : 0.0f);
    rig.set(PP::LOOPING_HAS_START, c.withStart ? 1.0f : 0.0f);
    rig.set(PP::LOOPING_HAS_END, c.withEnd ? 1.0f : 0.0f);
    rig.noteOn(69);

    auto& v = rig.voice();
    EXPECT_EQ(v.doStartPortion, c.expectStart);
    EXPECT_EQ(v.doEndPortion, c.expectEnd);
    EXPECT_EQ(v.playStart, c.expectPlayStart);
    EXPECT_EQ(v.playEnd, c.expectPlayEnd);
    // An exact comparison holds because the playhead is set to an integer frame.
    EXPECT_EQ(v.context.position, (long double)c.expectPlayStart);
    EXPECT_EQ(v.context.state, PLAYING);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopPortions,
                         ::testing::Values(PortionCase{"both", true, true, true, 1000, 5000, 9999, 15000,
                                                       true, true, 1000, 15000},
                                           PortionCase{"start_equals_sample_start", true, true, false, 5000,
                                                       5000, 9999, 15000, false, false, 5000, 9999},
                                           PortionCase{"end_equals_sample_end", true, false, true, 1000, 5000,
                                                       9999, 9999, false, false, 5000, 9999},
                                           PortionCase{"switches_without_loop", false, true, true, 1000, 5000,
                                                       9999, 15000, false, false, 5000, 9999},
                                           PortionCase{"switches_off", true, false, false, 1000, 5000, 9999,
                                                       15000, false, false, 5000, 9999}),
                         [](const auto& info) { return std::string(info.param.name); });

//==============================================================================

TEST(NoteLengths, ReleaseIsClampedToTheEndPortion)
{
    // RELEASE is in milliseconds at the output rate: 1000 ms at 44100 Hz is 44100 frames. With the
    // end portion on, loopEnd 10099 less sampleEnd 9999 leaves 100 frames, and the release is cut
    // to that.
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 20000, 0.5f), 44100);
    rig.setBounds(0, 9999, 0, 10099);
    rig.set(PP::IS_LOOPING, 1.0f);
    rig.set(PP::RELEASE, 1000.0f);

    rig.set(PP::LOOPING_HAS_END, 0.0f);
    rig.noteOn(69);
    EXPECT_FLOAT_EQ(rig.voice().releaseSamples, 44100.0f);

    rig.set(PP::LOOPING_HAS_END, 1.0f);
    // The second note picks up the end-portion switch changed since the first.
    rig.noteOn(69, 1.0f, 2);
    EXPECT_FLOAT_EQ(rig.voice().releaseSamples, 100.0f);
}

// The 10 ms attack is counted at the 44100 Hz output rate (441 frames), not the 48000 Hz sample
// rate (480 frames).
TEST(NoteLengths, AttackInFramesOfTheOutputRate)
{
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 5000, 0.5f), 48000);
    rig.set(PP::ATTACK, 10.0f);
    rig.noteOn(69);
    EXPECT_FLOAT_EQ(rig.voice().attackSamples, 441.0f);
    EXPECT_TRUE(rig.voice().context.isAttacking);
}

struct CrossfadeCase
{
    int regionLength;
    int crossfadeSamples;
    float expected;
};

class CrossfadeLength : public ::testing::TestWithParam<CrossfadeCase>
{
};

// The rows fit the crossfade being the smaller of the setting and regionLength / 2 + 1: a
// 501-frame region caps 1000 at 251.5 but keeps 100, and a 4000-frame region caps both 2001 and
// 2002 at 2001.
TEST_P(CrossfadeLength, IsAtMostHalfTheRegionPlusOne)
{
    const auto& c = GetParam();
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 100000, 0.5f), 44100);
    rig.setBounds(0, c.regionLength - 1, 0, c.regionLength - 1);
    rig.set(PP::CROSSFADE_SAMPLES, (float)c.crossfadeSamples);
    rig.noteOn(69);
    EXPECT_FLOAT_EQ(rig.voice().crossfadeLength, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CrossfadeLength,
                         ::testing::Values(CrossfadeCase{501, 1000, 251.5f}, CrossfadeCase{501, 100, 100.0f},
                                           CrossfadeCase{10000, 0, 0.0f}, CrossfadeCase{4000, 2001, 2001.0f},
                                           CrossfadeCase{4000, 2002, 2001.0f}));

//==============================================================================

struct RangeCase
{
    int note;
    bool plays;
};

class MidiRange : public ::testing::TestWithParam<RangeCase>
{
};

// MIDI_START and MIDI_END are inclusive: 60 and 72 sound, 59 and 73 produce no output and leave
// the voice inactive.
TEST_P(MidiRange, NotesOutsideStartNothing)
{
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 5000, 0.5f), 44100);
    rig.set(PP::MIDI_START, 60.0f);
    rig.set(PP::MIDI_END, 72.0f);
    rig.noteOn(GetParam().note);
    const auto out = rig.render(64);
    // 0.1 is well below the constant 0.5 of the sample, so any started note passes it.
    EXPECT_EQ(out.getMagnitude(0, 0, 64) > 0.1f, GetParam().plays);
    EXPECT_EQ(rig.voice().isVoiceActive(), GetParam().plays);
}

INSTANTIATE_TEST_SUITE_P(Table, MidiRange,
                         ::testing::Values(RangeCase{59, false}, RangeCase{60, true}, RangeCase{72, true},
                                           RangeCase{73, false}));

// A zero rate leaves the previous rate in place; a nonzero rate takes effect.
TEST(SampleRate, ZeroIsIgnored)
{
    EngineRig rig(44100.0);
    rig.load(constantSample(1, 5000, 0.5f), 44100);
    rig.voice().setCurrentPlaybackSampleRate(0.0);
    EXPECT_EQ(rig.voice().getSampleRate(), 44100.0);
    rig.voice().setCurrentPlaybackSampleRate(96000.0);
    EXPECT_EQ(rig.voice().getSampleRate(), 96000.0);
}

// The voice is built after the two-channel sample was loaded and is never set up for it; a note
// sent to it must produce nothing and must not leave it active.
TEST(SampleRate, AVoiceNotSetUpForTheSampleStaysSilent)
{
    EngineRig rig(44100.0);
    rig.load(constantSample(2, 5000, 0.5f), 44100);
    // A voice built before the sample was loaded, never initialised for it.
    auto* stale = new CustomSamplerVoice(rig.processor.samplerParameters, 64, false);
    stale->setCurrentPlaybackSampleRate(44100.0);
    rig.synth.clearVoices();
    // Synthesiser::addVoice takes ownership of the voice, so stale is not deleted here.
    rig.synth.addVoice(stale);
    rig.noteOn(69);
    const auto out = rig.render(128, 2);
    EXPECT_EQ(out.getMagnitude(0, 128), 0.0f);
    EXPECT_FALSE(stale->isVoiceActive());
}

//==============================================================================

TEST(EnvelopeCurve, IsLinearNearShapeZero)
{
    // Shapes up to a magnitude of at least 0.001 give the straight line exactly; 0.01 is already
    // curved, but only slightly, staying within 0.002 of the line at 0.5.
    for (float x : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f})
    {
        EXPECT_FLOAT_EQ(CustomSamplerVoice::curve(x, 0.0f), x);
        EXPECT_FLOAT_EQ(CustomSamplerVoice::curve(x, 0.0005f), x);
        EXPECT_FLOAT_EQ(CustomSamplerVoice::curve(x, -0.001f), x);
    }
    // Just past the linear band the curve is exponential and already a touch below the line.
    EXPECT_LT(CustomSamplerVoice::curve(0.5f, 0.01f), 0.5f);
    EXPECT_NEAR(CustomSamplerVoice::curve(0.5f, 0.01f), 0.5f, 0.002f);
}

TEST(EnvelopeCurve, PositiveShapesStayBelowTheLineNegativeAbove)
{
    for (float x : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
    {
        EXPECT_LT(CustomSamplerVoice::curve(x, 3.0f), x);
        EXPECT_GT(CustomSamplerVoice::curve(x, -3.0f), x);
    }
    for (float s : {-10.0f, -2.0f, 2.0f, 10.0f})
    {
        EXPECT_NEAR(CustomSamplerVoice::curve(0.0f, s), 0.0f, 1e-6f);
        EXPECT_NEAR(CustomSamplerVoice::curve(1.0f, s), 1.0f, 1e-6f);
    }
    // The curve is (e^(s x) - 1) / (e^s - 1); at x 0.5 and shape 3 that is (4.4817 - 1) / (20.0855
    // - 1), about 0.1824.
    EXPECT_NEAR(CustomSamplerVoice::curve(0.5f, 3.0f), (std::exp(1.5) - 1.0) / (std::exp(3.0) - 1.0), 1e-6);
}

struct EnvelopeCase
{
    float shape;
    float expectedHalfway;
};

class EnvelopeGain : public ::testing::TestWithParam<EnvelopeCase>
{
};

// At a 100000 Hz output rate a 1 ms attack is 100 frames. The gain starts at 0, after 50 frames
// equals curve(0.5, shape), about 0.1192 for shape 4 and 0.8808 for shape -4, and after 100 more
// frames is exactly 1.
TEST_P(EnvelopeGain, HalfwayThroughA100FrameAttack)
{
    EngineRig rig(100000.0);
    rig.load(constantSample(1, 100000, 1.0f), 100000);
    rig.set(PP::ATTACK, 1.0f); // 100 frames
    rig.set(PP::ATTACK_SHAPE, GetParam().shape);
    rig.noteOn(69);
    EXPECT_EQ(rig.voice().getEnvelopeGain(), 0.0f);
    rig.render(50);
    EXPECT_NEAR(rig.voice().getEnvelopeGain(), GetParam().expectedHalfway, 1e-6);
    rig.render(100);
    EXPECT_EQ(rig.voice().getEnvelopeGain(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvelopeGain,
    ::testing::Values(EnvelopeCase{0.0f, 0.5f},
                      EnvelopeCase{4.0f, (float)((std::exp(2.0) - 1.0) / (std::exp(4.0) - 1.0))},
                      EnvelopeCase{-4.0f, (float)((std::exp(-2.0) - 1.0) / (std::exp(-4.0) - 1.0))}));

// The single rendered frame lets the voice take the note-off and enter its release; the next 50 of
// the release's 100 frames bring the gain to 0.5.
TEST(EnvelopeGain, ReleaseFallsFromOneToZero)
{
    EngineRig rig(100000.0);
    rig.load(constantSample(1, 100000, 1.0f), 100000);
    rig.set(PP::RELEASE, 1.0f); // 100 frames
    rig.noteOn(69);
    rig.render(64);
    rig.noteOff(69);
    rig.render(1);
    EXPECT_TRUE(rig.voice().context.isReleasing);
    rig.render(50);
    EXPECT_NEAR(rig.voice().getEnvelopeGain(), 0.5f, 1e-6);
}
} // namespace
