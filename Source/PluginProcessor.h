#pragma once

#include "FileDialogs.h"
#include "PluginParameters.h"
#include "ReaperVST3Extensions.h"
#include "SampleLoader.h"
#include "Sampler/CustomSamplerVoice.h"
#include "Sampler/SamplerParameters.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** A synthesiser that can give up a voice without deleting it: the processor's pool owns the voices. */
class CustomSynthesizer : public juce::Synthesiser
{
public:
    void removeVoiceWithoutDeleting(int index);

    /** The lock under which the synthesiser renders and changes its voices. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }
};

/** The one sound: every note on every channel plays the loaded sample. */
class BlankSynthesizerSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }
};

class TovrelAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int MAX_VOICES = 256;

    TovrelAudioProcessor();
    ~TovrelAudioProcessor() override;

    const juce::String getName() const override { return "Tovrel"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    /** Stops every voice of the pool at once. */
    void haltVoices();
    /** Plays a preview note (note 70 at full velocity on MIDI channel 0). */
    void playVoice();
    /** Number of frames in the waveform view. */
    int visibleSamples() const;

    // Sample loading.
    void loadSampleFromPath(const juce::String& path, bool resetParameters, const juce::String& expectedHash,
                            bool allowHashMismatch, const std::function<void(bool)>& callback = [](bool) {});
    void loadSample(juce::AudioBuffer<float>& buffer, int sampleRate, bool resetParameters, const juce::String& hash);
    void openFileChooser(const juce::String& title, int flags, const FileDialogs::ResultCallback& callback,
                         bool wavOnly);
    /** Replaces the native file dialogs (tests answer the dialogs themselves). */
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs) { fileDialogs = std::move(dialogs); }
    bool canLoadFileExtension(const juce::String& path) const;
    bool sampleBufferNeedsReference(const juce::AudioBuffer<float>& buffer) const;

    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager{30000, 30};
    PluginParameters::State pluginState;
    CustomSynthesizer synth;
    juce::AudioBuffer<float> sampleBuffer;
    float bufferSampleRate = 0.0f;
    SamplerParameters samplerParameters;
    juce::OwnedArray<CustomSamplerVoice> samplerVoices;
    juce::CriticalSection sampleLock;
    std::unique_ptr<FileDialogs> fileDialogs = std::make_unique<NativeFileDialogs>();
    juce::AudioFormatManager formatManager;
    juce::WildcardFileFilter fileFilter{"", "", ""};
    SampleLoader sampleLoader;
    juce::String reaperFilePath;
    std::atomic<bool> resetViewOnLoad{false};
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<juce::XmlElement> savedDeviceSettings;
    bool deviceManagerInitialized = false;
    ReaperVST3Extensions reaperExtensions;
    const juce::String reaperFileKey{"P_EXT:FILE"};

private:
    void openMissingFileDialog(const juce::String& missingPath, const juce::String& savedHash,
                               const std::function<void()>& applyState);

    /** Held while the sample buffer is swapped and while a save writes it, never by the audio thread. */
    juce::CriticalSection sampleWriteLock;

    /** Brings the synthesiser's voice count to `target`, or to "Voice Count" when `target` is negative. */
    void adjustVoiceCount(int target);
    /** Hands voices that left the pool to the message thread, where the views read the pool. */
    static void retireVoices(juce::OwnedArray<CustomSamplerVoice>& voices);

    juce::AudioParameterInt* voiceCount = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TovrelAudioProcessor)
};
