#pragma once

// What the battery shares: the built module with a sample in it, rendering in blocks of any size, and checks
// that look at every sample a block produced.

#include "TestSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace battery
{
/** Counts what a host must never receive: values that are not finite, and subnormal values. */
struct OutputCheck
{
    void inspect(const juce::AudioBuffer<float>& buffer, int numFrames);
    bool clean() const { return nonFinite == 0 && subnormal == 0; }
    std::string describe() const;

    std::int64_t nonFinite = 0;
    std::int64_t subnormal = 0;
    std::int64_t frames = 0;
    float peak = 0.0f;
    std::int64_t firstBadFrame = -1;
};

/** A sine of `frequency` Hz, with the same tone on both channels, written once per test process. */
juce::File toneFile(double frequency = 440.0, double sampleRate = 48000.0, double seconds = 0.5);

/** The built module, prepared, holding the tone file (restored through a state, as a project hands it over).
 */
std::unique_ptr<juce::AudioPluginInstance> moduleWithSample(double sampleRate, int blockSize,
                                                            const juce::File& sample = toneFile());

/** Sets one of the plug-in's parameters from a 0..1 value, as a host's automation does. */
void setNormalised(juce::AudioPluginInstance& plugin, const juce::String& name, float value);

/** Renders blocks of the given sizes into one buffer. Events are delivered in the block that holds their
   frame (events of a 0-frame block go with it). Every block is checked before it is copied out. */
class Renderer
{
public:
    explicit Renderer(juce::AudioProcessor& p, int maxBlock = 16384);

    /** Processes one block of `numFrames` frames with `midi`; the frames are appended to `output`. */
    void block(int numFrames, const juce::MidiBuffer& midi = {});
    /** Renders `numFrames` frames in blocks of `blockSize`, with events at absolute frames from now. */
    void frames(int numFrames, int blockSize, const std::vector<hostkit::TimedMidi>& events = {});

    juce::AudioProcessor& plugin;
    OutputCheck check;
    std::vector<float> left; // the first output channel, every frame rendered so far

private:
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midiScratch;
};

/** RMS of `data[start, start + length)`. */
float rms(const std::vector<float>& data, std::size_t start, std::size_t length);

/** Frequency from the rising zero crossings of `data[start, start + length)`. */
double frequencyOf(const std::vector<float>& data, std::size_t start, std::size_t length, double sampleRate);

/** The processor's own block of the plug-in's current state, without JUCE's private trailer. */
juce::MemoryBlock ownState(juce::AudioPluginInstance& plugin);

/** Restores a processor block (no private trailer) into the plug-in. */
void restoreOwnState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block);

/** The "Sample Hash" the plug-in saves now. */
juce::String savedHash(juce::AudioPluginInstance& plugin);

/** The plug-in's first 47 parameters: its own. */
constexpr int numOwnParameters = 47;

/** Resident memory of this process in bytes (0 where unknown). */
std::int64_t residentBytes();
} // namespace battery
