/*
 * Ties the plug-in to REAPER's track. setIHostApplication looks up three host functions by name;
 * the host then reports the plug-in's channel through the listener that queryIEditController hands
 * out, and setChannelContextInfos publishes the track's index and GUID behind an even/odd sequence
 * count. findTrack reads that pair without locking and accepts the track only while the track at
 * that index still has that GUID. The named-parameter read and write go through findTrack, so they
 * yield nothing and do nothing until the lookups and a report have both happened.
 */
#include "ReaperVST3Extensions.h"

#include <cstring>

namespace
{
// Compares the two interface IDs byte for byte over the whole TUID.
bool sameIid(const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

/** Stores a looked-up function unless the host has none by that name. */
template <typename Function>
void lookUp(reaper::IReaperHostApplication& api, const char* name, std::atomic<Function>& target)
{
    // A name the host lacks leaves the earlier value (null at first), so every caller tests the
    // function before using it.
    if (auto* address = api.getApiFunction(name))
        target.store(reinterpret_cast<Function>(address), std::memory_order_release);
}
} // namespace

// Only the channel-context listener is handed out; any other ID gets a null object and -1.
int32_t ReaperVST3Extensions::queryIEditController(const Steinberg::TUID iid, void** obj)
{
    if (sameIid(iid, Steinberg::Vst::ChannelContext::IInfoListener_iid))
    {
        *obj = static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(this);
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return -1;
}

void ReaperVST3Extensions::setIHostApplication(Steinberg::FUnknown* host)
{
    if (host == nullptr)
        return;

    reaper::IReaperHostApplication* api = nullptr;
    // The interface comes back with a reference of its own, dropped by the release after the
    // lookups.
    if (host->queryInterface(reaper::reaperHostApplicationIid.toTUID(), reinterpret_cast<void**>(&api)) !=
            Steinberg::kResultOk ||
        api == nullptr)
        return;

    lookUp(*api, "GetSetMediaTrackInfo_String", getSetMediaTrackInfoString);
    lookUp(*api, "GetTrack", getTrack);
    lookUp(*api, "GetTrackGUID", getTrackGuid);
    api->release();
}

Steinberg::tresult PLUGIN_API ReaperVST3Extensions::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (sameIid(iid, Steinberg::Vst::ChannelContext::IInfoListener_iid) ||
        sameIid(iid, Steinberg::FUnknown_iid))
    {
        *obj = static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(this);
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API
ReaperVST3Extensions::setChannelContextInfos(Steinberg::Vst::IAttributeList* list)
{
    // Without both lookups no track can be tied to the report, so the report is refused.
    const auto trackAt = getTrack.load(std::memory_order_acquire);
    const auto guidOf = getTrackGuid.load(std::memory_order_acquire);
    if (list == nullptr || trackAt == nullptr || guidOf == nullptr)
        return Steinberg::kResultFalse;

    Steinberg::int64 channelIndex = -1;
    // A list without a channel index is accepted but changes nothing.
    if (list->getInt(Steinberg::Vst::ChannelContext::kChannelIndexKey, channelIndex) !=
        Steinberg::kResultTrue)
        return Steinberg::kResultOk;

    // The reported index counts from 1: channel index 3 becomes track index 2, and 0 becomes -1.
    const auto index = (int)(channelIndex - 1);
    auto* track = trackAt(nullptr, index);
    auto* guid = track != nullptr ? guidOf(track) : nullptr;

    // One writer at a time: take the count from even to odd, store the pair, make it even again.
    auto sequence = trackSequence.load(std::memory_order_relaxed);
    // Clearing the low bit makes the exchange expect an even count, so it fails while another
    // writer holds it odd: seeing 5, it expects 4 and retries; from 4 it takes 5.
    do
        sequence &= ~1u;
    while (!trackSequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                                std::memory_order_relaxed));
    trackIndex.store(index, std::memory_order_relaxed);
    trackGuid.store(guid, std::memory_order_relaxed);
    // Release publishes both fields together with the new even count.
    trackSequence.store(sequence + 2, std::memory_order_release);
    return Steinberg::kResultOk;
}

int ReaperVST3Extensions::getTrackIndex() const
{
    return trackIndex.load(std::memory_order_relaxed);
}

reaper::MediaTrack* ReaperVST3Extensions::findTrack() const
{
    const auto trackAt = getTrack.load(std::memory_order_acquire);
    const auto guidOf = getTrackGuid.load(std::memory_order_acquire);
    // The string function is required too, because the callers call it without testing it.
    if (getSetMediaTrackInfoString.load(std::memory_order_acquire) == nullptr || trackAt == nullptr ||
        guidOf == nullptr)
        return nullptr;

    // A report that is being written is not waited for: after a few tries the track counts as lost.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto before = trackSequence.load(std::memory_order_acquire);
        // An odd count means a report is half written; the pair is read again.
        if ((before & 1u) != 0)
            continue;
        const auto index = trackIndex.load(std::memory_order_relaxed);
        auto* const guid = trackGuid.load(std::memory_order_relaxed);
        // The fence keeps the field loads before the second count load; a changed count means the
        // pair may be mixed.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (trackSequence.load(std::memory_order_relaxed) != before)
            continue;

        // -1 means no report has arrived yet.
        if (index < 0)
            return nullptr;
        auto* track = trackAt(nullptr, index);
        // A different GUID at that index means the tracks have changed since the report, so no
        // track is returned rather than the wrong one.
        if (track == nullptr || guidOf(track) != guid)
            return nullptr;
        return track;
    }
    return nullptr;
}

bool ReaperVST3Extensions::readNamedConfigParam(const juce::String& key, TrackText& text) const
{
    // Zeroed first, so a failure before the host is asked still leaves an empty text.
    text.fill(0);
    auto* track = findTrack();
    if (track == nullptr)
        return false;

    // The host gets the first 512 bytes; the last byte stays zero whatever the host writes.
    const auto getSet = getSetMediaTrackInfoString.load(std::memory_order_acquire);
    // An empty string counts as unread; the first byte is cleared again in case the host wrote
    // bytes and then reported failure.
    if (!getSet(track, key.toRawUTF8(), text.data(), false) || text[0] == 0)
    {
        text[0] = 0;
        return false;
    }
    return true;
}

juce::String ReaperVST3Extensions::getNamedConfigParam(const juce::String& key) const
{
    TrackText text;
    if (!readNamedConfigParam(key, text))
        return {};
    return juce::String::fromUTF8(text.data());
}

void ReaperVST3Extensions::setNamedConfigParam(const juce::String& key, const juce::String& value) const
{
    auto* track = findTrack();
    if (track == nullptr)
        return;

    const auto getSet = getSetMediaTrackInfoString.load(std::memory_order_acquire);
    // The set call shares the read call's non-const buffer parameter; its result is not checked.
    getSet(track, key.toRawUTF8(), const_cast<char*>(value.toRawUTF8()), true);
}
