#pragma once

#include "HostKit.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testsupport
{
/** The module this build produced. */
juce::File builtModule();

/** The built module loaded through JUCE's VST3 hosting (fails the test when it does not load). */
std::unique_ptr<juce::AudioPluginInstance> loadBuiltModule(double sampleRate = 48000.0, int blockSize = 512);

/** A folder that is deleted with the object. */
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    juce::File folder;
};

/** A deterministic test signal: a sine per channel at a different frequency, with a little noise. */
juce::AudioBuffer<float> makeSignal(int numChannels, int numSamples, double sampleRate,
                                    juce::uint32 seed = 1);

/** Writes `audio` with the named format ("WAV", "AIFF", "FLAC", "Ogg-Vorbis"), returning success. */
bool writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                    const juce::String& formatName, int bitsPerSample, int quality = 0);

/** The built module holding `audio` as a restored project would hold it, with these state properties
    (bounds, view) applied; null, with a test failure, when something on the way fails. */
std::unique_ptr<juce::AudioPluginInstance>
loadBuiltModuleWithSample(const juce::AudioBuffer<float>& audio, double sampleRate, int blockSize,
                          const TempFolder& temp,
                          std::initializer_list<std::pair<const char*, juce::var>> properties = {});

/** Largest step between neighbouring frames of a channel, from `start` to `end`. */
float largestStep(const juce::AudioBuffer<float>& audio, int channel, int start, int end);

/** Mean frequency, in Hz at `sampleRate`, from the rising zero crossings of frames `start` to
    `start + length - 1` of a channel; 0 with fewer than two crossings. */
double zeroCrossingFrequency(const juce::AudioBuffer<float>& audio, int channel, int start, int length,
                             double sampleRate);

/** Runs the message loop until `done` holds (or 30 s pass). A wait that holds returns as soon as it does: the
    default suits anything a test expects to happen, on a slow or shared machine and under the sanitizers. */
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000);

/** A processor built in the test process, prepared for playback. */
std::unique_ptr<TovrelAudioProcessor> makeProcessor(double sampleRate = 48000.0, int blockSize = 512);

/** Loads a file through the processor's real loader and waits for the result (false once timeoutMs pass);
    returns the callback's flag. */
bool loadAndWait(TovrelAudioProcessor& processor, const juce::File& file, bool resetParameters = true,
                 const juce::String& expectedHash = {}, bool allowMismatch = false, int timeoutMs = 30000);

/** File dialogs that answer from a script instead of showing anything. */
class ScriptedDialogs : public FileDialogs
{
public:
    void open(const juce::String& title, int flags, const juce::String& filter,
              ResultCallback callback) override
    {
        titles.add(title);
        filters.add(filter);
        lastFlags = flags;
        const auto answer = answers.isEmpty() ? juce::File() : answers.removeAndReturn(0);
        juce::MessageManager::callAsync([callback, answer] { callback(answer); });
    }

    void tell(const juce::String& title, const juce::String& message) override
    {
        told.add(title + ": " + message);
    }

    juce::Array<juce::File> answers; // an empty File cancels
    juce::StringArray told;          // what the user was told
    juce::StringArray titles;
    juce::StringArray filters;
    int lastFlags = 0;
};
} // namespace testsupport
