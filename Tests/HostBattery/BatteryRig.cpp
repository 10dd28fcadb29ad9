/*
 * Shared helpers for the host battery tests: a cached sine WAV, the built module loaded with it,
 * parameter setting by name, a Renderer that drives a processor block by block, and measurements
 * over what it rendered. Renderer::frames cuts a run into blocks and routes each timed event into
 * the block that holds it. Renderer::block processes the buffer, passes it to its OutputCheck and
 * appends channel 0 to left. Tests then read left with rms or frequencyOf, along with the check's
 * counters, which accumulate over the Renderer's whole life.
 */
#include "BatteryRig.h"

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <unistd.h>

namespace battery
{
// Scans every channel over the first numFrames frames but advances frames only once per call, so
// firstBadFrame is a stream position whatever the channel: after 512 frames, a NaN at index 10 of
// channel 1 records 522.
void OutputCheck::inspect(const juce::AudioBuffer<float>& buffer, int numFrames)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* data = buffer.getReadPointer(c);
        for (int i = 0; i < numFrames; ++i)
        {
            const float x = data[i];
            const int kind = std::fpclassify(x);
            const bool bad = kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL;
            // Zero classifies as FP_ZERO, so silence is never counted as bad; peak takes only
            // normal and zero values, so no NaN or infinity can land in it.
            if (kind == FP_NAN || kind == FP_INFINITE)
                ++nonFinite;
            else if (kind == FP_SUBNORMAL)
                ++subnormal;
            else
                peak = std::max(peak, std::abs(x));
            if (bad && firstBadFrame < 0)
                firstBadFrame = frames + i;
        }
    }
    frames += numFrames;
}

std::string OutputCheck::describe() const
{
    std::ostringstream text;
    text << nonFinite << " non-finite and " << subnormal << " subnormal values in " << frames
         << " frames (first at frame " << firstBadFrame << "), peak " << peak;
    return text.str();
}

juce::File toneFile(double frequency, double sampleRate, double seconds)
{
    // One folder for the process: the files outlive every test that reads them.
    static testsupport::TempFolder folder;
    // The lock is held for the whole call, so concurrent callers asking for the same tone cannot
    // both write it; later calls get the cached file.
    static std::mutex mutex;
    static std::map<juce::String, juce::File> written;

    const std::lock_guard<std::mutex> guard(mutex);
    const auto name = "tone-" + juce::String(frequency) + "-" + juce::String((int)sampleRate) + "-" +
                      juce::String(seconds) + ".wav";
    if (const auto it = written.find(name); it != written.end())
        return it->second;

    const int length = (int)(sampleRate * seconds);
    juce::AudioBuffer<float> audio(2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto value =
            (float)(0.5 * std::sin(juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        audio.setSample(0, i, value);
        audio.setSample(1, i, value);
    }
    const auto file = folder.file(name);
    EXPECT_TRUE(hostkit::writeWav(file, audio, sampleRate, 24)) << file.getFullPathName();
    written[name] = file;
    return file;
}

std::unique_ptr<juce::AudioPluginInstance> moduleWithSample(double sampleRate, int blockSize,
                                                            const juce::File& sample)
{
    auto plugin = testsupport::loadBuiltModule(sampleRate, blockSize);
    if (plugin == nullptr)
        return {};
    juce::String error;
    const bool loaded = hostkit::loadSampleThroughState(*plugin, sample, error);
    EXPECT_TRUE(loaded) << error;
    // A failed sample load is recorded by the EXPECT above and also yields null, so the caller's
    // null check stops the test.
    return loaded ? std::move(plugin) : nullptr;
}

void setNormalised(juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    auto* parameter = hostkit::findParameter(plugin, name);
    // ASSERT in a void helper returns from this helper only; the calling test records the failure
    // but carries on.
    ASSERT_NE(parameter, nullptr) << name;
    parameter->setValueNotifyingHost(value);
}

Renderer::Renderer(juce::AudioProcessor& p, int maxBlock)
    : plugin(p),
      scratch(juce::jmax(2, juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels())),
              maxBlock)
{
}

void Renderer::block(int numFrames, const juce::MidiBuffer& midi)
{
    // VST3 bounds every block by the size the host prepared with; a hosted module is never handed more.
    if (dynamic_cast<juce::AudioPluginInstance*>(&plugin) != nullptr && numFrames > plugin.getBlockSize())
    {
        ADD_FAILURE() << "a block of " << numFrames << " frames exceeds the prepared "
                      << plugin.getBlockSize();
        return;
    }
    // With avoidReallocating set, any size up to maxBlock reuses the storage allocated in the
    // constructor; the old content is not kept.
    scratch.setSize(scratch.getNumChannels(), numFrames, false, false, true);
    scratch.clear();
    // Copied because processBlock takes the MIDI buffer by non-const reference and may change it,
    // while midi is const.
    midiScratch = midi;
    plugin.processBlock(scratch, midiScratch);
    check.inspect(scratch, numFrames);
    const float* data = scratch.getReadPointer(0);
    left.insert(left.end(), data, data + numFrames);
}

// Example: 600 frames in blocks of 256 become blocks of 256, 256 and 88, and an event at frame 300
// goes into the second at offset 44. Events outside [0, numFrames) are never delivered, and
// numFrames 0 renders no block.
void Renderer::frames(int numFrames, int blockSize, const std::vector<hostkit::TimedMidi>& events)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < numFrames; start += blockSize)
    {
        const int n = juce::jmin(blockSize, numFrames - start);
        midi.clear();
        for (const auto& event : events)
            if (event.frame >= start && event.frame < start + n)
                midi.addEvent(event.message, event.frame - start);
        block(n, midi);
    }
}

float rms(const std::vector<float>& data, std::size_t start, std::size_t length)
{
    if (start >= data.size() || length == 0)
        return 0.0f;
    length = std::min(length, data.size() - start);
    double sum = 0.0;
    for (std::size_t i = start; i < start + length; ++i)
        sum += (double)data[i] * data[i];
    return (float)std::sqrt(sum / (double)length);
}

double frequencyOf(const std::vector<float>& data, std::size_t start, std::size_t length, double sampleRate)
{
    length = std::min(length, data.size() - std::min(start, data.size()));
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = start + 1; i < start + length; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            // Where the line between the two frames crosses zero.
            const double at = (double)(i - 1) + (double)(-data[i - 1] / (data[i] - data[i - 1]));
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // The span from first to last crossing holds crossings - 1 whole periods: 11 crossings 1090.9
    // frames apart at 48 kHz give 10 × 48000 / 1090.9 ≈ 440 Hz. Fewer than two crossings give 0.
    return (crossings - 1) * sampleRate / (last - first);
}

juce::MemoryBlock ownState(juce::AudioPluginInstance& plugin)
{
    return hostkit::stripPrivateData(hostkit::getComponentState(plugin));
}

void restoreOwnState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    hostkit::setComponentState(plugin, block);
}

juce::String savedHash(juce::AudioPluginInstance& plugin)
{
    return hostkit::parseStateBlock(ownState(plugin)).tree.getProperty("Sample Hash").toString();
}

std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    // The second field of /proc/self/statm is resident pages, turned into bytes with the page
    // size; an unreadable file gives 0.
    return resident * (std::int64_t)sysconf(_SC_PAGESIZE);
}
} // namespace battery
