// Saving and restoring the plug-in: the parameter tree with the state fields, then the sample as a
// 16-bit WAV file unless the preset refers to the sample's file.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "StateTreeCheck.h"

using State = PluginParameters::State;

namespace
{
void writeInt32(juce::MemoryOutputStream& stream, int value)
{
    stream.writeInt(value); // little-endian
}

/** Lets a writer, which owns its stream, write into a stream that belongs to someone else. */
class BorrowedOutputStream final : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream(juce::OutputStream& s) : target(s) {}
    void flush() override { target.flush(); }
    bool setPosition(juce::int64 newPosition) override { return target.setPosition(newPosition); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write(const void* data, size_t numBytes) override { return target.write(data, numBytes); }

private:
    juce::OutputStream& target;
};

/** A saved value that is not a number would reach the voices as one: such a parameter keeps its default. */
juce::ValueTree withFiniteParameterValues(const juce::ValueTree& tree)
{
    auto copy = tree.createCopy();
    for (auto child : copy)
        if (child.hasProperty("value") && !std::isfinite((double)child.getProperty("value")))
            child.removeProperty("value", nullptr);
    return copy;
}

/** A saved whole number. A value that no int can hold (a damaged or forged state: a huge double, a long
    string of digits) reads as `fallback`, where converting it would be undefined behaviour. */
int intProperty(const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    const auto value = tree.getProperty(name, fallback);
    if (value.isInt() || value.isBool())
        return (int)value;
    const double number = value;
    if (!(number >= (double)std::numeric_limits<int>::min() &&
          number <= (double)std::numeric_limits<int>::max()))
        return fallback;
    return (int)number;
}

/** Writes the sample as the 16-bit integers round(x * 32768), the inverse of how JUCE reads them (k / 32768).
    JUCE's own float path truncates instead and takes one step off every positive value, so each save and
    restore would change an embedded sample; with this pair a restored sample is saved as the very same
    integers. */
void writeSixteenBitExactly(juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer)
{
    constexpr int chunk = 4096;
    const int numChannels = buffer.getNumChannels();
    std::vector<int> data((size_t)(numChannels * chunk));
    std::vector<const int*> channels((size_t)numChannels + 1, nullptr);
    for (int c = 0; c < numChannels; ++c)
        channels[(size_t)c] = data.data() + c * chunk;

    for (int start = 0; start < buffer.getNumSamples(); start += chunk)
    {
        const int n = juce::jmin(chunk, buffer.getNumSamples() - start);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* source = buffer.getReadPointer(c, start);
            int* dest = data.data() + c * chunk;
            for (int i = 0; i < n; ++i)
            {
                const int k = juce::jlimit(-32768, 32767, juce::roundToInt(source[i] * 32768.0f));
                dest[i] = (int)((juce::uint32)k << 16); // left-justified, as the integer write expects
            }
        }
        writer.write(channels.data(), n);
    }
}

/** Reads a block that it shares with whoever else holds it (a restore keeps its embedded WAV for saves). */
class SharedBlockInputStream final : public juce::InputStream
{
public:
    explicit SharedBlockInputStream(std::shared_ptr<const juce::MemoryBlock> b)
        : block(std::move(b)), stream(block->getData(), block->getSize(), false)
    {
    }
    juce::int64 getTotalLength() override { return stream.getTotalLength(); }
    bool isExhausted() override { return stream.isExhausted(); }
    int read(void* destBuffer, int maxBytesToRead) override
    {
        return stream.read(destBuffer, maxBytesToRead);
    }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return stream.setPosition(newPosition); }

private:
    std::shared_ptr<const juce::MemoryBlock> block;
    juce::MemoryInputStream stream;
};

juce::var toVar(const juce::StringArray& list)
{
    juce::Array<juce::var> items;
    for (const auto& item : list)
        items.add(item);
    return items;
}

juce::StringArray toStringArray(const juce::var& value)
{
    juce::StringArray list;
    if (const auto* items = value.getArray())
        for (const auto& item : *items)
            list.add(item.toString());
    return list;
}
} // namespace

void TovrelAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // On the message thread the properties go onto the live tree through the undo manager, as every edit
    // does; a host thread works on a copy so that it never races the message thread. The bytes are the same.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    // Copying brings the tree up to date with the parameters' latest values first.
    const auto copy = apvts.copyState();
    juce::ValueTree tree = onMessageThread ? apvts.state : copy;
    auto* undo = onMessageThread ? &undoManager : nullptr;
    const auto set = [&](const juce::String& key, const juce::var& value)
    { tree.getPropertyAsValue(key, undo) = value; };

    // An installation on another thread must not change the sample, its hash or its bounds while they are
    // written; while a restore has not installed its sample, its own sample is saved (see pendingRestore).
    const juce::ScopedLock writeLock(sampleWriteLock);
    const auto sample = sampleToSave();

    set(State::WIDTH, pluginState.width.load());
    set(State::HEIGHT, pluginState.height.load());
    set(State::FILE_PATH, sample.filePath);
    set(State::SAMPLE_HASH, sample.hash);
    set(State::USING_FILE_REFERENCE, sample.usingFileReference);
    set(State::RECENT_FILES, toVar(pluginState.recentFiles.load()));
    if (auto deviceState = deviceManager.createStateXml())
        set(State::SAVED_DEVICE_SETTINGS, deviceState->toString());
    set(State::UI_VIEW_START, sample.viewStart);
    set(State::UI_VIEW_END, sample.viewEnd);
    set(State::PIN_VIEW, pluginState.pinView.load());
    set(State::PRIMARY_CHANNEL, pluginState.primaryChannel.load());
    set(State::SAMPLE_START, sample.sampleStart);
    set(State::SAMPLE_END, sample.sampleEnd);
    set(State::LOOP_START, sample.loopStart);
    set(State::LOOP_END, sample.loopEnd);
    set(State::SHOW_FX, pluginState.showFx.load());
    set(State::DARK_MODE, pluginState.darkMode.load());

    destData.reset();
    juce::MemoryOutputStream stream(destData, false);
    writeInt32(stream, 0);
    writeInt32(stream, 0);

    const auto treeStart = stream.getPosition();
    tree.writeToStream(stream);
    const auto treeEnd = stream.getPosition();

    if (sample.wav != nullptr)
        stream.write(sample.wav->getData(), sample.wav->getSize());
    else if (!sample.usingFileReference && sampleBuffer.getNumSamples() > 0)
    {
        juce::WavAudioFormat wav;
        auto borrowed = std::make_unique<BorrowedOutputStream>(stream);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            borrowed.get(), bufferSampleRate, (unsigned int)sampleBuffer.getNumChannels(), 16, {}, 0));
        if (writer != nullptr)
        {
            borrowed.release(); // the writer owns it now
            writeSixteenBitExactly(*writer, sampleBuffer);
            writer.reset(); // completes the WAV header in place
            stream.setPosition(stream.getDataSize());
        }
    }

    const auto end = stream.getPosition();
    stream.setPosition(0);
    writeInt32(stream, (int)(treeEnd - treeStart));
    writeInt32(stream, (int)(end - treeEnd));
    stream.flush();
}

void TovrelAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 8)
        return;

    const auto* bytes = static_cast<const char*>(data);
    const int treeSize = (int)juce::ByteOrder::littleEndianInt(bytes);
    const int wavSize = (int)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (treeSize < 0 || wavSize < 0 ||
        (juce::int64)sizeInBytes != 8 + (juce::int64)treeSize + (juce::int64)wavSize)
        return;

    if (!isWellFormedTreeData(bytes + 8, (size_t)treeSize))
        return;
    const auto tree = juce::ValueTree::readFromData(bytes + 8, (size_t)treeSize);
    if (!tree.isValid() || !tree.hasType(apvts.state.getType()))
        return;

    // Loads still running install nothing from here on, before the parameters arrive: a load that completed
    // after them would reset the loop switches this state brings.
    const auto generation = beginRestore();
    apvts.replaceState(withFiniteParameterValues(tree));
    const auto root = apvts.copyState();

    // A save on another thread sees the loaded sample with its own path, hash and bounds, or the restored
    // sample with all of its own, never a mix (see pendingRestore).
    const juce::ScopedLock writeLock(sampleWriteLock);
    if (!pendingRestore)
        pendingRestore =
            PendingRestore{{}, pluginState.filePath.load(), pluginState.usingFileReference.load()};
    pendingRestore->restored.reset();

    pluginState.width.store(intProperty(root, State::WIDTH, 0));
    pluginState.height.store(intProperty(root, State::HEIGHT, 0));
    storingRestoredFields = true;
    pluginState.filePath.store(root.getProperty(State::FILE_PATH, "").toString());
    pluginState.usingFileReference.store((bool)root.getProperty(State::USING_FILE_REFERENCE, false));
    storingRestoredFields = false;
    pluginState.pinView.store((bool)root.getProperty(State::PIN_VIEW, false));
    pluginState.primaryChannel.store(intProperty(root, State::PRIMARY_CHANNEL, 0));
    pluginState.showFx.store((bool)root.getProperty(State::SHOW_FX, false));
    pluginState.darkMode.store((bool)root.getProperty(State::DARK_MODE, false));

    SavedSample restored;
    restored.filePath = pluginState.filePath.load();
    restored.usingFileReference = pluginState.usingFileReference.load();
    restored.hash = root.getProperty(State::SAMPLE_HASH, "").toString();
    restored.viewStart = intProperty(root, State::UI_VIEW_START, 0);
    restored.viewEnd = intProperty(root, State::UI_VIEW_END, 0);
    restored.sampleStart = intProperty(root, State::SAMPLE_START, 0);
    restored.sampleEnd = intProperty(root, State::SAMPLE_END, 0);
    restored.loopStart = intProperty(root, State::LOOP_START, 0);
    restored.loopEnd = intProperty(root, State::LOOP_END, 0);
    const std::function<void()> applyState = [this, generation, restored]
    {
        const juce::ScopedLock lock(sampleWriteLock);
        if (generation != restoreGeneration)
            return; // a later restore took over
        pendingRestore.reset();
        pluginState.sampleHash.store(restored.hash);
        pluginState.viewStart.store(restored.viewStart);
        pluginState.viewEnd.store(restored.viewEnd);
        pluginState.sampleStart.store(restored.sampleStart);
        pluginState.sampleEnd.store(restored.sampleEnd);
        pluginState.loopStart.store(restored.loopStart);
        pluginState.loopEnd.store(restored.loopEnd);
    };

    const bool sameSample = restored.hash == pluginState.sampleHash.load();
    if (sameSample)
        applyState();

    // Kept in the order it was saved in (newest first), so save and restore never reverse it.
    pluginState.recentFiles.store(toStringArray(root.getProperty(State::RECENT_FILES)));

    savedDeviceSettings = juce::parseXML(root.getProperty(State::SAVED_DEVICE_SETTINGS, "").toString());
    const auto currentDeviceState = deviceManager.createStateXml();
    deviceManagerInitialized = currentDeviceState != nullptr && savedDeviceSettings != nullptr &&
                               currentDeviceState->isEquivalentTo(savedDeviceSettings.get(), true);

    if (sameSample)
        return;

    const auto savedHash = restored.hash;
    const auto filePath = restored.filePath;
    if (!restored.usingFileReference || filePath.isEmpty())
    {
        if (wavSize == 0)
            return;

        auto wavBytes = std::make_shared<const juce::MemoryBlock>(bytes + 8 + treeSize, (size_t)wavSize);
        auto wavData = std::make_unique<SharedBlockInputStream>(wavBytes);
        if (wavClaimsTooManyChannels(*wavData))
            return;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(wavData.get(), false));
        if (reader == nullptr)
            return;
        wavData.release();
        limitToStoredBytes(*reader, wavSize);
        if (reader->lengthInSamples <= 0 || !hasPlayableFormat(*reader))
            return;

        // Until it is installed, saves write this WAV as it came.
        restored.wav = wavBytes;
        pendingRestore->restored = restored;
        reaperFilePath = {};
        reaperExtensions.setNamedConfigParam(reaperFileKey, "");
        sampleLoader.loadSample(
            std::move(reader),
            [this, generation, savedHash, applyState](const std::unique_ptr<juce::AudioBuffer<float>>& buffer,
                                                      const juce::String&,
                                                      const std::unique_ptr<juce::AudioFormatReader>& r)
            {
                const juce::ScopedLock lock(sampleWriteLock);
                if (buffer == nullptr || generation != restoreGeneration)
                    return;
                loadSample(*buffer, (int)r->sampleRate, false, savedHash);
                applyState();
            },
            false); // installed under the saved hash: the thread need not compute one
        return;
    }

    // Until the file is installed (or the user picks another), saves write its path and reference flag.
    pendingRestore->restored = restored;
    loadSampleFromPath(filePath, false, savedHash, false,
                       [this, generation, filePath, savedHash, applyState](bool loaded)
                       {
                           if (loaded)
                               applyState();
                           else
                               callOnMessageThread(
                                   [generation, filePath, savedHash, applyState](TovrelAudioProcessor& p)
                                   {
                                       if (generation == p.restoreGeneration)
                                           p.openMissingFileDialog(filePath, savedHash, applyState);
                                   });
                       });
}

juce::uint32 TovrelAudioProcessor::beginRestore()
{
    juce::uint32 generation = 0;
    {
        // Waits for an installation in progress, which then stands.
        const juce::ScopedLock writeLock(sampleWriteLock);
        generation = ++restoreGeneration;
        sampleLoader.cancelAll();
    }

    // A load cancelled here asked for its whole sample in view; the restored state brings its own view.
    resetViewOnLoad = false;
    callOnMessageThread(
        [](TovrelAudioProcessor& processor)
        {
            if (auto* editor = dynamic_cast<TovrelAudioProcessorEditor*>(processor.getActiveEditor()))
                editor->keepViewForNextSample();
        });
    return generation;
}

TovrelAudioProcessor::SavedSample TovrelAudioProcessor::sampleToSave()
{
    if (pendingRestore && pendingRestore->restored)
        return *pendingRestore->restored;

    SavedSample sample;
    sample.filePath = pendingRestore ? pendingRestore->loadedFilePath : pluginState.filePath.load();
    sample.usingFileReference =
        pendingRestore ? pendingRestore->loadedUsingFileReference : pluginState.usingFileReference.load();
    sample.hash = pluginState.sampleHash.load();
    sample.viewStart = pluginState.viewStart.load();
    sample.viewEnd = pluginState.viewEnd.load();
    sample.sampleStart = pluginState.sampleStart.load();
    sample.sampleEnd = pluginState.sampleEnd.load();
    sample.loopStart = pluginState.loopStart.load();
    sample.loopEnd = pluginState.loopEnd.load();
    return sample;
}

void TovrelAudioProcessor::openMissingFileDialog(const juce::String& missingPath,
                                                 const juce::String& savedHash,
                                                 const std::function<void()>& applyState)
{
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    openFileChooser(
        "File was not found. Please locate " + juce::File(missingPath).getFileName(), flags,
        [this, savedHash, applyState](const juce::File& chosen)
        {
            loadSampleFromPath(chosen.getFullPathName(), false, savedHash, true,
                               [this, savedHash, applyState](bool loaded)
                               {
                                   if (!loaded)
                                       return;
                                   if (pluginState.sampleHash.load() == savedHash)
                                       applyState();
                                   else
                                       resetViewOnLoad = true;
                               });
        },
        false);
}

void TovrelAudioProcessor::restoredFieldChanged()
{
    // A store on another thread waits here until a restore in progress has stored its own values.
    const juce::ScopedLock lock(sampleWriteLock);
    if (!storingRestoredFields)
        pendingRestore.reset();
}
