/*
 * Supplies material a host tool can play: a synthetic stereo tone, a short MIDI phrase whose
 * events carry absolute frame positions for render to slice into blocks, and a writer that saves a
 * buffer as a WAV file.
 */
#include "HostKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace hostkit
{
juce::AudioBuffer<float> pluckedTone(double rate)
{
    // One and a half seconds of frames, for example 72000 at 48000 Hz.
    const int length = (int)(1.5 * rate);
    juce::AudioBuffer<float> audio(2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            // Six harmonics of 261.63 Hz, each weighted by 1/h² and dying away faster as h rises;
            // the second channel runs 0.05% sharper, so the two sides differ slightly.
            for (int h = 1; h <= 6; ++h)
                v += std::sin(juce::MathConstants<double>::twoPi * 261.63 * h * t * (1.0 + 0.0005 * c)) /
                     (h * h) * std::exp(-t * (1.5 + h));
            // The min ramps the onset in over the first 1/400 s (120 frames at 48000 Hz), so the
            // tone does not start with a click.
            audio.setSample(c, i, (float)(0.5 * v * std::min(1.0, t * 400.0)));
        }
    return audio;
}

std::vector<TimedMidi> demoPhrase(double sampleRate)
{
    const auto at = [sampleRate](double seconds) { return (int)(seconds * sampleRate); };
    std::vector<TimedMidi> events;
    const int notes[] = {60, 64, 67, 72};
    for (int i = 0; i < 4; ++i)
    {
        // Notes begin 0.4 s apart and each lasts 0.35 s: the second goes on at 0.45 s and off at
        // 0.8 s.
        events.push_back({at(0.05 + 0.4 * i), juce::MidiMessage::noteOn(1, notes[i], 0.8f)});
        events.push_back({at(0.4 + 0.4 * i), juce::MidiMessage::noteOff(1, notes[i])});
    }
    for (const int note : {60, 64, 67})
    {
        // The final chord sounds from 1.7 s to 2.6 s, after the last single note ends at 1.6 s.
        events.push_back({at(1.7), juce::MidiMessage::noteOn(1, note, 0.7f)});
        events.push_back({at(2.6), juce::MidiMessage::noteOff(1, note)});
    }
    return events;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    // JUCE's file output stream appends to an existing file, so an old file is deleted first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // On success the writer owns the stream, so the unique_ptr gives it up; if the writer was not
    // made, the unique_ptr still deletes the stream.
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}
} // namespace hostkit
