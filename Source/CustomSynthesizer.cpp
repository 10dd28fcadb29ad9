#include "CustomSynthesizer.h"

#include <algorithm>

void CustomSynthesizer::reserveVoices(int count)
{
    const juce::ScopedLock sl(lock);
    voices.ensureStorageAllocated(count);
    spareVoiceList.ensureStorageAllocated(count);
    stealCandidates.reserve((size_t)count);
}

void CustomSynthesizer::removeVoiceWithoutDeleting(int index)
{
    const juce::ScopedLock sl(lock);
    if (!juce::isPositiveAndBelow(index, voices.size()))
        return;
    // OwnedArray's own removal gives back storage once the list is less than half full, and the next
    // addVoice grows it again: the remaining voices are copied into the spare list instead, which then
    // changes places with the voice list.
    spareVoiceList.clearQuick(false);
    for (int i = 0; i < voices.size(); ++i)
        if (i != index)
            spareVoiceList.add(voices.getUnchecked(i));
    voices.swapWith(spareVoiceList);
    spareVoiceList.clearQuick(false);
}

void CustomSynthesizer::takeVoice(juce::SynthesiserVoice* voice)
{
    const juce::ScopedLock sl(lock);
    voice->setCurrentPlaybackSampleRate(getSampleRate());
    voices.add(voice);
}

void CustomSynthesizer::noteOn(int midiChannel, int midiNoteNumber, float velocity)
{
    if (rangeStart != nullptr && rangeEnd != nullptr &&
        (midiNoteNumber < rangeStart->get() || midiNoteNumber > rangeEnd->get()))
        return;
    juce::Synthesiser::noteOn(midiChannel, midiNoteNumber, velocity);
}

juce::SynthesiserVoice* CustomSynthesizer::findVoiceToSteal(juce::SynthesiserSound* soundToPlay, int,
                                                            int midiNoteNumber) const
{
    // JUCE's own choice, without the list it frees and makes anew at every steal. The lowest and the highest
    // held notes are protected; of the others the oldest playing the same note goes first, then the oldest
    // released one, then the oldest without a key down, then the oldest.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    stealCandidates.clear();
    for (auto* voice : voices)
    {
        if (!voice->canPlaySound(soundToPlay))
            continue;
        // Kept oldest first.
        const auto later =
            std::find_if(stealCandidates.begin(), stealCandidates.end(),
                         [voice](const auto* other) { return voice->wasStartedBefore(*other); });
        stealCandidates.insert(later, voice);
        if (!voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }
    if (top == low)
        top = nullptr; // a single held note: only it is protected

    const auto firstWhere = [this](auto&& wanted) -> juce::SynthesiserVoice*
    {
        const auto found = std::find_if(stealCandidates.begin(), stealCandidates.end(), wanted);
        return found != stealCandidates.end() ? *found : nullptr;
    };
    const auto unprotected = [low, top](const juce::SynthesiserVoice* v) { return v != low && v != top; };
    if (auto* v = firstWhere([midiNoteNumber](const auto* c)
                             { return c->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = firstWhere([&](const auto* c) { return unprotected(c) && c->isPlayingButReleased(); }))
        return v;
    if (auto* v = firstWhere([&](const auto* c) { return unprotected(c) && !c->isKeyDown(); }))
        return v;
    if (auto* v = firstWhere(unprotected))
        return v;
    return top != nullptr ? top : low;
}

void CustomSynthesizer::renderVoices(juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int piece = maxVoiceFrames > 0 ? maxVoiceFrames : numSamples;
    for (int done = 0; done < numSamples; done += piece)
        juce::Synthesiser::renderVoices(buffer, startSample + done, juce::jmin(piece, numSamples - done));
}
