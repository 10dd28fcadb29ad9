#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** A synthesiser that can give up a voice without deleting it: the processor's pool owns the voices. Its
   voice list never changes storage on the audio thread once `reserveVoices` has made room, and it starts no
   voice for a note outside "MIDI Range Start" to "MIDI Range End". */
class CustomSynthesizer : public juce::Synthesiser
{
public:
    /** Makes room for `count` voices (call it off the audio thread): from then on adding, removing and
       stealing voices allocates nothing. */
    void reserveVoices(int count);
    /** Adds a voice that someone else owns and hands it the playback rate, as addVoice does, but within the
        room `reserveVoices` made. */
    void takeVoice(juce::SynthesiserVoice* voice);
    void removeVoiceWithoutDeleting(int index);

    /** The notes outside these bounds (both inclusive) are dropped before a voice is chosen, so that they
        neither start nor steal one. Without them every note is taken. */
    void setNoteRange(juce::AudioParameterInt* lowest, juce::AudioParameterInt* highest) noexcept
    {
        rangeStart = lowest;
        rangeEnd = highest;
    }
    void noteOn(int midiChannel, int midiNoteNumber, float velocity) override;

    /** The lock under which the synthesiser renders and changes its voices. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** The most frames a voice renders at once: the block size the voices were built for (0: no limit). A
        longer stretch (a host's block longer than it prepared for) is rendered in pieces, so that no voice
        grows its buffers on the audio thread. */
    void setMaxVoiceFrames(int frames) noexcept { maxVoiceFrames = juce::jmax(0, frames); }

protected:
    using juce::Synthesiser::renderVoices;
    void renderVoices(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    juce::SynthesiserVoice* findVoiceToSteal(juce::SynthesiserSound* soundToPlay, int midiChannel,
                                             int midiNoteNumber) const override;

private:
    int maxVoiceFrames = 0;
    juce::AudioParameterInt* rangeStart = nullptr;
    juce::AudioParameterInt* rangeEnd = nullptr;
    // Empty between calls: the voice list is rebuilt here and swapped in, storage and all.
    juce::OwnedArray<juce::SynthesiserVoice> spareVoiceList;
    // The voices a steal may take, oldest first (its storage made by reserveVoices).
    mutable std::vector<juce::SynthesiserVoice*> stealCandidates;
};

/** The one sound: every note on every channel plays the loaded sample. */
class BlankSynthesizerSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }
};
