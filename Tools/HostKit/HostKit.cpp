#include "HostKit.h"

#include <limits>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include "Vst3Compatibility.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostkit
{
namespace
{
using namespace Steinberg;

std::string classIdText(const TUID cid)
{
    char text[33]{};
    FUID::fromTUID(cid).toString(text);
    return text;
}

/** Collects what the compatibility class writes. */
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API read(void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        data.append(static_cast<const char*>(buffer), (size_t)numBytes);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64)data.size();
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::string data;
};

/** The module's shared library, opened and closed the platform's way. */
struct Library
{
    explicit Library(const juce::File& file)
    {
#if JUCE_WINDOWS
        handle = LoadLibraryW(file.getFullPathName().toWideCharPointer());
        if (handle == nullptr)
            error = "error " + juce::String((int)GetLastError());
#else
        handle = dlopen(file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            error = juce::String(dlerror());
#endif
    }

    ~Library()
    {
#if JUCE_WINDOWS
        if (handle != nullptr)
            FreeLibrary(handle);
#else
        if (handle != nullptr)
            dlclose(handle);
#endif
    }

    void* symbol(const char* name) const
    {
#if JUCE_WINDOWS
        return handle != nullptr ? reinterpret_cast<void*>(GetProcAddress(handle, name)) : nullptr;
#else
        return handle != nullptr ? dlsym(handle, name) : nullptr;
#endif
    }

#if JUCE_WINDOWS
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    juce::String error;
};
} // namespace

juce::File moduleBinary(const juce::File& bundle)
{
    if (!bundle.isDirectory())
        return bundle;
#if JUCE_WINDOWS
    return bundle.getChildFile("Contents").getChildFile("x86_64-win").getChildFile(bundle.getFileName());
#else
    return bundle.getChildFile("Contents")
        .getChildFile("x86_64-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
#endif
}

FactoryInfo readFactory(const juce::File& bundle, juce::String& error)
{
    FactoryInfo info;
    const auto binary = moduleBinary(bundle);
    Library library(binary);
    if (library.handle == nullptr)
    {
        error = "cannot open " + binary.getFullPathName() + ": " + library.error;
        return info;
    }

    // Linux modules are entered with ModuleEntry/ModuleExit, Windows modules with InitDll/ExitDll.
    using FactoryFn = IPluginFactory* (*)();
#if JUCE_WINDOWS
    using EntryFn = bool (*)();
    auto entry = reinterpret_cast<EntryFn>(library.symbol("InitDll"));
    auto exitFn = reinterpret_cast<bool (*)()>(library.symbol("ExitDll"));
    const bool entered = entry == nullptr || entry();
#else
    using EntryFn = bool (*)(void*);
    auto entry = reinterpret_cast<EntryFn>(library.symbol("ModuleEntry"));
    auto exitFn = reinterpret_cast<bool (*)()>(library.symbol("ModuleExit"));
    const bool entered = entry == nullptr || entry(library.handle);
#endif
    auto getFactory = reinterpret_cast<FactoryFn>(library.symbol("GetPluginFactory"));
    info.hasModuleEntry = entry != nullptr;
    info.hasModuleExit = exitFn != nullptr;

    if (getFactory == nullptr || !entered)
    {
        error = "the module has no usable GetPluginFactory";
        return info;
    }

    if (auto* factory = getFactory())
    {
        PFactoryInfo factoryInfo;
        factory->getFactoryInfo(&factoryInfo);
        info.vendor = factoryInfo.vendor;
        info.url = factoryInfo.url;
        info.email = factoryInfo.email;

        IPluginFactory2* factory2 = nullptr;
        factory->queryInterface(IPluginFactory2::iid, (void**)&factory2);

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            FactoryClass entryInfo;
            PClassInfo2 info2;
            if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk)
            {
                entryInfo = {classIdText(info2.cid), info2.category, info2.name,      info2.subCategories,
                             info2.vendor,           info2.version,  info2.sdkVersion};
            }
            else
            {
                PClassInfo info1;
                factory->getClassInfo(i, &info1);
                entryInfo.classId = classIdText(info1.cid);
                entryInfo.category = info1.category;
                entryInfo.name = info1.name;
            }

            if (entryInfo.category == "Plugin Compatibility Class")
            {
                PClassInfo info1;
                factory->getClassInfo(i, &info1);
                IPluginCompatibility* compatibility = nullptr;
                if (factory->createInstance(info1.cid, IPluginCompatibility_iid, (void**)&compatibility) ==
                        kResultOk &&
                    compatibility != nullptr)
                {
                    MemoryStream stream;
                    compatibility->getCompatibilityJSON(&stream);
                    info.compatibilityJson = stream.data;
                    compatibility->release();
                }
            }
            info.classes.push_back(entryInfo);
        }

        if (factory2 != nullptr)
            factory2->release();
        factory->release();
    }

    if (exitFn != nullptr)
        exitFn();
    return info;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile(descriptions, bundle.getFullPathName());
    if (descriptions.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return {};
    }

    auto instance = format.createInstanceFromDescription(*descriptions[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return {};

    instance->enableAllBuses();
    instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

juce::AudioBuffer<float> render(juce::AudioPluginInstance& plugin, const std::vector<TimedMidi>& events,
                                int numFrames, int blockSize)
{
    const int channels = juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output(plugin.getTotalNumOutputChannels(), numFrames);
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numFrames; start += blockSize)
    {
        const int n = juce::jmin(blockSize, numFrames - start);
        block.setSize(channels, n, false, false, true);
        block.clear();
        midi.clear();
        for (const auto& event : events)
            if (event.frame >= start && event.frame < start + n)
                midi.addEvent(event.message, event.frame - start);

        plugin.processBlock(block, midi);

        for (int c = 0; c < output.getNumChannels(); ++c)
            output.copyFrom(c, start, block, c, 0, n);
    }
    return output;
}

juce::MemoryBlock getComponentState(juce::AudioPluginInstance& plugin)
{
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
    if (size < tagSize + 16 || juce::String(bytes + size - tagSize, tagSize) != magic)
        return componentState;

    juce::uint64 privateSize = 0;
    std::memcpy(&privateSize, bytes + size - tagSize - 8, 8);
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
    if (treeSize < 0 || wavSize < 0 || (juce::int64)block.getSize() != 8 + (juce::int64)treeSize + wavSize)
        return result;
    result.tree = juce::ValueTree::readFromData(bytes + 8, (size_t)treeSize);
    result.wav = juce::MemoryBlock(bytes + 8 + treeSize, (size_t)wavSize);
    result.valid = result.tree.isValid();
    return result;
}

juce::MemoryBlock makeStateBlock(const juce::ValueTree& tree, const juce::MemoryBlock& wav)
{
    juce::MemoryOutputStream treeData;
    tree.writeToStream(treeData);
    juce::MemoryOutputStream out;
    out.writeInt((int)treeData.getDataSize());
    out.writeInt((int)wav.getSize());
    out.write(treeData.getData(), treeData.getDataSize());
    out.write(wav.getData(), wav.getSize());
    return out.getMemoryBlock();
}

juce::String sampleHash(const juce::AudioBuffer<float>& buffer)
{
    juce::MemoryBlock data;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        data.append(buffer.getReadPointer(c), (size_t)buffer.getNumSamples() * sizeof(float));
    return juce::MD5(data).toHexString();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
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
    reader->read(&audio, 0, length, 0, true, true);

    juce::MemoryBlock wav;
    if (embed)
    {
        juce::WavAudioFormat format;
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

    auto current = parseStateBlock(stripPrivateData(getComponentState(plugin)));
    if (!current.valid)
    {
        error = "the plug-in's state block is not readable";
        return false;
    }

    // A referenced file is decoded by the plug-in, which checks it against this hash of the host's decoding.
    const auto hash = sampleHash(audio);
    auto tree = current.tree.createCopy();
    tree.setProperty("File Path", embed ? juce::String() : sample.getFullPathName(), nullptr);
    tree.setProperty("Using File Reference", !embed, nullptr);
    tree.setProperty("Sample Hash", hash, nullptr);
    for (const auto* key : {"UI View Start", "Sample Start", "Loop Start"})
        tree.setProperty(key, 0, nullptr);
    for (const auto* key : {"UI View End", "Sample End", "Loop End"})
        tree.setProperty(key, length - 1, nullptr);

    setComponentState(plugin, makeStateBlock(tree, wav));

    // The new hash can show in the state a moment before the saved bounds do: wait for both.
    const bool installed = pumpUntil(
        [&]
        {
            const auto now = parseStateBlock(stripPrivateData(getComponentState(plugin)));
            return now.valid && now.tree.getProperty("Sample Hash").toString() == hash &&
                   (int)now.tree.getProperty("Sample End") == length - 1;
        });
    if (!installed)
        error = "the plug-in did not install the sample";
    return installed;
}
} // namespace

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
    auto parsed = parseStateBlock(stripPrivateData(getComponentState(plugin)));
    if (!parsed.valid)
        return false;
    for (const auto& [key, value] : properties)
        parsed.tree.setProperty(key, value, nullptr);
    setComponentState(plugin, makeStateBlock(parsed.tree, parsed.wav));
    return true;
}

juce::AudioBuffer<float> pluckedTone(double rate)
{
    const int length = (int)(1.5 * rate);
    juce::AudioBuffer<float> audio(2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(juce::MathConstants<double>::twoPi * 261.63 * h * t * (1.0 + 0.0005 * c)) /
                     (h * h) * std::exp(-t * (1.5 + h));
            audio.setSample(c, i, (float)(0.5 * v * std::min(1.0, t * 400.0)));
        }
    return audio;
}

std::vector<TimedMidi> demoPhrase(double sampleRate)
{
    const auto at = [sampleRate](double seconds) { return (int)(seconds * sampleRate); };
    std::vector<TimedMidi> events;
    const int notes[] = {60, 64, 67, 72};
    for (int i = 0; i < 4; ++i)
    {
        events.push_back({at(0.05 + 0.4 * i), juce::MidiMessage::noteOn(1, notes[i], 0.8f)});
        events.push_back({at(0.4 + 0.4 * i), juce::MidiMessage::noteOff(1, notes[i])});
    }
    for (const int note : {60, 64, 67})
    {
        events.push_back({at(1.7), juce::MidiMessage::noteOn(1, note, 0.7f)});
        events.push_back({at(2.6), juce::MidiMessage::noteOff(1, note)});
    }
    return events;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}
} // namespace hostkit
