// Saving and restoring the plug-in: the parameter tree with the state fields, then the sample as a
// 16-bit WAV file unless the preset refers to the sample's file.

#include "PluginProcessor.h"
#include "RestoringState.h"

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

/** Walks JUCE's binary value-tree form without building anything, checking that every count and length fits
    in the bytes that follow. JUCE's reader trusts them: a corrupted count makes it add billions of empty
    values or reserve gigabytes before it notices that the data has run out. */
class TreeBytesChecker
{
public:
    TreeBytesChecker(const void* data, size_t size) : bytes(static_cast<const juce::uint8*>(data)), end(size)
    {
    }

    bool isWellFormed() { return tree(0) && position <= end; }

private:
    static constexpr int maxDepth = 64;

    size_t remaining() const { return end - position; }

    bool skip(size_t n)
    {
        if (n > remaining())
            return false;
        position += n;
        return true;
    }

    bool compressedInt(int& value)
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = bytes[position++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (size_t)numBytes > remaining())
            return false;
        juce::uint32 magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32)bytes[position++] << (8 * i);
        value = (sizeByte & 0x80) ? -(int)magnitude : (int)magnitude;
        return true;
    }

    bool count(int& value) { return compressedInt(value) && value >= 0 && (size_t)value <= remaining(); }

    bool nonEmptyString()
    {
        const auto* start = bytes + position;
        const auto* terminator = static_cast<const juce::uint8*>(std::memchr(start, 0, remaining()));
        if (terminator == nullptr || terminator == start)
            return false;
        position += (size_t)(terminator - start) + 1;
        return true;
    }

    /** Mirrors JUCE's var reader exactly: it reads some types by their own size, whatever the length says. */
    bool value(int depth)
    {
        int numBytes = 0;
        if (depth > maxDepth || !compressedInt(numBytes))
            return false;
        if (numBytes <= 0)
            return true;
        if ((size_t)numBytes > remaining())
            return false;

        enum Marker : juce::uint8
        {
            intValue = 1,
            boolTrue,
            boolFalse,
            doubleValue,
            text,
            int64Value,
            array,
            binary
        };
        switch (bytes[position++])
        {
        case intValue:
            return skip(4);
        case boolTrue:
        case boolFalse:
            return true;
        case doubleValue:
        case int64Value:
            return skip(8);
        case text:
        case binary:
            return skip((size_t)numBytes - 1);
        case array:
        {
            int items = 0;
            if (!count(items))
                return false;
            for (int i = 0; i < items; ++i)
                if (!value(depth + 1))
                    return false;
            return true;
        }
        default:
            return skip((size_t)numBytes - 1);
        }
    }

    bool tree(int depth)
    {
        int numProperties = 0, numChildren = 0;
        if (depth > maxDepth || !nonEmptyString() || !count(numProperties))
            return false;
        for (int i = 0; i < numProperties; ++i)
            if (!nonEmptyString() || !value(0))
                return false;
        if (!count(numChildren))
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

    const juce::uint8* bytes;
    size_t end;
    size_t position = 0;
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
    // written; while a restore has not installed its sample, the loaded sample is saved with its own path.
    const juce::ScopedLock writeLock(sampleWriteLock);
    const auto* pending = pendingRestore ? &*pendingRestore : nullptr;
    const bool usingFileReference =
        pending != nullptr ? pending->usingFileReference : pluginState.usingFileReference.load();

    set(State::WIDTH, pluginState.width.load());
    set(State::HEIGHT, pluginState.height.load());
    set(State::FILE_PATH, pending != nullptr ? pending->filePath : pluginState.filePath.load());
    set(State::SAMPLE_HASH, pluginState.sampleHash.load());
    set(State::USING_FILE_REFERENCE, usingFileReference);
    set(State::RECENT_FILES, toVar(pluginState.recentFiles.load()));
    if (auto deviceState = deviceManager.createStateXml())
        set(State::SAVED_DEVICE_SETTINGS, deviceState->toString());
    set(State::UI_VIEW_START, pluginState.viewStart.load());
    set(State::UI_VIEW_END, pluginState.viewEnd.load());
    set(State::PIN_VIEW, pluginState.pinView.load());
    set(State::PRIMARY_CHANNEL, pluginState.primaryChannel.load());
    set(State::SAMPLE_START, pluginState.sampleStart.load());
    set(State::SAMPLE_END, pluginState.sampleEnd.load());
    set(State::LOOP_START, pluginState.loopStart.load());
    set(State::LOOP_END, pluginState.loopEnd.load());
    set(State::SHOW_FX, pluginState.showFx.load());
    set(State::DARK_MODE, pluginState.darkMode.load());

    destData.reset();
    juce::MemoryOutputStream stream(destData, false);
    writeInt32(stream, 0);
    writeInt32(stream, 0);

    const auto treeStart = stream.getPosition();
    tree.writeToStream(stream);
    const auto treeEnd = stream.getPosition();

    {
        if (!usingFileReference && sampleBuffer.getNumSamples() > 0)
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
    }

    const auto end = stream.getPosition();
    stream.setPosition(0);
    writeInt32(stream, (int)(treeEnd - treeStart));
    writeInt32(stream, (int)(end - treeEnd));
    stream.flush();
}

void TovrelAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const RestoringState restoring; // what this stores is the saved state, not the user's switching
    if (data == nullptr || sizeInBytes < 8)
        return;

    const auto* bytes = static_cast<const char*>(data);
    const int treeSize = (int)juce::ByteOrder::littleEndianInt(bytes);
    const int wavSize = (int)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (treeSize < 0 || wavSize < 0 ||
        (juce::int64)sizeInBytes != 8 + (juce::int64)treeSize + (juce::int64)wavSize)
        return;

    if (!TreeBytesChecker(bytes + 8, (size_t)treeSize).isWellFormed())
        return;
    const auto tree = juce::ValueTree::readFromData(bytes + 8, (size_t)treeSize);
    if (!tree.isValid() || !tree.hasType(apvts.state.getType()))
        return;

    apvts.replaceState(withFiniteParameterValues(tree));
    const auto root = apvts.copyState();

    // A save on another thread sees the loaded sample with its own path, hash and bounds until this restore
    // installs its sample with all of them at once (see pendingRestore). This restore supersedes every
    // earlier one whose sample is still loading.
    const juce::ScopedLock writeLock(sampleWriteLock);
    const auto generation = ++restoreGeneration;
    sampleLoader.cancelAll();
    if (!pendingRestore)
        pendingRestore = PendingRestore{pluginState.filePath.load(), pluginState.usingFileReference.load()};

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

    const auto savedHash = root.getProperty(State::SAMPLE_HASH, "").toString();
    const int viewStart = intProperty(root, State::UI_VIEW_START, 0);
    const int viewEnd = intProperty(root, State::UI_VIEW_END, 0);
    const int sampleStart = intProperty(root, State::SAMPLE_START, 0);
    const int sampleEnd = intProperty(root, State::SAMPLE_END, 0);
    const int loopStart = intProperty(root, State::LOOP_START, 0);
    const int loopEnd = intProperty(root, State::LOOP_END, 0);
    const std::function<void()> applyState =
        [this, generation, savedHash, viewStart, viewEnd, sampleStart, sampleEnd, loopStart, loopEnd]
    {
        const juce::ScopedLock lock(sampleWriteLock);
        if (generation != restoreGeneration)
            return; // a later restore took over
        pendingRestore.reset();
        pluginState.sampleHash.store(savedHash);
        pluginState.viewStart.store(viewStart);
        pluginState.viewEnd.store(viewEnd);
        pluginState.sampleStart.store(sampleStart);
        pluginState.sampleEnd.store(sampleEnd);
        pluginState.loopStart.store(loopStart);
        pluginState.loopEnd.store(loopEnd);
    };

    const bool sameSample = savedHash == pluginState.sampleHash.load();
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

    const auto filePath = pluginState.filePath.load();
    if (!pluginState.usingFileReference.load() || filePath.isEmpty())
    {
        if (wavSize == 0)
            return;

        auto wavData = std::make_unique<juce::MemoryInputStream>(
            juce::MemoryBlock(bytes + 8 + treeSize, (size_t)wavSize), true);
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

    loadSampleFromPath(filePath, false, savedHash, false,
                       [this, filePath, savedHash, applyState](bool loaded)
                       {
                           if (loaded)
                               applyState();
                           else
                               openMissingFileDialog(filePath, savedHash, applyState);
                       });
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
