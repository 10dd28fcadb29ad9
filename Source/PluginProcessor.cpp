#include "PluginProcessor.h"

void CustomSynthesizer::removeVoiceWithoutDeleting(int index)
{
    const juce::ScopedLock sl(lock);
    if (juce::isPositiveAndBelow(index, voices.size()))
        voices.remove(index, false);
}

TovrelAudioProcessor::TovrelAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undoManager, "Parameters", PluginParameters::createParameterLayout()),
      samplerParameters(apvts, pluginState, sampleBuffer, 0)
{
    voiceCount = dynamic_cast<juce::AudioParameterInt*>(apvts.getParameter(PluginParameters::NUM_VOICES));
    // The pool's storage never moves, so the views can index it while voices are replaced.
    samplerVoices.ensureStorageAllocated(MAX_VOICES);

    formatManager.registerBasicFormats();
    fileFilter = juce::WildcardFileFilter(formatManager.getWildcardForAllFormats(), "", "");
}

TovrelAudioProcessor::~TovrelAudioProcessor()
{
    for (int i = synth.getNumVoices(); --i >= 0;)
        synth.removeVoiceWithoutDeleting(i);
}

bool TovrelAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void TovrelAudioProcessor::retireVoices(juce::OwnedArray<CustomSamplerVoice>& voices)
{
    auto retired = std::make_shared<juce::OwnedArray<CustomSamplerVoice>>();
    retired->swapWith(voices);
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    // The views read the pool on the message thread; delete the old voices there.
    juce::MessageManager::callAsync([retired] { retired->clear(); });
}

void TovrelAudioProcessor::prepareToPlay(double sampleRate, int)
{
    const juce::ScopedLock sl(sampleLock);
    synth.clearSounds();
    for (int i = synth.getNumVoices(); --i >= 0;)
        synth.removeVoiceWithoutDeleting(i);
    synth.addSound(new BlankSynthesizerSound());

    const bool initialize = sampleBuffer.getNumChannels() > 0 && sampleBuffer.getNumSamples() > 0;
    juce::OwnedArray<CustomSamplerVoice> fresh;
    fresh.ensureStorageAllocated(MAX_VOICES);
    for (int i = 0; i < MAX_VOICES; ++i)
        fresh.add(new CustomSamplerVoice(samplerParameters, getBlockSize(), initialize));

    juce::OwnedArray<CustomSamplerVoice> old;
    old.ensureStorageAllocated(MAX_VOICES);
    for (int i = 0; i < samplerVoices.size(); ++i)
        old.add(samplerVoices.getUnchecked(i));
    samplerVoices.clearQuick(false);
    for (auto* voice : fresh)
        samplerVoices.add(voice);
    fresh.clearQuick(false);
    retireVoices(old);

    synth.setCurrentPlaybackSampleRate(sampleRate);
}

void TovrelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const auto path = reaperExtensions.getNamedConfigParam(reaperFileKey);
    if (path.isNotEmpty() && juce::File(path).getFileIdentifier() != juce::File(reaperFilePath).getFileIdentifier())
    {
        resetViewOnLoad.exchange(true);
        loadSampleFromPath(path, true, "", false,
                           [this](bool loaded)
                           {
                               if (!loaded)
                                   resetViewOnLoad = false;
                           });
    }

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
        synth.addVoice(samplerVoices[i]);
}

void TovrelAudioProcessor::setParameterAsUserEdit(const juce::String& id, float value)
{
    // Through the tree, so that the undo manager records it like an edit in the editor.
    apvts.getParameterAsValue(id) = value;

    // The tree catches up with host automation only on the message thread's timer: when it still held the
    // new value, the assignment above changed nothing, so the parameter is set directly.
    auto* parameter = apvts.getParameter(id);
    if (parameter->convertFrom0to1(parameter->getValue()) != parameter->getNormalisableRange().snapToLegalValue(value))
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
    synth.noteOn(0, 70, 1.0f);
}

int TovrelAudioProcessor::visibleSamples() const
{
    return pluginState.viewEnd.load() - pluginState.viewStart.load() + 1;
}

juce::AudioProcessorEditor* TovrelAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

//==============================================================================
// Sample loading

namespace
{
/** An uncompressed file cannot hold more frames than its bytes allow: a header that claims more (a truncated
    or forged file) would otherwise be padded with silence, up to gigabytes of it. */
void limitToFileContents(juce::AudioFormatReader& reader, const juce::File& file)
{
    const bool uncompressed = reader.getFormatName().startsWith("WAV") || reader.getFormatName().startsWith("AIFF");
    const auto bytesPerFrame = (juce::int64)reader.numChannels * (juce::int64)reader.bitsPerSample / 8;
    if (uncompressed && bytesPerFrame > 0)
        reader.lengthInSamples = juce::jmin(reader.lengthInSamples, file.getSize() / bytesPerFrame);
}
} // namespace

void TovrelAudioProcessor::loadSampleFromPath(const juce::String& path, bool resetParameters,
                                              const juce::String& expectedHash, bool allowHashMismatch,
                                              const std::function<void(bool)>& callback)
{
    const juce::File file(path);
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (file.existsAsFile())
        reader.reset(formatManager.createReaderFor(file));

    if (reader != nullptr)
        limitToFileContents(*reader, file);

    if (reader == nullptr || reader->lengthInSamples <= 0)
    {
        callback(false);
        return;
    }

    reaperFilePath = path;
    reaperExtensions.setNamedConfigParam(reaperFileKey, path);

    sampleLoader.loadSample(
        std::move(reader),
        [this, callback, path, expectedHash, allowHashMismatch,
         resetParameters](const std::unique_ptr<juce::AudioBuffer<float>>& buffer, const juce::String& hash,
                          const std::unique_ptr<juce::AudioFormatReader>& fileReader)
        {
            if (buffer == nullptr || (expectedHash.isNotEmpty() && hash != expectedHash && !allowHashMismatch))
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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrelAudioProcessor();
}
