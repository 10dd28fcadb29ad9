/*
 * Reads and writes the plug-in's saved state as a host does, and uses it to hand the plug-in a
 * sample. getComponentState unwraps the component block from JUCE's hosted-state XML,
 * stripPrivateData cuts off JUCE's trailer, and parseStateBlock splits what is left into the
 * parameter tree and the WAV bytes; makeStateBlock and setComponentState go the other way.
 * restoreStateWithSample edits the tree with the sample's hash and bounds, restores it, then runs
 * the message loop until the saved state and a test note both show the sample installed.
 */
#include "HostKit.h"

#include <cstring>
#include <limits>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

namespace hostkit
{
juce::MemoryBlock getComponentState(juce::AudioPluginInstance& plugin)
{
    // The hosted state is XML with the component block base64-encoded in an IComponent child; if
    // either is missing, the block returned is empty.
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize()))
        if (auto* element = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(element->getAllSubText());
    return component;
}

void setComponentState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState)
{
    // Builds the same XML layout that getComponentState reads, so a block taken from one plug-in
    // can be handed back unchanged.
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(xml, hostState);
    plugin.setStateInformation(hostState.getData(), (int)hostState.getSize());
}

juce::MemoryBlock stripPrivateData(const juce::MemoryBlock& componentState)
{
    static const juce::String magic = "JUCEPrivateData";
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*>(componentState.getData());
    const auto tagSize = (size_t)magic.length();
    // As read here, the trailer follows the processor's own block as 8 bytes, the private data, an
    // 8-byte size and then the magic text. A block too short to hold the magic and both 8-byte
    // fields, or one not ending in the magic, is returned unchanged.
    if (size < tagSize + 16 || juce::String(bytes + size - tagSize, tagSize) != magic)
        return componentState;

    juce::uint64 privateSize = 0;
    std::memcpy(&privateSize, bytes + size - tagSize - 8, 8);
    // For example, 200 bytes with a 15-byte tag and 50 private bytes leave 200 − 15 − 8 − 50 − 8 =
    // 119 bytes of the processor's own block.
    const auto ownSize = size - tagSize - 8 - (size_t)privateSize - 8;
    return juce::MemoryBlock(bytes, ownSize);
}

StateBlock parseStateBlock(const juce::MemoryBlock& block)
{
    StateBlock result;
    if (block.getSize() < 8)
        return result;
    const auto* bytes = static_cast<const char*>(block.getData());
    const int treeSize = (int)juce::ByteOrder::littleEndianInt(bytes);
    const int wavSize = (int)juce::ByteOrder::littleEndianInt(bytes + 4);
    // The two sizes must account for every byte: a 100-byte tree with no WAV needs exactly 108
    // bytes. Any mismatch yields an invalid result.
    if (treeSize < 0 || wavSize < 0 || (juce::int64)block.getSize() != 8 + (juce::int64)treeSize + wavSize)
        return result;
    result.tree = juce::ValueTree::readFromData(bytes + 8, (size_t)treeSize);
    result.wav = juce::MemoryBlock(bytes + 8 + treeSize, (size_t)wavSize);
    // Validity depends only on the tree; the WAV part may be empty.
    result.valid = result.tree.isValid();
    return result;
}

juce::MemoryBlock makeStateBlock(const juce::ValueTree& tree, const juce::MemoryBlock& wav)
{
    juce::MemoryOutputStream treeData;
    tree.writeToStream(treeData);
    juce::MemoryOutputStream out;
    // MemoryOutputStream writes ints little-endian, which matches what parseStateBlock reads.
    out.writeInt((int)treeData.getDataSize());
    out.writeInt((int)wav.getSize());
    out.write(treeData.getData(), treeData.getDataSize());
    out.write(wav.getData(), wav.getSize());
    return out.getMemoryBlock();
}

juce::String sampleHash(const juce::AudioBuffer<float>& buffer)
{
    juce::MemoryBlock data;
    // Channels are appended one after another, so the same samples in another channel order give a
    // different hash.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        data.append(buffer.getReadPointer(c), (size_t)buffer.getNumSamples() * sizeof(float));
    return juce::MD5(data).toHexString();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // done is checked before any dispatching, so a condition that already holds returns at once;
    // otherwise the loop dispatches messages in 5 ms slices until the deadline passes.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

namespace
{
/** Restores a state that names `sample`: embedded as a WAV file, or as a file reference the plug-in opens. */
bool restoreStateWithSample(juce::AudioPluginInstance& plugin, const juce::File& sample, bool embed,
                            juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(sample));
    // A header can claim any length: one that no buffer can hold is refused rather than truncated. Frames
    // without a whole byte cannot be read (JUCE's readers divide by their size).
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels * reader->bitsPerSample < 8 ||
        reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "cannot read " + sample.getFullPathName();
        return false;
    }

    // The earlier check guarantees that the length fits in an int.
    const int length = (int)reader->lengthInSamples;
    juce::AudioBuffer<float> audio;
    try
    {
        audio.setSize((int)reader->numChannels, length);
    }
    catch (const std::bad_alloc&)
    {
        error = "not enough memory to decode " + sample.getFullPathName();
        return false;
    }
    // Both channel flags are set to true when reading.
    reader->read(&audio, 0, length, 0, true, true);

    juce::MemoryBlock wav;
    if (embed)
    {
        juce::WavAudioFormat format;
        // The stream writes straight into wav. The writer deletes it once it has been created; if
        // the writer could not be made, the stream is deleted here. The writer's scope ends with
        // this block, which completes the WAV data before wav is used.
        auto* stream = new juce::MemoryOutputStream(wav, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream, reader->sampleRate, (unsigned int)audio.getNumChannels(), 16, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            error = "cannot encode the sample";
            return false;
        }
        writer->writeFromAudioSampleBuffer(audio, 0, length);
    }

    // The current state supplies every property that is not set below.
    auto current = parseStateBlock(stripPrivateData(getComponentState(plugin)));
    if (!current.valid)
    {
        error = "the plug-in's state block is not readable";
        return false;
    }

    // A referenced file is decoded by the plug-in, which checks it against this hash of the host's decoding.
    const auto hash = sampleHash(audio);
    auto tree = current.tree.createCopy();
    // An embedded sample travels as WAV bytes with an empty path; a referenced one travels as a
    // path, with the block's WAV part left empty.
    tree.setProperty("File Path", embed ? juce::String() : sample.getFullPathName(), nullptr);
    tree.setProperty("Using File Reference", !embed, nullptr);
    tree.setProperty("Sample Hash", hash, nullptr);
    // View, sample and loop bounds are reset to span the whole sample: for 96000 frames each runs
    // from 0 to 95999.
    for (const auto* key : {"UI View Start", "Sample Start", "Loop Start"})
        tree.setProperty(key, 0, nullptr);
    for (const auto* key : {"UI View End", "Sample End", "Loop End"})
        tree.setProperty(key, length - 1, nullptr);

    setComponentState(plugin, makeStateBlock(tree, wav));

    // The state names the sample at once; it plays once it is installed.
    const bool installed = pumpUntil(
        [&]
        {
            // The restore counts as applied once the saved state reports this hash and the new
            // sample end.
            const auto now = parseStateBlock(stripPrivateData(getComponentState(plugin)));
            return now.valid && now.tree.getProperty("Sample Hash").toString() == hash &&
                   (int)now.tree.getProperty("Sample End") == length - 1;
        });
    // A state that names the sample is not enough; a note must also sound before the sample counts
    // as installed.
    if (!installed || !waitForSample(plugin))
    {
        error = "the plug-in did not install the sample";
        return false;
    }
    return true;
}
} // namespace

bool waitForSample(juce::AudioPluginInstance& plugin, int timeoutMs)
{
    const double rate = plugin.getSampleRate();
    const int blockSize = plugin.getBlockSize();
    const bool sounds = pumpUntil(
        [&]
        {
            // Each attempt renders eight blocks with a note starting at frame 0; any non-zero
            // sample counts as sound.
            const auto heard =
                render(plugin, {{0, juce::MidiMessage::noteOn(1, 60, 1.0f)}}, 8 * blockSize, blockSize);
            return heard.getMagnitude(0, heard.getNumSamples()) > 0.0f;
        },
        timeoutMs);
    // Preparing again clears the voices that the test notes started, whether or not the sample was
    // heard.
    plugin.releaseResources();
    plugin.prepareToPlay(rate, blockSize);
    return sounds;
}

bool loadSampleThroughState(juce::AudioPluginInstance& plugin, const juce::File& sample, juce::String& error)
{
    return restoreStateWithSample(plugin, sample, true, error);
}

bool loadSampleByReference(juce::AudioPluginInstance& plugin, const juce::File& sample, juce::String& error)
{
    return restoreStateWithSample(plugin, sample, false, error);
}

bool setStateProperties(juce::AudioPluginInstance& plugin,
                        std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The parsed WAV bytes are written back as they were, so the sample is unchanged and only the
    // named properties differ; an unreadable state returns false and changes nothing.
    auto parsed = parseStateBlock(stripPrivateData(getComponentState(plugin)));
    if (!parsed.valid)
        return false;
    for (const auto& [key, value] : properties)
        parsed.tree.setProperty(key, value, nullptr);
    setComponentState(plugin, makeStateBlock(parsed.tree, parsed.wav));
    return true;
}
} // namespace hostkit
