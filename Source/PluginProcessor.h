#pragma once

#include "CustomLookAndFeel.h"
#include "CustomSynthesizer.h"
#include "DeviceRecorder.h"
#include "FileDialogs.h"
#include "MessageThreadHold.h"
#include "PitchDetector.h"
#include "PluginParameters.h"
#include "ReaperTrackPath.h"
#include "ReaperVST3Extensions.h"
#include "SampleLoader.h"
#include "Sampler/CustomSamplerVoice.h"
#include "Sampler/SamplerParameters.h"
#include "Sampler/VoicePool.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** Writes the sample as a 16-bit WAV file (the sample's rate and channels, no metadata). The data goes to a
    temporary file beside the target first, which replaces the target only once it is complete: false, and
    the target untouched, when any step fails. */
bool writeSampleAsWav16(const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate);

/** `file` with ".wav" added when its name does not end in it (in any case): a WAV file under another name is
    not one the loader recognises. An empty File (a cancelled dialog) stays empty. */
juce::File withWavExtension(const juce::File& file);

// JUCE's VST3 wrapper finds client extensions by casting the processor to juce::VST3ClientExtensions: the
// processor is one and hands the calls to its REAPER extension object.
class TovrelAudioProcessor : public juce::AudioProcessor,
                             public juce::Thread::Listener,
                             public DeviceRecorderListener,
                             public juce::VST3ClientExtensions
{
public:
    static constexpr int MAX_VOICES = VoicePool::capacity;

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
    void recordingStarted() override { recordingInFlight = true; }
    /** Installs a recording that fits into the plug-in state; a larger one is saved to a WAV file the user
        names and loaded from there. The work runs on the message thread. */
    void recordingFinished(juce::AudioBuffer<float> recording, int sampleRate) override;
    /** The pitch detector has ended: retunes the sample so that the detected pitch plays as A440. */
    void exitSignalSent() override;

    /** The VST3 client extension object: the REAPER track extension. */
    juce::VST3ClientExtensions* getVST3ClientExtensions() { return &reaperExtensions; }
    int32_t queryIEditController(const Steinberg::TUID iid, void** obj) override
    {
        return reaperExtensions.queryIEditController(iid, obj);
    }
    void setIHostApplication(Steinberg::FUnknown* host) override
    {
        reaperExtensions.setIHostApplication(host);
    }

    /** Stops every voice of the pool at once. */
    void haltVoices();
    /** Plays a preview note (note 70 at full velocity on MIDI channel 1). */
    void playVoice();
    /** Number of frames in the waveform view. */
    int visibleSamples() const;

    // Sample loading.
    /** How a load stores the path it opens: the audio callback only tries (when another thread is storing
        one at that moment, its load fails and the next block asks again); every other caller waits. */
    enum class PathStore
    {
        wait,
        tryOnly
    };
    void loadSampleFromPath(
        const juce::String& path, bool resetParameters, const juce::String& expectedHash,
        bool allowHashMismatch, const std::function<void(bool)>& callback = [](bool) {},
        PathStore pathStore = PathStore::wait);
    void loadSample(juce::AudioBuffer<float>& buffer, int sampleRate, bool resetParameters,
                    const juce::String& hash);
    void openFileChooser(const juce::String& title, int flags, const FileDialogs::ResultCallback& callback,
                         bool wavOnly);
    /** Replaces the native file dialogs (tests answer the dialogs themselves). */
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs) { fileDialogs = std::move(dialogs); }
    bool canLoadFileExtension(const juce::String& path) const;
    bool sampleBufferNeedsReference(const juce::AudioBuffer<float>& buffer) const;

    // Recording and pitch detection.
    /** Opens the recording devices (two inputs, no outputs, the saved settings) once; returns the error
        that opening reported, empty on success or when the devices were already open. */
    juce::String initializeDeviceManager();
    /** Starts detecting the pitch of the region [start, end] of the loaded sample; false when no sample is
        loaded or a detection is still running (which then goes on unchanged). */
    bool startPitchDetectionRoutine(int start, int end);

    /** Sets a parameter (in its own units) through the parameter tree, recorded by the undo manager. */
    void setParameterAsUserEdit(const juce::String& id, float value);

private:
    /** Held while the processor is built on a thread other than the message thread, as long as the message
        thread answers within a few hundred milliseconds; released at the end of the constructor. */
    MessageThreadHold buildingHold{std::chrono::milliseconds(500)};

public:
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager{30000, 30};
    PluginParameters::State pluginState;
    CustomSynthesizer synth;
    juce::AudioBuffer<float> sampleBuffer;
    float bufferSampleRate = 0.0f;
    SamplerParameters samplerParameters;
    /** The voice pool; the views read it on the message thread while prepareToPlay may rebuild it. */
    VoicePool samplerVoices;
    std::shared_ptr<GrainInput> grainInput = std::make_shared<GrainInput>();
    juce::CriticalSection sampleLock;
    std::unique_ptr<FileDialogs> fileDialogs = std::make_unique<NativeFileDialogs>();
    juce::AudioFormatManager formatManager;
    juce::WildcardFileFilter fileFilter{"", "", ""};
    SampleLoader sampleLoader;
    ReaperFilePath reaperFilePath;
    std::atomic<bool> resetViewOnLoad{false};
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<juce::XmlElement> savedDeviceSettings;
    bool deviceManagerInitialized = false;
    DeviceRecorder deviceRecorder{deviceManager};
    /** Set when a recording begins, cleared once the recording has become the sample (or started loading
        from the file it was saved to) or has been dropped: until then the editor keeps drawing it. */
    std::atomic<bool> recordingInFlight{false};
    PitchDetector pitchDetector;
    /** The editor's look-and-feel; each editor of this processor draws with it, whichever one is the
        process's default. */
    CustomLookAndFeel lookAndFeel;
    ReaperVST3Extensions reaperExtensions;
    const juce::String reaperFileKey{"P_EXT:FILE"};
    /** The audio callback's state for comparing the track's file with the loaded one. */
    ReaperTrackPoll reaperTrackPoll;

private:
    void openMissingFileDialog(const juce::String& missingPath, const juce::String& savedHash,
                               const std::function<void()>& applyState);

    /** Held while the sample buffer is swapped and while a save writes it, never by the audio thread. */
    juce::CriticalSection sampleWriteLock;
    /** Changes with every sample installed (under sampleWriteLock). */
    juce::uint32 sampleGeneration = 0;
    /** The sample fields a save writes, and the WAV bytes it embeds when they come from a saved block. */
    struct SavedSample
    {
        juce::String filePath;
        bool usingFileReference = false;
        juce::String hash;
        int viewStart = 0, viewEnd = 0, sampleStart = 0, sampleEnd = 0, loopStart = 0, loopEnd = 0;
        /** The embedded WAV file as the restored block held it; null for a file reference. */
        std::shared_ptr<const juce::MemoryBlock> wav;
    };
    /** What saves write while a restore has stored its own "File Path" and "Using File Reference" but not
        installed its sample (still loading, a file to locate, one that did not load, a dialog that was
        cancelled or could not be shown), so that a save never pairs one sample's path with another's hash,
        bounds or audio. Cleared by the restore's apply step, by every installation, and as soon as anyone
        but the restore itself stores either field: from then on a save writes the fields as they stand
        (under sampleWriteLock). */
    struct PendingRestore
    {
        /** The sample the restored block brought: saves write it (its WAV bytes when it embedded one, its
            path and reference flag when it referenced a file) until it is installed or replaced. */
        std::optional<SavedSample> restored;
        /** Without one (no sample, or an embedded part that does not open), the loaded sample stays and is
            saved with its own path and reference flag. */
        juce::String loadedFilePath;
        bool loadedUsingFileReference = false;
    };
    std::optional<PendingRestore> pendingRestore;
    /** Set while a restore stores its own "File Path" and "Using File Reference" (under sampleWriteLock). */
    bool storingRestoredFields = false;

    /** Ends the pending restore when "File Path" or "Using File Reference" changes from elsewhere. */
    struct RestoredFieldWatcher final : ValueListener<juce::String>, ValueListener<bool>
    {
        explicit RestoredFieldWatcher(TovrelAudioProcessor& p) : processor(p) {}
        void valueChanged(ListenableValue<juce::String>&, juce::String) override
        {
            processor.restoredFieldChanged();
        }
        void valueChanged(ListenableValue<bool>&, bool) override { processor.restoredFieldChanged(); }
        TovrelAudioProcessor& processor;
    };
    RestoredFieldWatcher restoredFieldWatcher{*this};
    void restoredFieldChanged();
    /** Starts a restore: loads still running are dropped and install nothing, nor does the completion of
        one that has already finished; a view reset they asked for is forgotten. Returns the restore's
        generation. */
    juce::uint32 beginRestore();
    /** The sample fields a save writes now (under sampleWriteLock). */
    SavedSample sampleToSave();
    /** Counts restores: a load that completes after a later restore began installs nothing. */
    std::atomic<juce::uint32> restoreGeneration{0};
    /** Expires with the processor: work posted to the message thread checks it first. */
    std::shared_ptr<TovrelAudioProcessor*> asyncToken = std::make_shared<TovrelAudioProcessor*>(this);
    /** Set first thing in the destructor: recordings and detections that end from then on are dropped. */
    std::atomic<bool> shuttingDown{false};
    /** Runs `work` on the message thread (at once when already there) while the processor lives. */
    void callOnMessageThread(std::function<void(TovrelAudioProcessor&)> work);
    void saveLargeRecording(std::shared_ptr<juce::AudioBuffer<float>> recording, int sampleRate);

    /** Brings the synthesiser's voice count to `target`, or to "Voice Count" when `target` is negative. */
    void adjustVoiceCount(int target);
    /** Deletes voices that left the pool on the message thread, where the views read the pool. */
    static void retireVoices(VoicePool::Voices voices);

    juce::AudioParameterInt* voiceCount = nullptr;
    /** Whether `lookAndFeel` was ever made the process's default (by opening an editor). */
    bool lookAndFeelInstalled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TovrelAudioProcessor)
};
