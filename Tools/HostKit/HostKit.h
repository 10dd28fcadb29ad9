#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace hostkit
{
struct FactoryClass
{
    std::string classId; // 32 upper-case hex digits
    std::string category;
    std::string name;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
};

struct FactoryInfo
{
    std::string vendor;
    std::string url;
    std::string email;
    std::vector<FactoryClass> classes;
    bool hasModuleEntry = false;
    bool hasModuleExit = false;
    std::string compatibilityJson; // what the compatibility class reports, if the module lists one
};

/** The shared library inside a VST3 bundle (or the path itself when it is not a bundle). */
juce::File moduleBinary(const juce::File& bundle);

/** Reads the module's factory directly through the VST3 interfaces. */
FactoryInfo readFactory(const juce::File& bundle, juce::String& error);

/** Loads the module through JUCE's VST3 hosting and prepares it. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error);

/** As loadPlugin, writing why it failed to the standard error. */
std::unique_ptr<juce::AudioPluginInstance> loadPluginOrSayWhy(const juce::File& bundle, double sampleRate,
                                                              int blockSize);

/** The hosted parameter with this name, or nullptr. */
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name);

/** Sets a parameter from text, as a host's text entry does, refusing what the parameter cannot take. A
    parameter that shows numbers takes a number within its range (its unit may follow, and one that moves in
    whole steps takes only those); any other takes one of the texts it shows, or that text's index. On
    failure `error` names the parameter and what it takes, and nothing changes. */
bool setParameterText(juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text,
                      juce::String& error);
bool setParameterText(juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text);

/** The plug-in's own state block as its component hands it to a host (JUCE's private trailer included). */
juce::MemoryBlock getComponentState(juce::AudioPluginInstance& plugin);

/** Restores the component from such a block, the way a host restores a project. */
void setComponentState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState);

/** Takes JUCE's private trailer off a component state, leaving the processor's own block. */
juce::MemoryBlock stripPrivateData(const juce::MemoryBlock& componentState);

/** The processor's block: two little-endian sizes, the parameter tree, then an optional WAV file. */
struct StateBlock
{
    juce::ValueTree tree;
    juce::MemoryBlock wav;
    bool valid = false;
};
StateBlock parseStateBlock(const juce::MemoryBlock& block);
juce::MemoryBlock makeStateBlock(const juce::ValueTree& tree, const juce::MemoryBlock& wav);

/** Lower-case hex MD5 of a buffer's float data, channel after channel (how the plug-in names a sample). */
juce::String sampleHash(const juce::AudioBuffer<float>& buffer);

/** Runs the message loop until `done` holds or the time runs out; returns whether it held. The default is
    generous: a shared build machine (or Wine on one) can stall a process for seconds, and a wait that holds
    returns as soon as it does. */
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000);

/** Hands the plug-in a sample the way a saved project does: embedded in a state block it restores. */
bool loadSampleThroughState(juce::AudioPluginInstance& plugin, const juce::File& sample, juce::String& error);

/** Restores a state that refers to `sample` by its path, as a project that does not embed its sample does:
    the plug-in opens and decodes the file itself. */
bool loadSampleByReference(juce::AudioPluginInstance& plugin, const juce::File& sample, juce::String& error);

/** Waits until a note plays a sample, as it does once a restored sample is installed (a moment after the
    restore, while the state the plug-in saves already names it); then prepares the plug-in again, so that
    the notes it played to find out leave nothing behind. For a plug-in without a sample before the restore.
 */
bool waitForSample(juce::AudioPluginInstance& plugin, int timeoutMs = 60000);

/** Changes root properties of the plug-in's saved state (bounds, view and the like) and restores it. With the
    sample unchanged, the restore applies them at once, without reading the sample again. */
bool setStateProperties(juce::AudioPluginInstance& plugin,
                        std::initializer_list<std::pair<const char*, juce::var>> properties);

/** What a saved state holds of the waveform view: "Pin View", the three loop switches, the view and the
    bounds. */
struct SavedView
{
    bool pinView = false, looping = false, loopWithStart = false, loopWithEnd = false;
    int viewStart = 0, viewEnd = 0, sampleStart = 0, sampleEnd = 0, loopStart = 0, loopEnd = 0;

    bool operator==(const SavedView&) const = default;
    juce::String toString() const;
};

/** The view and switches a state holds. */
SavedView savedViewOf(const StateBlock& state);

/** `state` (its sample included) holding `view` instead of its own view and switches. */
juce::MemoryBlock withSavedView(const StateBlock& state, const SavedView& view);

/** A view and switches drawn at random for a sample of `length` frames: the bounds in order, the view at
    least 61 frames wide, the loop bounds now and then at the ends of the sample. */
SavedView randomSavedView(juce::Random& random, int length);

/** A MIDI event at an absolute frame position. */
struct TimedMidi
{
    int frame;
    juce::MidiMessage message;
};

/** Renders `numFrames` frames in blocks, delivering each event in the block that contains it. */
juce::AudioBuffer<float> render(juce::AudioPluginInstance& plugin, const std::vector<TimedMidi>& events,
                                int numFrames, int blockSize);

/** A decaying tone with a few harmonics, 1.5 seconds long, slightly different on each side: something to
 * play. */
juce::AudioBuffer<float> pluckedTone(double sampleRate);

/** A short phrase: a few notes of a rising figure with a final chord. */
std::vector<TimedMidi> demoPhrase(double sampleRate);

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
              int bits = 24);

/** Keeps JUCE's message machinery alive for a console program or a test. */
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace hostkit
