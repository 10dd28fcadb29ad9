// The track extension inside the built module, driven the way a host drives it: the factory gets the host
// context, the component and its controller are created, initialised and connected, the controller is asked
// for the channel-context listener, and the component processes audio.

#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include "FakeReaperHost.h"
#include "TestSupport.h"

#include <dlfcn.h>

namespace reapermoduletests
{
using namespace Steinberg;
using testsupport::fakereaper::AttributeList;
using testsupport::fakereaper::FakeHost;

// Name of the track string the module reads and writes. The tests put a path under it through the
// fake host and then inspect what the module wrote back under the same name.
const std::string key = "P_EXT:FILE";
// Samples per block. It is announced as the maximum block size in the ProcessSetup and used as
// numSamples of every processed block, so each block is exactly as large as announced.
constexpr int blockSize = 256;

/** A growable memory stream for the component's state. */
class StateStream final : public IBStream
{
public:
    // Copies at most the bytes left after position and reports how many were copied. For example,
    // with 10 bytes stored, position 8 and a request for 5, it copies 2 bytes and position ends at
    // 10. Reading at the end copies nothing and still returns kResultOk.
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = juce::jmin((int64)numBytes, (int64)data.getSize() - position);
        if (n > 0)
            std::memcpy(buffer, static_cast<const char*>(data.getData()) + position, (size_t)n);
        position += juce::jmax((int64)0, n);
        if (numBytesRead != nullptr)
            *numBytesRead = (int32)juce::jmax((int64)0, n);
        return kResultOk;
    }
    // Grows the block to position + numBytes when the write would run past the end, keeping the
    // existing bytes. A write inside the current size overwrites in place.
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if ((size_t)(position + numBytes) > data.getSize())
            data.setSize((size_t)(position + numBytes), true);
        std::memcpy(static_cast<char*>(data.getData()) + position, buffer, (size_t)numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    // kIBSeekSet counts from the start, kIBSeekCur from the current position, and any other mode
    // from the end. The result is clamped to [0, size], so seeking past the end lands at the end
    // and never extends the block.
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64)data.getSize();
        position = juce::jlimit((int64)0, (int64)data.getSize(), base + pos);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }
    // Answers no interface queries; the component only uses this object through the IBStream
    // pointer it is given.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The reference count is fixed because each stream lives on the caller's stack, so release
    // never frees it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Public so that savedFilePath can read the bytes the component wrote without seeking back.
    juce::MemoryBlock data;
    int64 position = 0;
};

// Returns null when the object is null or the query fails. On success the pointer carries the
// reference queryInterface added, so every caller releases it.
template <typename Interface>
Interface* query(FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(result);
}

/** The built module with one component and its controller, created and connected as a host does. */
class HostedModule
{
public:
    // Loads the module and brings it up step by step. Any failure returns early and leaves ready
    // false. The destructor releases whatever was created before that point.
    explicit HostedModule(FakeHost& host)
    {
        const auto binary = hostkit::moduleBinary(testsupport::builtModule());
        // RTLD_LOCAL keeps the module's symbols out of the process-wide lookup.
        handle = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using EntryFn = bool (*)(void*);
        using FactoryFn = IPluginFactory* (*)();
        // ModuleEntry is called only if the module exports it, and its result is ignored.
        if (auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "ModuleEntry")))
            entry(handle);
        auto getFactory = reinterpret_cast<FactoryFn>(dlsym(handle, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;

        // The host context reaches the factory before any class is created. This is the moment the
        // first test checks through the host's lookups. The extra reference from query is released
        // at once.
        if (auto* factory3 = query<IPluginFactory3>(factory, IPluginFactory3_iid))
        {
            factory3->setHostContext(host.context());
            factory3->release();
        }

        // The first class whose category is the audio-effect category becomes the component; any
        // other classes are skipped.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo(i, &info) == kResultOk &&
                std::string(info.category) == kVstAudioEffectClass)
            {
                factory->createInstance(info.cid, Vst::IComponent_iid, reinterpret_cast<void**>(&component));
                break;
            }
        }
        if (component == nullptr || component->initialize(host.context()) != kResultOk)
            return;

        // The controller is created from the class ID the component names and is initialised with
        // the same host context as the component.
        TUID controllerId;
        if (component->getControllerClassId(controllerId) != kResultOk ||
            factory->createInstance(controllerId, Vst::IEditController_iid,
                                    reinterpret_cast<void**>(&controller)) != kResultOk ||
            controller->initialize(host.context()) != kResultOk)
            return;

        componentPoint = query<Vst::IConnectionPoint>(component, Vst::IConnectionPoint_iid);
        controllerPoint = query<Vst::IConnectionPoint>(controller, Vst::IConnectionPoint_iid);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;
        // Each side is connected to the other, so messages can flow in both directions.
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);

        processor = query<Vst::IAudioProcessor>(component, Vst::IAudioProcessor_iid);
        // Set only after every step above succeeded; each test asserts it before driving the
        // module.
        ready = processor != nullptr;
    }

    // Tears down in reverse order of creation: stop processing, release the queried interfaces,
    // disconnect, then terminate and release the controller, the component and the factory.
    ~HostedModule()
    {
        if (processing)
        {
            processor->setProcessing(false);
            component->setActive(false);
        }
        if (processor != nullptr)
            processor->release();
        // The points were connected only when both were obtained, so only then are they
        // disconnected.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        for (auto* point : {componentPoint, controllerPoint})
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        // The module stays loaded: JUCE's hosting in the same process may share it.
    }

    /** Reports the plug-in's channel through the listener the controller hands out. */
    tresult reportChannel(int64 channelIndex)
    {
        // Queried afresh from the controller on each call. A missing listener records a test
        // failure and returns kNoInterface.
        auto* listener =
            query<Vst::ChannelContext::IInfoListener>(controller, Vst::ChannelContext::IInfoListener_iid);
        EXPECT_NE(listener, nullptr);
        if (listener == nullptr)
            return kNoInterface;
        AttributeList list(channelIndex);
        // The reference from query is released only after the call returns, whatever it returned.
        const auto result = listener->setChannelContextInfos(&list);
        listener->release();
        return result;
    }

    // The first call sets up 48 kHz realtime 32-bit processing, activates the component and starts
    // processing. Later calls only process. A failed ASSERT returns from this void function before
    // any processing is flagged.
    void processBlock()
    {
        if (!processing)
        {
            Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, 48000.0};
            ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
            ASSERT_EQ(component->setActive(true), kResultOk);
            processor->setProcessing(true);
            processing = true;
        }
        // Two zeroed output channels on one bus. The other ProcessData fields keep the SDK
        // defaults, so no inputs, events or parameter changes are passed.
        std::vector<float> left(blockSize), right(blockSize);
        float* channels[] = {left.data(), right.data()};
        Vst::AudioBusBuffers output;
        output.numChannels = 2;
        output.channelBuffers32 = channels;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numOutputs = 1;
        data.outputs = &output;
        ASSERT_EQ(processor->process(data), kResultOk);
    }

    /** The "File Path" of the component's saved state. */
    juce::String savedFilePath()
    {
        // Serialises the component state, drops the private data and parses the block. The two
        // distinct placeholder strings show in a failure message which step failed.
        StateStream stream;
        if (component->getState(&stream) != kResultOk)
            return "<no state>";
        const auto block = hostkit::parseStateBlock(hostkit::stripPrivateData(stream.data));
        return block.valid ? block.tree.getProperty("File Path").toString() : "<unreadable state>";
    }

    bool ready = false;

private:
    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    // Tells the destructor whether processing has to be stopped and the component deactivated.
    bool processing = false;
};

TEST(TrackExtensionInTheModule, TheReportedTrackNamesTheFileTheNextBlockLoads)
{
    testsupport::TempFolder temp;
    const auto sample = temp.file("track sample.wav");
    ASSERT_TRUE(
        testsupport::writeAudioFile(sample, testsupport::makeSignal(2, 4000, 48000.0), 48000.0, "WAV", 16));

    FakeHost host(4);
    HostedModule module(host);
    ASSERT_TRUE(module.ready);
    // By the time construction finished, the module had asked the host for exactly these three
    // functions.
    EXPECT_EQ(host.lookups(),
              (std::vector<std::string>{"GetSetMediaTrackInfo_String", "GetTrack", "GetTrackGUID"}));

    host.setString(2, key, sample.getFullPathName().toStdString());
    EXPECT_EQ(module.reportChannel(3), kResultOk);

    // One block is enough to start the load. The load finishes asynchronously, so the saved state
    // is polled until it names the sample. The streamed message re-reads the state to show its
    // last value.
    module.processBlock();
    EXPECT_GE(host.reads(), 1);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return module.savedFilePath() == sample.getFullPathName(); }))
        << module.savedFilePath();

    // The load wrote the path back to the reported track, and no other track was touched.
    const auto writes = host.writes();
    ASSERT_FALSE(writes.empty());
    // Every write must target track 2 and carry the sample's path.
    for (const auto& write : writes)
    {
        EXPECT_EQ(write.trackIndex, 2);
        EXPECT_EQ(write.value, sample.getFullPathName().toStdString());
    }
}

TEST(TrackExtensionInTheModule, AHostWithoutTheInterfaceGetsNoTrackStringTraffic)
{
    testsupport::TempFolder temp;
    const auto sample = temp.file("ignored.wav");
    ASSERT_TRUE(
        testsupport::writeAudioFile(sample, testsupport::makeSignal(1, 1000, 48000.0), 48000.0, "WAV", 16));

    FakeHost host(2, {false, {}});
    host.setString(0, key, sample.getFullPathName().toStdString());
    HostedModule module(host);
    ASSERT_TRUE(module.ready);
    // With this host the module made no function lookups while being created.
    EXPECT_TRUE(host.lookups().empty());

    // The listener the controller hands out is the extension's: without the host's functions it declines.
    EXPECT_EQ(module.reportChannel(1), kResultFalse);
    // Three blocks, then a wait whose predicate never holds, giving any asynchronous work its full
    // time before the host's counters are checked.
    for (int i = 0; i < 3; ++i)
        module.processBlock();
    testsupport::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(host.reads(), 0);
    EXPECT_TRUE(host.writes().empty());
    // An empty path shows that nothing was loaded from the track string set before the module was
    // created.
    EXPECT_EQ(module.savedFilePath(), "");
}
} // namespace reapermoduletests
