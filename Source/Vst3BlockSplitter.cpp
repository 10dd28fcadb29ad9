/*
 * Wraps a VST3 component so that its process call never gets more frames than an accepted
 * setupProcessing prepared it for. BlockSplitter forwards calls to the wrapped component, or to
 * the interfaces it queried from it at construction; only process behaves differently. An
 * oversized block is cut into pieces of the prepared length. For each piece, BusSlice points each
 * bus's channels at the piece's start, EventSlice filters the block's events and shifts them, and
 * parameter changes go with the first piece. Output silence flags are ANDed over the pieces, and
 * preparedLength is the only state shared between setupProcessing and process.
 */
#include "Vst3BlockSplitter.h"

#include <algorithm>
#include <atomic>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

/** The events of one piece of a block, shifted to the piece's start. Events before the block's start go with
    the first piece, events at or past its end with the last. */
class EventSlice final : public IEventList
{
public:
    // first and last come from the piece's position. For a block of 1000 frames in pieces of 512,
    // [0,512) has first set, and [512,1000) has last set because 512+488 >= 1000.
    EventSlice(IEventList* source, int32 pieceStart, int32 pieceLength, int32 blockLength)
        : all(source), start(pieceStart), end(pieceStart + pieceLength), first(pieceStart == 0),
          last(pieceStart + pieceLength >= blockLength)
    {
    }

    // Scans the whole source list on every call; an event the source fails to return is not
    // counted.
    int32 PLUGIN_API getEventCount() override
    {
        int32 count = 0;
        Event e{};
        for (int32 i = 0; i < sourceCount(); ++i)
            count += (all->getEvent(i, e) == kResultOk && belongs(e)) ? 1 : 0;
        return count;
    }

    // Walks the source in order and counts index down over the events that belong, so entry n here
    // is the n-th belonging event in source order. Its offset becomes relative to the piece: 600
    // in the piece at 512 is returned as 88, and 1010 kept by that last piece becomes 498.
    tresult PLUGIN_API getEvent(int32 index, Event& e) override
    {
        for (int32 i = 0; i < sourceCount(); ++i)
            if (all->getEvent(i, e) == kResultOk && belongs(e) && index-- == 0)
            {
                e.sampleOffset -= start;
                return kResultOk;
            }
        // The index is at or past the number of belonging events.
        return kResultFalse;
    }

    // Adding is refused: the slice only reads the host's list.
    tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IEventList::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<IEventList*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the stack for one piece
    uint32 PLUGIN_API release() override { return 1; }

private:
    // A null source list reads as empty, so the count is 0 and every getEvent fails.
    int32 sourceCount() const { return all != nullptr ? all->getEventCount() : 0; }

    // An event belongs when its offset lies in [start, end). The first piece also takes offsets
    // before 0, and the last piece offsets at or past the block's end. With two or more pieces,
    // each offset therefore lands in exactly one piece.
    bool belongs(const Event& e) const
    {
        return (e.sampleOffset >= start || first) && (e.sampleOffset < end || last);
    }

    IEventList* all;
    int32 start, end;
    bool first, last;
};

/** The host's bus buffers for one piece: the same channels, advanced to the piece's start. */
class BusSlice
{
public:
    // Capacities of the fixed arrays below; a layout beyond them goes to processFirstPieceOnly.
    static constexpr int32 maxBuses = 16;
    static constexpr int32 maxChannels = 64;

    // Accepts 0 to 16 buses with a non-null array whenever there are any (0 buses with a null
    // array fits), and 0 to 64 channels per bus.
    static bool fits(const AudioBusBuffers* buses, int32 numBuses)
    {
        if (numBuses < 0 || numBuses > maxBuses || (numBuses > 0 && buses == nullptr))
            return false;
        return std::all_of(buses, buses + numBuses,
                           [](const AudioBusBuffers& b)
                           { return b.numChannels >= 0 && b.numChannels <= maxChannels; });
    }

    /** Points at `offset` frames into each channel of `source` (which `fits`). */
    AudioBusBuffers* advance(const AudioBusBuffers* source, int32 numBuses, int32 offset,
                             bool doublePrecision)
    {
        // Each bus is copied whole, which keeps its channel count and flags, and then gets a
        // channel array pointing into this slice's own pointer table.
        for (int32 b = 0; b < numBuses; ++b)
        {
            buses[b] = source[b];
            // The bus struct keeps the 32-bit and 64-bit channel arrays in one union, so this
            // member serves both precisions; the byte step below picks the width.
            const auto* channels = source[b].channelBuffers32;
            // A bus without a channel array keeps the copied null.
            if (channels == nullptr)
                continue;
            for (int32 c = 0; c < source[b].numChannels; ++c)
            {
                auto* channel = reinterpret_cast<char*>(channels[c]);
                const auto bytes = doublePrecision ? sizeof(Sample64) : sizeof(Sample32);
                // For example, offset 512 in double precision moves each channel 512 * 8 = 4096
                // bytes; a null channel stays null.
                pointers[b][c] = channel != nullptr ? channel + (size_t)offset * bytes : nullptr;
            }
            // The host's arrays are never written. The piece reads this slice's table, which must
            // outlive the process call.
            buses[b].channelBuffers32 = reinterpret_cast<Sample32**>(pointers[b]);
        }
        // Zero buses give the piece a null array.
        return numBuses > 0 ? buses : nullptr;
    }

    // Read after process, so processInPieces can collect the silence flags the plug-in set for the
    // piece.
    const AudioBusBuffers& operator[](int32 bus) const { return buses[bus]; }

private:
    AudioBusBuffers buses[maxBuses];
    void* pointers[maxBuses][maxChannels] = {};
};

class BlockSplitter final : public IComponent,
                            public IAudioProcessor,
                            public IUnitInfo,
                            public IConnectionPoint,
                            public IProcessContextRequirements
{
public:
    // Each interface is queried once, and each successful query holds a reference that the
    // destructor releases. An interface the component lacks stays null, and queryInterface then
    // does not offer it.
    explicit BlockSplitter(IComponent* componentToWrap) : component(componentToWrap)
    {
        component->queryInterface(IAudioProcessor::iid, (void**)&processor);
        component->queryInterface(IUnitInfo::iid, (void**)&unitInfo);
        component->queryInterface(IConnectionPoint::iid, (void**)&connectionPoint);
        component->queryInterface(IProcessContextRequirements::iid, (void**)&contextRequirements);
    }

    // Releases the queried interfaces, and the component last; the component's reference is the
    // one taken over from splitOversizedBlocks's caller.
    ~BlockSplitter()
    {
        for (FUnknown* inner : std::initializer_list<FUnknown*>{contextRequirements, connectionPoint,
                                                                unitInfo, processor, component})
            if (inner != nullptr)
                inner->release();
    }

    //==============================================================================
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        const auto is = [&](const TUID other) { return FUnknownPrivate::iidEqual(iid, other); };
        void* answer = nullptr;
        // FUnknown, IPluginBase and IComponent all resolve to the IComponent base. Any interface
        // not listed here is answered by the wrapped component itself, under that object's own
        // reference count.
        if (is(FUnknown::iid) || is(IPluginBase::iid) || is(IComponent::iid))
            answer = static_cast<IComponent*>(this);
        else if (is(IAudioProcessor::iid) && processor != nullptr)
            answer = static_cast<IAudioProcessor*>(this);
        else if (is(IUnitInfo::iid) && unitInfo != nullptr)
            answer = static_cast<IUnitInfo*>(this);
        else if (is(IConnectionPoint::iid) && connectionPoint != nullptr)
            answer = static_cast<IConnectionPoint*>(this);
        else if (is(IProcessContextRequirements::iid) && contextRequirements != nullptr)
            answer = static_cast<IProcessContextRequirements*>(this);
        else
            return component->queryInterface(iid,
                                             obj); // JUCE's own ways between its component and controller

        // The caller's reference is counted on the wrapper, so the wrapper lives until every
        // interface handed out this way is released.
        addRef();
        *obj = answer;
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return (uint32)++refCount; }

    // Reaching zero deletes the wrapper, and its destructor releases the wrapped component.
    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return (uint32)remaining;
    }

    //==============================================================================
    tresult PLUGIN_API initialize(FUnknown* context) override { return component->initialize(context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }

    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        return component->getControllerClassId(classId);
    }
    tresult PLUGIN_API setIoMode(IoMode mode) override { return component->setIoMode(mode); }
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override
    {
        return component->getBusCount(type, dir);
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        return component->getBusInfo(type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override
    {
        return component->getRoutingInfo(inInfo, outInfo);
    }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
        return component->activateBus(type, dir, index, state);
    }
    tresult PLUGIN_API setActive(TBool state) override { return component->setActive(state); }
    tresult PLUGIN_API setState(IBStream* state) override { return component->setState(state); }
    tresult PLUGIN_API getState(IBStream* state) override { return component->getState(state); }

    //==============================================================================
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) override
    {
        // splitOversizedBlocks wraps only components that answer IAudioProcessor, so processor is
        // set in every wrapper it makes.
        return processor->setBusArrangements(inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement(dir, index, arr);
    }
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override
    {
        return processor->canProcessSampleSize(symbolicSampleSize);
    }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    tresult PLUGIN_API setProcessing(TBool state) override { return processor->setProcessing(state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override
    {
        // The limit changes only when the component accepts the set-up; a refused set-up keeps the
        // previous limit.
        const auto result = processor->setupProcessing(setup);
        if (result == kResultOk)
            preparedLength.store(setup.maxSamplesPerBlock, std::memory_order_relaxed);
        return result;
    }

    tresult PLUGIN_API process(ProcessData& data) override
    {
        // Until a set-up is accepted the limit is 0, and every block passes straight through. With
        // 512 prepared, a 512-frame block goes directly to the component, while 513 frames are
        // split into 512 and 1.
        const auto limit = preparedLength.load(std::memory_order_relaxed);
        if (limit <= 0 || data.numSamples <= limit)
            return processor->process(data);
        return processInPieces(data, limit);
    }

    //==============================================================================
    int32 PLUGIN_API getUnitCount() override { return unitInfo->getUnitCount(); }
    // The unit, connection and context methods are reached only through interfaces that
    // queryInterface offers when the matching pointer is set.
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override
    {
        return unitInfo->getUnitInfo(unitIndex, info);
    }
    int32 PLUGIN_API getProgramListCount() override { return unitInfo->getProgramListCount(); }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override
    {
        return unitInfo->getProgramListInfo(listIndex, info);
    }
    tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) override
    {
        return unitInfo->getProgramName(listId, programIndex, name);
    }
    tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, Vst::CString attributeId,
                                      String128 attributeValue) override
    {
        return unitInfo->getProgramInfo(listId, programIndex, attributeId, attributeValue);
    }
    tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) override
    {
        return unitInfo->hasProgramPitchNames(listId, programIndex);
    }
    tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           String128 name) override
    {
        return unitInfo->getProgramPitchName(listId, programIndex, midiPitch, name);
    }
    UnitID PLUGIN_API getSelectedUnit() override { return unitInfo->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit(UnitID unitId) override { return unitInfo->selectUnit(unitId); }
    tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                    UnitID& unitId) override
    {
        return unitInfo->getUnitByBus(type, dir, busIndex, channel, unitId);
    }
    tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override
    {
        return unitInfo->setUnitProgramData(listOrUnitId, programIndex, data);
    }

    //==============================================================================
    tresult PLUGIN_API connect(IConnectionPoint* other) override { return connectionPoint->connect(other); }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override
    {
        return connectionPoint->disconnect(other);
    }
    tresult PLUGIN_API notify(IMessage* message) override { return connectionPoint->notify(message); }

    uint32 PLUGIN_API getProcessContextRequirements() override
    {
        return contextRequirements->getProcessContextRequirements();
    }

private:
    // Calls process once per piece of at most limit frames, starting at 0, limit, 2 * limit and so
    // on. For example, 1300 frames with a limit of 512 give pieces of 512, 512 and 276.
    tresult processInPieces(ProcessData& data, int32 limit)
    {
        // The sample width is needed only to step the channel pointers; the piece keeps the
        // block's sample size.
        const bool doublePrecision = data.symbolicSampleSize == kSample64;
        // A layout beyond BusSlice's capacity cannot be sliced with the fixed arrays.
        if (!BusSlice::fits(data.inputs, data.numInputs) || !BusSlice::fits(data.outputs, data.numOutputs))
            return processFirstPieceOnly(data, limit, doublePrecision);

        // Both slices live on the stack and serve every piece; each advance overwrites them before
        // that piece's process call.
        BusSlice inputs, outputs;
        // One mask per output bus, starting at all ones. After the AND over pieces, a channel's
        // bit stays set only if every piece reported that channel silent.
        uint64 silent[BusSlice::maxBuses];
        std::fill(std::begin(silent), std::end(silent), ~(uint64)0);
        tresult result = kResultOk;
        for (int32 start = 0; start < data.numSamples; start += limit)
        {
            const auto length = std::min(limit, data.numSamples - start);
            // Built fresh for each piece, so the plug-in sees only this piece's events, with
            // offsets relative to the piece.
            EventSlice events(data.inputEvents, start, length, data.numSamples);
            // The other fields, such as the process context and the output lists, reach every
            // piece just as the block carried them.
            ProcessData piece = data;
            piece.numSamples = length;
            piece.inputs = inputs.advance(data.inputs, data.numInputs, start, doublePrecision);
            piece.outputs = outputs.advance(data.outputs, data.numOutputs, start, doublePrecision);
            // A null event list from the host stays null rather than becoming an empty slice.
            piece.inputEvents = data.inputEvents != nullptr ? &events : nullptr;
            // A parameter change takes effect for the whole block: it travels with the first piece.
            piece.inputParameterChanges = start == 0 ? data.inputParameterChanges : nullptr;

            const auto pieceResult = processor->process(piece);
            // The first failing result is kept, but the later pieces still run, so the whole block
            // is rendered.
            if (result == kResultOk)
                result = pieceResult;
            // outputs[b] is the slice's copy of the bus, and its silenceFlags are the ones the
            // plug-in set for this piece.
            for (int32 b = 0; b < data.numOutputs; ++b)
                silent[b] &= outputs[b].silenceFlags;
        }
        // The flags are written back to the host's buses only once, after all pieces. numOutputs
        // is at most 16 here because fits passed.
        for (int32 b = 0; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags = silent[b];
        return result;
    }

    /** A layout too large to slice here: the prepared length is processed and the rest of the block is
        silence. */
    tresult processFirstPieceOnly(ProcessData& data, int32 limit, bool doublePrecision)
    {
        // The piece keeps the host's buffers from frame 0; only its length shrinks to the prepared
        // one.
        ProcessData piece = data;
        piece.numSamples = limit;
        const auto result = processor->process(piece);
        const auto bytes = doublePrecision ? sizeof(Sample64) : sizeof(Sample32);
        // Zeroes frames limit up to numSamples of each output channel. With a limit of 512 in a
        // 1024-frame float block, that is bytes 2048 through 4095 of each channel.
        for (int32 b = 0; b < data.numOutputs && data.outputs != nullptr; ++b)
            for (int32 c = 0; c < data.outputs[b].numChannels && data.outputs[b].channelBuffers32 != nullptr;
                 ++c)
                if (auto* channel = reinterpret_cast<char*>(data.outputs[b].channelBuffers32[c]))
                    std::fill(channel + (size_t)limit * bytes, channel + (size_t)data.numSamples * bytes, 0);
        return result;
    }

    // Starts at 1 for the reference that splitOversizedBlocks returns.
    std::atomic<int> refCount{1};
    // 0 means no set-up has been accepted yet, and process then never splits.
    std::atomic<int32> preparedLength{0};
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IUnitInfo* unitInfo = nullptr;
    IConnectionPoint* connectionPoint = nullptr;
    IProcessContextRequirements* contextRequirements = nullptr;
};
} // namespace

// Takes over the caller's reference in every case. A null input gives null, a component without
// audio processing comes back as it is, and otherwise the wrapper owns the component.
IComponent* splitOversizedBlocks(IComponent* component)
{
    if (component == nullptr)
        return nullptr;
    IAudioProcessor* processor = nullptr;
    if (component->queryInterface(IAudioProcessor::iid, (void**)&processor) != kResultOk ||
        processor == nullptr)
        return component; // nothing processes audio: nothing to guard
    // The probe's reference is dropped here; the wrapper takes its own in its constructor.
    processor->release();
    return new BlockSplitter(component);
}
