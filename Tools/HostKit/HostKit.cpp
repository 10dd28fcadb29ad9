/*
 * Loads a VST3 module in two ways. readFactory opens the shared library itself, makes the
 * platform's entry call, reads the factory through the raw VST3 interfaces to list its classes and
 * any compatibility JSON, then makes the exit call before the library closes. loadPlugin goes
 * through JUCE's VST3 hosting instead and returns a prepared AudioPluginInstance. render then
 * drives such an instance block by block, placing each timed MIDI event in the block that holds
 * its frame.
 */
#include "HostKit.h"

#include <iostream>

#include <juce_core/juce_core.h>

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

// A class id is 32 hex digits; the extra byte holds the terminator that toString writes.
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
    // Reading always fails with zero bytes: the stream only collects what the compatibility class
    // writes.
    tresult PLUGIN_API read(void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Writes are appended in order, and because seeking is not offered, tell can report the
        // collected size as the position.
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
    // Reference counting is a no-op, so no release ever deletes the stream; it lives on
    // readFactory's stack.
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
        // RTLD_NOW makes unresolved symbols fail at open time, which turns up in error rather than
        // during a later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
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

    // Null when the library did not open or does not export the name.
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

// A bundle folder maps to the binary for this platform: "Foo.vst3" gives
// Contents/x86_64-linux/Foo.so on Linux and Contents/x86_64-win/Foo.vst3 on Windows.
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

// On failure, error is set and info is returned with whatever was filled in by then.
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
    // A module without an entry function counts as entered; one whose entry returns false is never
    // asked for its factory.
    const bool entered = entry == nullptr || entry();
#else
    using EntryFn = bool (*)(void*);
    auto entry = reinterpret_cast<EntryFn>(library.symbol("ModuleEntry"));
    auto exitFn = reinterpret_cast<bool (*)()>(library.symbol("ModuleExit"));
    const bool entered = entry == nullptr || entry(library.handle);
#endif
    auto getFactory = reinterpret_cast<FactoryFn>(library.symbol("GetPluginFactory"));
    // These flags are recorded even when the factory later proves unusable.
    info.hasModuleEntry = entry != nullptr;
    info.hasModuleExit = exitFn != nullptr;

    // Returning here skips the exit call, so it is made only for a module that was entered and has
    // a factory function.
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

        // IPluginFactory2 is optional: when the module offers it, each class also gets
        // subcategories, vendor, version and SDK version; otherwise only id, category and name are
        // filled.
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
                // The class id is fetched again in binary form, because entryInfo holds it only as
                // text.
                PClassInfo info1;
                factory->getClassInfo(i, &info1);
                IPluginCompatibility* compatibility = nullptr;
                // An instance of the compatibility class writes its JSON into the stack stream;
                // when several such classes are listed, the last one's text is kept.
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

        // The factories are released before the exit call, while the module's code is still
        // loaded.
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
    // JUCE scans the bundle, and the first description it finds is the one instantiated.
    format.findAllTypesForFile(descriptions, bundle.getFullPathName());
    if (descriptions.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return {};
    }

    auto instance = format.createInstanceFromDescription(*descriptions[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return {};

    // The buses are enabled before prepareToPlay, so their channel counts are in place when the
    // plug-in prepares.
    instance->enableAllBuses();
    instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadPluginOrSayWhy(const juce::File& bundle, double sampleRate,
                                                              int blockSize)
{
    juce::String error;
    auto instance = loadPlugin(bundle, sampleRate, blockSize, error);
    if (instance == nullptr)
        std::cerr << error << "\n";
    return instance;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // The name is compared as JUCE returns it, cut to 1024 characters; the first match wins.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

juce::AudioBuffer<float> render(juce::AudioPluginInstance& plugin, const std::vector<TimedMidi>& events,
                                int numFrames, int blockSize)
{
    // processBlock uses one buffer for input and output, so the block needs the larger of the two
    // channel counts.
    const int channels = juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output(plugin.getTotalNumOutputChannels(), numFrames);
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numFrames; start += blockSize)
    {
        const int n = juce::jmin(blockSize, numFrames - start);
        // The last block may be shorter: with blockSize 512 and 1300 frames it holds 276, and
        // setSize shrinks it without reallocating. Clearing gives the plug-in silent input instead
        // of the previous block's output.
        block.setSize(channels, n, false, false, true);
        block.clear();
        midi.clear();
        // Each event lands in the block containing its frame, at an offset from that block's
        // start: frame 1300 with blockSize 512 goes into the block starting at 1024, at offset
        // 276. Events outside 0 to numFrames are never delivered.
        for (const auto& event : events)
            if (event.frame >= start && event.frame < start + n)
                midi.addEvent(event.message, event.frame - start);

        plugin.processBlock(block, midi);

        // Only output channels are copied; any extra input channels in the block are dropped.
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.copyFrom(c, start, block, c, 0, n);
    }
    return output;
}
} // namespace hostkit
