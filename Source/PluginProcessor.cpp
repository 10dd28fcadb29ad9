#include "PluginProcessor.h"

#include "PluginEditor.h"

TovrelAudioProcessor::TovrelAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undoManager, "Parameters", PluginParameters::createParameterLayout()),
      samplerParameters(apvts, pluginState, sampleBuffer, 0)
{
    voiceCount = dynamic_cast<juce::AudioParameterInt*>(apvts.getParameter(PluginParameters::NUM_VOICES));
    synth.reserveVoices(MAX_VOICES);
    synth.setNoteRange(samplerParameters.midiStart, samplerParameters.midiEnd);

    deviceRecorder.addListener(this);
    pitchDetector.addListener(this);
    pluginState.filePath.addListener(&restoredFieldWatcher);
    pluginState.usingFileReference.addListener(&restoredFieldWatcher);

    formatManager.registerBasicFormats();
    fileFilter = juce::WildcardFileFilter(formatManager.getWildcardForAllFormats(), "", "");
    buildingHold.release();
}

TovrelAudioProcessor::~TovrelAudioProcessor()
{
    // No recording and no detection reaches this processor from here on, and no work it posted runs.
    shuttingDown = true;
    deviceManager.removeAudioCallback(&deviceRecorder);
    deviceRecorder.removeListener(this);
    pitchDetector.removeListener(this);
    pitchDetector.stopThread(1000);
    pluginState.filePath.removeListener(&restoredFieldWatcher);
    pluginState.usingFileReference.removeListener(&restoredFieldWatcher);
    asyncToken.reset();

    for (int i = synth.getNumVoices(); --i >= 0;)
        synth.removeVoiceWithoutDeleting(i);

    // The process-wide default must not outlive the look-and-feel it points at (another instance's editor
    // may still be open and keep drawing with its own).
    if (lookAndFeelInstalled && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

bool TovrelAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void TovrelAudioProcessor::retireVoices(VoicePool::Voices voices)
{
    if (voices.empty() || juce::MessageManager::existsAndIsCurrentThread())
        return;
    // The views read the pool on the message thread: a voice they found there lives until they are done.
    auto retired = std::make_shared<VoicePool::Voices>(std::move(voices));
    juce::MessageManager::callAsync([retired] { retired->clear(); });
}

void TovrelAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock sl(sampleLock);
    synth.clearSounds();
    for (int i = synth.getNumVoices(); --i >= 0;)
        synth.removeVoiceWithoutDeleting(i);
    synth.addSound(new BlankSynthesizerSound());

    const bool initialize = sampleBuffer.getNumChannels() > 0 && sampleBuffer.getNumSamples() > 0;
    retireVoices(samplerVoices.rebuild(
        [&](int)
        {
            // The host has just set the block size; taking it from the call also suits hosts that did not.
            auto voice = std::make_unique<CustomSamplerVoice>(samplerParameters, samplesPerBlock, initialize);
            // One grain input serves every voice: they render one after another, and each grain is analysed
            // as soon as it is fed.
            voice->shareGrainInput(grainInput);
            // The voices get their rate, and with it their time-stretchers, here: the synthesiser hands the
            // rate again to each voice it takes in on the audio thread, and a voice keeps stretchers already
            // made for that rate.
            voice->setCurrentPlaybackSampleRate(sampleRate);
            return voice;
        }));

    synth.setCurrentPlaybackSampleRate(sampleRate);
    synth.setMaxVoiceFrames(samplesPerBlock);
}

void TovrelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    // The host's track may name another file (its string is empty outside REAPER).
    reaperTrackPoll.poll(reaperExtensions, reaperFileKey, reaperFilePath,
                         [this](const juce::String& path)
                         {
                             resetViewOnLoad.exchange(true);
                             loadSampleFromPath(
                                 path, true, "", false,
                                 [this](bool loaded)
                                 {
                                     if (!loaded)
                                         resetViewOnLoad = false;
                                 },
                                 PathStore::tryOnly);
                         });

    if (sampleLock.tryEnter())
    {
        adjustVoiceCount(-1);
        synth.renderNextBlock(buffer, midi, 0, buffer.getNumSamples());
        sampleLock.exit();
    }
}

void TovrelAudioProcessor::adjustVoiceCount(int target)
{
    if (sampleBuffer.getNumChannels() == 0 || sampleBuffer.getNumSamples() == 0)
        return;

    if (target < 0)
        target = juce::jmax(1, voiceCount->get());
    target = juce::jmin(target, samplerVoices.size());

    const int current = synth.getNumVoices();
    for (int i = current - 1; i >= target; --i)
    {
        synth.removeVoiceWithoutDeleting(i);
        samplerVoices[i]->immediateHalt();
    }
    for (int i = current; i < target; ++i)
        synth.takeVoice(samplerVoices[i]);
}

void TovrelAudioProcessor::setParameterAsUserEdit(const juce::String& id, float value)
{
    // Through the tree, so that the undo manager records it like an edit in the editor.
    apvts.getParameterAsValue(id) = value;

    // The tree catches up with host automation only on the message thread's timer: when it still held the
    // new value, the assignment above changed nothing, so the parameter is set directly.
    auto* parameter = apvts.getParameter(id);
    if (parameter->convertFrom0to1(parameter->getValue()) !=
        parameter->getNormalisableRange().snapToLegalValue(value))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void TovrelAudioProcessor::haltVoices()
{
    const juce::ScopedLock sl(synth.getLock());
    for (auto* voice : samplerVoices)
        voice->immediateHalt();
}

void TovrelAudioProcessor::playVoice()
{
    // On MIDI channel 1: the synthesiser indexes its per-channel pitch wheel by channel - 1, so a note on
    // channel 0 would read before its table.
    synth.noteOn(1, 70, 1.0f);
}

int TovrelAudioProcessor::visibleSamples() const
{
    return pluginState.viewEnd.load() - pluginState.viewStart.load() + 1;
}

juce::AudioProcessorEditor* TovrelAudioProcessor::createEditor()
{
    // Components bind to the default look-and-feel while they are built; the editor then sets this one on
    // itself, so that another instance installing its own later changes nothing here.
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    lookAndFeelInstalled = true;
    return new TovrelAudioProcessorEditor(*this);
}

//==============================================================================
// Sample loading

void TovrelAudioProcessor::loadSampleFromPath(const juce::String& path, bool resetParameters,
                                              const juce::String& expectedHash, bool allowHashMismatch,
                                              const std::function<void(bool)>& callback, PathStore pathStore)
{
    const juce::File file(path);
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (file.existsAsFile())
        reader = createWatchedReader(formatManager, file);

    if (reader != nullptr)
        limitToStoredBytes(*reader, file.getSize());

    if (reader == nullptr || reader->lengthInSamples <= 0 || !hasPlayableFormat(*reader))
    {
        callback(false);
        return;
    }

    if (pathStore == PathStore::wait)
        reaperFilePath = path;
    else if (!reaperFilePath.tryAssign(path))
    {
        callback(false); // another thread is storing a path at this moment: the next block asks again
        return;
    }
    reaperExtensions.setNamedConfigParam(reaperFileKey, path);

    const auto restoresBefore = restoreGeneration.load();
    sampleLoader.loadSample(
        std::move(reader),
        [this, callback, path, expectedHash, allowHashMismatch, resetParameters,
         restoresBefore](const std::unique_ptr<juce::AudioBuffer<float>>& buffer, const juce::String& hash,
                         const std::unique_ptr<juce::AudioFormatReader>& fileReader)
        {
            // A save on another thread sees the path, the sample and what the callback applies together.
            const juce::ScopedLock writeLock(sampleWriteLock);
            if (restoresBefore != restoreGeneration.load())
                return; // a state restored since then decides the sample

            if (buffer == nullptr ||
                (expectedHash.isNotEmpty() && hash != expectedHash && !allowHashMismatch))
            {
                callback(false);
                return;
            }

            pluginState.filePath.store(path);
            const bool reset = resetParameters || (hash != expectedHash && allowHashMismatch);
            loadSample(*buffer, (int)fileReader->sampleRate, reset, hash);
            callback(true);
        });
}

void TovrelAudioProcessor::loadSample(juce::AudioBuffer<float>& buffer, int sampleRate, bool resetParameters,
                                      const juce::String& hash)
{
    const juce::ScopedLock writeLock(sampleWriteLock);
    const juce::ScopedLock sl(sampleLock);

    for (auto* voice : samplerVoices)
        voice->immediateHalt();

    sampleBuffer = std::move(buffer);
    ++sampleGeneration;
    pendingRestore.reset();
    buffer = juce::AudioBuffer<float>();
    bufferSampleRate = (float)sampleRate;
    pluginState.sampleHash.store(hash.isNotEmpty() ? hash : computeSampleHash(sampleBuffer));

    if (resetParameters)
    {
        const int last = sampleBuffer.getNumSamples() - 1;
        pluginState.usingFileReference.store(sampleBufferNeedsReference(sampleBuffer));
        pluginState.sampleStart.store(0);
        pluginState.sampleEnd.store(last);
        setParameterAsUserEdit(PluginParameters::LOOPING_HAS_START, 0.0f);
        setParameterAsUserEdit(PluginParameters::LOOPING_HAS_END, 0.0f);
        setParameterAsUserEdit(PluginParameters::IS_LOOPING, 0.0f);
        pluginState.loopStart.store(0);
        pluginState.loopEnd.store(last);
    }

    samplerParameters.sampleChanged((int)bufferSampleRate);
    for (auto* voice : samplerVoices)
    {
        voice->initializeSample();
        voice->setCurrentPlaybackSampleRate(getSampleRate());
    }
}

void TovrelAudioProcessor::openFileChooser(const juce::String& title, int flags,
                                           const FileDialogs::ResultCallback& callback, bool wavOnly)
{
    const auto filter = wavOnly ? juce::String("*.wav") : formatManager.getWildcardForAllFormats();
    fileDialogs->open(title, flags, filter, callback);
}

bool TovrelAudioProcessor::canLoadFileExtension(const juce::String& path) const
{
    return fileFilter.isFileSuitable(juce::File(path));
}

bool TovrelAudioProcessor::sampleBufferNeedsReference(const juce::AudioBuffer<float>& buffer) const
{
    return (double)buffer.getNumChannels() * (double)buffer.getNumSamples() * 16.0 > 320000000.0;
}

//==============================================================================
// Recording and pitch detection

void TovrelAudioProcessor::callOnMessageThread(std::function<void(TovrelAudioProcessor&)> work)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        work(*this);
        return;
    }
    std::weak_ptr<TovrelAudioProcessor*> token = asyncToken;
    juce::MessageManager::callAsync(
        [token, work = std::move(work)]
        {
            if (auto alive = token.lock())
                work(**alive);
        });
}

juce::String TovrelAudioProcessor::initializeDeviceManager()
{
    if (deviceManagerInitialized)
        return {};
    const auto error = deviceManager.initialise(2, 0, savedDeviceSettings.get(), true, "", nullptr);
    deviceManagerInitialized = true;
    return error;
}

void TovrelAudioProcessor::recordingFinished(juce::AudioBuffer<float> recording, int sampleRate)
{
    if (shuttingDown.load())
        return;
    // The device thread delivers the recording; the tree, the host's track and the dialogs belong to the
    // message thread.
    auto shared = std::make_shared<juce::AudioBuffer<float>>(std::move(recording));
    callOnMessageThread(
        [shared, sampleRate](TovrelAudioProcessor& processor)
        {
            if (processor.sampleBufferNeedsReference(*shared))
            {
                processor.saveLargeRecording(shared, sampleRate);
                return;
            }
            processor.pluginState.filePath.store("");
            processor.reaperFilePath = "";
            processor.reaperExtensions.setNamedConfigParam(processor.reaperFileKey, "");
            processor.loadSample(*shared, sampleRate, true, "");
            processor.recordingInFlight = false;
        });
}

bool writeSampleAsWav16(const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate)
{
    if (file == juce::File() || (file.exists() && !file.hasWriteAccess()))
        return false;
    // Written beside the target first: a write that fails (a full disk) leaves a file that was there intact.
    juce::TemporaryFile temporary(file);
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile(), 16384);
        if (!stream->openedOk())
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), 16, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            return false;
        writer.reset(); // completes the header and closes the file
    }
    const auto written = temporary.getFile();
    if (written.getSize() < 44 + (juce::int64)audio.getNumChannels() * audio.getNumSamples() * 2)
        return false; // the disk ran full on the way
    return temporary.overwriteTargetFileWithTemporary();
}

juce::File withWavExtension(const juce::File& file)
{
    if (file == juce::File() || file.hasFileExtension(".wav"))
        return file;
    return file.getSiblingFile(file.getFileName() + ".wav");
}

void TovrelAudioProcessor::saveLargeRecording(std::shared_ptr<juce::AudioBuffer<float>> recording,
                                              int sampleRate)
{
    std::weak_ptr<TovrelAudioProcessor*> token = asyncToken;
    openFileChooser(
        "Recording too large for plugin state, save to a file",
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
        [token, recording, sampleRate](const juce::File& chosen)
        {
            // A name typed without the extension (the Linux dialogs do not add it) would be written but
            // never loaded.
            const auto target = withWavExtension(chosen);
            auto alive = token.lock();
            if (alive == nullptr)
                return;
            // Cancelled or not writable: the recording is dropped.
            if (writeSampleAsWav16(target, *recording, sampleRate))
                (*alive)->loadSampleFromPath(target.getFullPathName(), true, "", false);
            (*alive)->recordingInFlight = false;
        },
        true);
}

bool TovrelAudioProcessor::startPitchDetectionRoutine(int start, int end)
{
    const juce::ScopedLock sl(sampleWriteLock);
    if (sampleBuffer.getNumSamples() == 0)
        return false;
    return pitchDetector.startDetection(sampleBuffer, start, end, (double)bufferSampleRate, sampleWriteLock,
                                        sampleGeneration);
}

void TovrelAudioProcessor::exitSignalSent()
{
    if (shuttingDown.load())
        return;
    const auto offset = tuningToA440(pitchDetector.detectedPitch.load());
    if (!offset.has_value())
        return;
    // Tree assignments go through the undo manager like a user edit; both live on the message thread.
    callOnMessageThread(
        [offset = *offset](TovrelAudioProcessor& processor)
        {
            processor.apvts.getParameterAsValue(PluginParameters::SEMITONE_TUNING) = offset.semitones;
            processor.apvts.getParameterAsValue(PluginParameters::CENT_TUNING) = offset.cents;
        });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrelAudioProcessor();
}
