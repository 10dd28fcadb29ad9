// MIDI the way hosts and players send it: pedals held over hundreds of notes, all-notes-off, pitch wheel
// extremes, notes outside the plug-in's range and at the ends of MIDI's.

#include "BatteryRig.h"

using battery::frequencyOf;
using battery::moduleWithSample;
using battery::Renderer;
using battery::rms;
using battery::setNormalised;

namespace miditests
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// One message at offset 0, so it takes effect at the first frame of the block it is rendered with.
juce::MidiBuffer one(const juce::MidiMessage& message)
{
    juce::MidiBuffer midi;
    midi.addEvent(message, 0);
    return midi;
}

/** The module with the looping tone: a note sounds until it is released. */
std::unique_ptr<juce::AudioPluginInstance> loopingModule()
{
    auto plugin = moduleWithSample(rate, blockSize);
    if (plugin != nullptr)
        setNormalised(*plugin, "Loop", 1.0f);
    return plugin;
}

/** RMS of the last `seconds` rendered. */
float tail(const Renderer& r, double seconds)
{
    const auto n = (std::size_t)(seconds * rate);
    return rms(r.left, r.left.size() - n, n);
}

TEST(Pedals, SustainHoldsThreeHundredReleasedNotesUntilItIsLifted)
{
    auto plugin = loopingModule();
    ASSERT_NE(plugin, nullptr);
    Renderer r(*plugin);
    // CC 64 at 127 puts the sustain pedal down before any note starts.
    r.block(blockSize, one(juce::MidiMessage::controllerEvent(1, 64, 127)));
    for (int i = 0; i < 300; ++i)
    {
        juce::MidiBuffer midi;
        // 7 and 84 share the factor 7, so (i * 7) % 84 takes only 12 values and the notes cycle
        // through 24, 31, …, 101, each struck 25 times: i = 13 gives 91 % 84 = 7, note 31.
        const int note = 24 + (i * 7) % 84;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.5f), 0);
        // Each note is released 100 frames into its own block, so only the pedal can keep it
        // sounding.
        midi.addEvent(juce::MidiMessage::noteOff(1, note), 100);
        r.block(blockSize, midi);
    }
    r.frames((int)(0.2 * rate), blockSize);
    EXPECT_GT(tail(r, 0.1), 0.05f) << "the released notes stopped while the pedal was down";

    r.block(blockSize, one(juce::MidiMessage::controllerEvent(1, 64, 0)));
    r.frames((int)(0.1 * rate), blockSize);
    // After the pedal lifts, the last 0.05 s (2400 frames) must fall below 1e-4, and the check
    // covers every frame since the first block.
    EXPECT_LT(tail(r, 0.05), 1e-4f) << "notes still sound after the pedal was lifted";
    EXPECT_TRUE(r.check.clean()) << r.check.describe();
}

TEST(Pedals, SostenutoHoldsOnlyTheNoteDownWhenItWasPressed)
{
    auto plugin = loopingModule();
    ASSERT_NE(plugin, nullptr);
    Renderer r(*plugin);
    r.block(blockSize, one(juce::MidiMessage::noteOn(1, 69, 0.8f)));
    // CC 66 is sostenuto; it is pressed after note 69 starts and before that note is released.
    r.block(blockSize, one(juce::MidiMessage::controllerEvent(1, 66, 127)));
    r.block(blockSize, one(juce::MidiMessage::noteOff(1, 69)));
    // Three hundred other notes come and go in groups while the pedal holds the first one.
    for (int group = 0; group < 30; ++group)
    {
        juce::MidiBuffer on, off;
        for (int k = 0; k < 10; ++k)
        {
            // (group * 10 + k) % 35 keeps these notes within 30–64, so note 69 is never among them
            // and the pitch test below can tell it apart.
            const int note = 30 + (group * 10 + k) % 35;
            on.addEvent(juce::MidiMessage::noteOn(1, note, 0.6f), k);
            // On and off go in consecutive blocks, so each note lasts one 256-frame block; the k
            // offsets stagger them by a frame each.
            off.addEvent(juce::MidiMessage::noteOff(1, note), k);
        }
        r.block(blockSize, on);
        r.block(blockSize, off);
    }
    r.frames((int)(0.2 * rate), blockSize);
    const auto n = (std::size_t)(0.1 * rate);
    EXPECT_GT(tail(r, 0.1), 0.05f) << "the held note stopped";
    // Note 69 alone is expected to give the tone's 440 Hz; any other note mixed in would shift the
    // rising zero crossings.
    EXPECT_NEAR(frequencyOf(r.left, r.left.size() - n, n, rate), 440.0, 2.0) << "other notes still sound";

    r.block(blockSize, one(juce::MidiMessage::controllerEvent(1, 66, 0)));
    r.frames((int)(0.1 * rate), blockSize);
    EXPECT_LT(tail(r, 0.05), 1e-4f);
    EXPECT_TRUE(r.check.clean()) << r.check.describe();
}

TEST(AllNotesOff, HeldNotesEndWithEitherController)
{
    // CC 120 is All Sound Off and CC 123 All Notes Off; each one gets a fresh module.
    for (const int controller : {120, 123})
    {
        SCOPED_TRACE("controller " + juce::String(controller));
        auto plugin = loopingModule();
        ASSERT_NE(plugin, nullptr);
        Renderer r(*plugin);
        juce::MidiBuffer chord;
        for (int note = 40; note < 100; note += 3)
            chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.4f), 0);
        r.block(blockSize, chord);
        r.block(blockSize, one(juce::MidiMessage::controllerEvent(1, 64, 127)));
        r.frames((int)(0.1 * rate), blockSize);
        EXPECT_GT(tail(r, 0.05), 0.05f);

        // The controller arrives while the pedal is still down, and only then is the pedal lifted;
        // after that, the last 0.05 s must be silent.
        r.block(blockSize, one(juce::MidiMessage::controllerEvent(1, controller, 0)));
        r.block(blockSize, one(juce::MidiMessage::controllerEvent(1, 64, 0)));
        r.frames((int)(0.1 * rate), blockSize);
        EXPECT_LT(tail(r, 0.05), 1e-4f);
        EXPECT_TRUE(r.check.clean()) << r.check.describe();
    }
}

TEST(PitchWheel, ExtremesBendByAWholeToneEitherWayBeforeAndDuringANote)
{
    struct Case
    {
        int wheel;
        double hz;
    };
    // The wheel's ends are expected to shift pitch by a factor of 2 to the ±1/12: about 415.30 Hz
    // at 0 and 466.16 Hz at 16383. The centre value 8192 keeps 440 Hz.
    const Case cases[] = {
        {0, 440.0 / std::pow(2.0, 1.0 / 12.0)}, {16383, 440.0 * std::pow(2.0, 1.0 / 12.0)}, {8192, 440.0}};
    auto plugin = moduleWithSample(rate, blockSize);
    ASSERT_NE(plugin, nullptr);
    const auto n = (std::size_t)(0.1 * rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE("wheel " + juce::String(c.wheel));
        {
            // A fresh Renderer starts with an empty left and zeroed counters, while the module
            // itself is shared by every case.
            Renderer r(*plugin);
            r.block(blockSize, one(juce::MidiMessage::pitchWheel(1, c.wheel)));
            r.block(blockSize, one(juce::MidiMessage::noteOn(1, 69, 0.8f)));
            r.frames((int)(0.15 * rate), blockSize);
            // Only the last 0.1 s of the 0.15 s rendered after the note is measured, so the first
            // 0.05 s after note-on is left out.
            EXPECT_NEAR(frequencyOf(r.left, r.left.size() - n, n, rate), c.hz, 2.0);
            // All notes off at the first frame of the next 0.05 s, so the next pass starts with no
            // voice on the shared module.
            r.frames((int)(0.05 * rate), blockSize, {{0, juce::MidiMessage::allNotesOff(1)}});
            EXPECT_TRUE(r.check.clean()) << r.check.describe();
        }
        {
            Renderer r(*plugin);
            // The wheel returns to 8192 before the note, so the bend left by the previous pass
            // does not carry into it.
            r.block(blockSize, one(juce::MidiMessage::pitchWheel(1, 8192)));
            r.block(blockSize, one(juce::MidiMessage::noteOn(1, 69, 0.8f)));
            r.frames((int)(0.02 * rate), blockSize);
            r.block(blockSize, one(juce::MidiMessage::pitchWheel(1, c.wheel)));
            r.frames((int)(0.15 * rate), blockSize);
            EXPECT_NEAR(frequencyOf(r.left, r.left.size() - n, n, rate), c.hz, 2.0);
            r.frames((int)(0.05 * rate), blockSize, {{0, juce::MidiMessage::allNotesOff(1)}});
            EXPECT_TRUE(r.check.clean()) << r.check.describe();
        }
    }
}

TEST(NoteRange, NotesOutsideThePluginsRangeAreSilentAndItsEdgesPlay)
{
    auto plugin = moduleWithSample(rate, blockSize);
    ASSERT_NE(plugin, nullptr);
    // Normalised 48/127 and 72/127 are expected to land on notes 48 and 72 of a 0–127 range.
    setNormalised(*plugin, "MIDI Range Start", 48.0f / 127.0f);
    setNormalised(*plugin, "MIDI Range End", 72.0f / 127.0f);
    Renderer warmUp(*plugin);
    // One silent block, so the range settings have been through a processing call before any case
    // is measured.
    warmUp.block(blockSize);

    struct Case
    {
        int note;
        bool sounds;
    };
    // Each edge, the note just beyond it, one note inside, and MIDI's own ends 0 and 127.
    const Case cases[] = {{0, false}, {47, false}, {48, true},  {60, true},
                          {72, true}, {73, false}, {127, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("note " + juce::String(c.note));
        Renderer r(*plugin);
        r.block(blockSize, one(juce::MidiMessage::noteOn(1, c.note, 1.0f)));
        r.frames((int)(0.05 * rate), blockSize);
        // A sounding note is judged by the RMS of the whole render; a silent one must leave peak
        // at exactly 0, so any nonzero normal sample fails it.
        if (c.sounds)
            EXPECT_GT(rms(r.left, 0, r.left.size()), 0.05f);
        else
            EXPECT_EQ(r.check.peak, 0.0f);
        // All notes off so the next case on this shared module starts without a voice.
        r.frames((int)(0.02 * rate), blockSize, {{0, juce::MidiMessage::allNotesOff(1)}});
        EXPECT_TRUE(r.check.clean()) << r.check.describe();
    }
}

// A note outside the range is dropped before the synthesiser looks for a voice: with one voice, a held note
// is neither cut nor stolen, and nothing of it is faded in at a later note.
TEST(NoteRange, ANoteOutsideTheRangeLeavesTheOnlyVoiceToTheHeldNote)
{
    // Renders the same 3 s twice, with and without the out-of-range note; everything else matches,
    // so the two outputs must agree sample for sample.
    const auto play = [](bool outOfRangeNote)
    {
        auto plugin = loopingModule();
        std::vector<float> out;
        if (plugin == nullptr)
            return out;
        setNormalised(*plugin, "Voice Count", 0.0f); // one voice
        setNormalised(*plugin, "MIDI Range Start", 48.0f / 127.0f);
        setNormalised(*plugin, "MIDI Range End", 72.0f / 127.0f);
        Renderer r(*plugin);
        // Note 60 runs from frame 0 to 96000 (2 s); note 64 starts at 120000 (2.5 s).
        std::vector<hostkit::TimedMidi> events{{0, juce::MidiMessage::noteOn(1, 60, 0.8f)},
                                               {(int)(2.0 * rate), juce::MidiMessage::noteOff(1, 60)},
                                               {(int)(2.5 * rate), juce::MidiMessage::noteOn(1, 64, 0.8f)}};
        if (outOfRangeNote)
            events.push_back({(int)(1.0 * rate), juce::MidiMessage::noteOn(1, 100, 0.8f)});
        r.frames((int)(3.0 * rate), blockSize, events);
        EXPECT_TRUE(r.check.clean()) << r.check.describe();
        return r.left;
    };
    const auto with = play(true);
    const auto without = play(false);
    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(with.empty());

    const auto second = (std::size_t)rate;
    // Frames 48000 to 95999: from the out-of-range note until note 60 is released.
    EXPECT_GT(rms(with, second, second), 0.1f) << "the held note was cut";
    float largestDifference = 0.0f;
    for (std::size_t i = 0; i < with.size(); ++i)
        largestDifference = std::max(largestDifference, std::abs(with[i] - without[i]));
    // Bit-exact: any difference, even one in the release or in note 64, fails.
    EXPECT_EQ(largestDifference, 0.0f) << "the note outside the range changed what was played";
}

TEST(NoteRange, TheLowestAndHighestMidiNotesWithExtremeTuningRenderCleanly)
{
    auto plugin = moduleWithSample(rate, blockSize);
    ASSERT_NE(plugin, nullptr);
    // 0 and 1 are the two ends of both tuning parameters, so pitch is pushed as low and as high as
    // they allow.
    for (const float tuning : {0.0f, 1.0f})
    {
        setNormalised(*plugin, "Semitone Tuning", tuning);
        setNormalised(*plugin, "Cent Tuning", tuning);
        Renderer r(*plugin);
        juce::MidiBuffer edges;
        edges.addEvent(juce::MidiMessage::noteOn(1, 0, 1.0f), 0);
        edges.addEvent(juce::MidiMessage::noteOn(16, 127, 1.0f), 3);
        // Note 0 on channel 1, note 127 on channel 16 at offset 3, then a full upward bend on
        // channel 16 at offset 5, stacking tuning and wheel on the extreme notes.
        edges.addEvent(juce::MidiMessage::pitchWheel(16, 16383), 5);
        r.block(blockSize, edges);
        // 173-frame blocks: 14400 frames make 83 blocks of 173 and one of 41.
        r.frames((int)(0.3 * rate), 173);
        EXPECT_TRUE(r.check.clean()) << r.check.describe();
        EXPECT_GT(r.check.peak, 0.0f);
        r.frames((int)(0.02 * rate), blockSize,
                 {{0, juce::MidiMessage::allNotesOff(1)}, {0, juce::MidiMessage::allNotesOff(16)}});
    }
}

TEST(Tails, EffectTailsDecayToSilenceWithoutSubnormals)
{
    struct Case
    {
        const char* name;
        float fxBeforeEnvelope;
        float reverbSize;
        double tailSeconds; // the largest room rings for about 14 s
    };
    const Case cases[] = {{"effects after the envelope, largest room", 0.0f, 1.0f, 16.0},
                          {"effects before the envelope, small room", 1.0f, 0.0f, 2.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = moduleWithSample(rate, 512);
        ASSERT_NE(plugin, nullptr);
        for (const auto* name : {"Reverb Enabled", "Distortion Enabled", "EQ Enabled", "Chorus Enabled"})
            setNormalised(*plugin, name, 1.0f);
        setNormalised(*plugin, "FX Before Envelope", c.fxBeforeEnvelope);
        setNormalised(*plugin, "Reverb Size", c.reverbSize);
        setNormalised(*plugin, "Reverb Mix", 1.0f);
        Renderer r(*plugin);
        juce::MidiBuffer chord, off;
        for (const int note : {45, 57, 69})
        {
            chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
            off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        }
        r.block(512, chord);
        r.frames((int)(0.2 * rate), 512);
        r.block(512, off);
        // 16 s is 768000 frames, or 1500 blocks of 512, and the check scans every one of them for
        // subnormals.
        r.frames((int)(c.tailSeconds * rate), 512);
        EXPECT_TRUE(r.check.clean()) << r.check.describe();
        EXPECT_GT(r.check.peak, 0.05f);
        // The last 0.5 s, 24000 frames, must fall below 1e-4 RMS.
        EXPECT_LT(tail(r, 0.5), 1e-4f) << "the tail does not end";
    }
}

TEST(Playback, ExtremeSpeedsAndPitchesInEitherModeRenderCleanly)
{
    auto plugin = moduleWithSample(rate, blockSize);
    ASSERT_NE(plugin, nullptr);
    // Eight passes cover both ends of mode, speed and loop on one shared module.
    for (const float mode : {0.0f, 1.0f})
        for (const float speed : {0.0f, 1.0f})
            for (const float loop : {0.0f, 1.0f})
            {
                SCOPED_TRACE("mode " + juce::String(mode) + ", speed " + juce::String(speed) + ", loop " +
                             juce::String(loop));
                setNormalised(*plugin, "Playback Mode", mode);
                setNormalised(*plugin, "Playback Speed", speed);
                setNormalised(*plugin, "Octave Speed Factor", speed);
                setNormalised(*plugin, "Loop", loop);
                Renderer r(*plugin);
                juce::MidiBuffer notes;
                for (const int note : {0, 33, 69, 100, 127})
                    notes.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), note);
                r.block(blockSize, notes);
                r.frames((int)(0.3 * rate), blockSize);
                r.frames((int)(0.05 * rate), blockSize, {{0, juce::MidiMessage::allNotesOff(1)}});
                EXPECT_TRUE(r.check.clean()) << r.check.describe();
                EXPECT_GT(r.check.peak, 0.0f);
            }
}
} // namespace miditests
