/*
 * Implements a REAPER-like host for tests. The track functions handed out through getApiFunction
 * are plain static functions with no object, so they reach the host through a file-wide pointer
 * set by the latest constructed host and cleared only by that host's destructor. A track handle is
 * the address of the host's Track object, so moving or inserting tracks changes indexes but not
 * handles. One mutex guards the track list, the logs and the read count, both for the test's own
 * calls and for those made through the handed-out functions.
 */
#include "FakeReaperHost.h"

#include <algorithm>
#include <cstring>

namespace testsupport::fakereaper
{
namespace
{
using namespace Steinberg;

FakeHost* activeHost = nullptr;

bool sameIid(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}
} // namespace

FakeHost::FakeHost(int numTracks, Options optionsToUse) : options(std::move(optionsToUse))
{
    for (int i = 0; i < numTracks; ++i)
        insertTrack(i);
    activeHost = this;
}

FakeHost::~FakeHost()
{
    if (activeHost == this)
        activeHost = nullptr;
}

void FakeHost::setString(int trackIndex, const std::string& key, const std::string& value)
{
    const std::lock_guard<std::mutex> guard(lock);
    // An index outside the track list throws from at() rather than reading past the vector.
    tracks.at((size_t)trackIndex)->strings[key] = value;
}

std::optional<std::string> FakeHost::string(int trackIndex, const std::string& key) const
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto& strings = tracks.at((size_t)trackIndex)->strings;
    const auto found = strings.find(key);
    if (found == strings.end())
        return std::nullopt;
    return found->second;
}

void FakeHost::moveTrack(int from, int to)
{
    const std::lock_guard<std::mutex> guard(lock);
    auto track = std::move(tracks.at((size_t)from));
    // Erases before inserting, so `to` indexes the shortened list: with four tracks, moveTrack(0,
    // 3) makes track 0 the last.
    tracks.erase(tracks.begin() + from);
    tracks.insert(tracks.begin() + to, std::move(track));
}

void FakeHost::deleteTrack(int index)
{
    const std::lock_guard<std::mutex> guard(lock);
    // The track object is kept (never reachable again), so a stale handle cannot point at freed memory.
    static std::vector<std::unique_ptr<Track>> deleted;
    // Shared by every host in the process and never emptied, so a deleted track stays alive until
    // exit.
    deleted.push_back(std::move(tracks.at((size_t)index)));
    tracks.erase(tracks.begin() + index);
}

void FakeHost::insertTrack(int index)
{
    const std::lock_guard<std::mutex> guard(lock);
    // The first GUID byte comes from a counter shared by every host in the process; the other
    // fifteen bytes stay zero.
    static unsigned char serial = 0;
    auto track = std::make_unique<Track>();
    track->guid[0] = (char)++serial;
    tracks.insert(tracks.begin() + index, std::move(track));
}

std::vector<Write> FakeHost::writes() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return writeLog;
}

int FakeHost::reads() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return readCount;
}

std::vector<std::string> FakeHost::lookups() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return lookupLog;
}

int FakeHost::indexOf(const Track* track) const
{
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].get() == track)
            return (int)i;
    return -1;
}

Steinberg::tresult PLUGIN_API FakeHost::queryInterface(const Steinberg::TUID iid, void** obj)
{
    // The REAPER interface is offered only when the options allow it; FUnknown is answered with
    // the IHostApplication base.
    if (options.answersReaperInterface && sameIid(iid, reaper::reaperHostApplicationIid.toTUID()))
    {
        *obj = static_cast<reaper::IReaperHostApplication*>(this);
        return kResultOk;
    }
    if (sameIid(iid, Vst::IHostApplication_iid) || sameIid(iid, FUnknown_iid))
    {
        *obj = static_cast<Vst::IHostApplication*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void* PLUGIN_API FakeHost::getApiFunction(const char* functionName)
{
    const std::string name(functionName);
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Every lookup is logged, including names that will then be answered with null.
        lookupLog.push_back(name);
    }
    // A name listed as missing yields null even when the host knows it.
    if (std::find(options.missingFunctions.begin(), options.missingFunctions.end(), name) !=
        options.missingFunctions.end())
        return nullptr;
    if (name == "GetSetMediaTrackInfo_String")
        return reinterpret_cast<void*>(&FakeHost::getSetString);
    if (name == "GetTrack")
        return reinterpret_cast<void*>(&FakeHost::getTrack);
    if (name == "GetTrackGUID")
        return reinterpret_cast<void*>(&FakeHost::getTrackGuid);
    return nullptr;
}

Steinberg::tresult PLUGIN_API FakeHost::getName(Steinberg::Vst::String128 name)
{
    const char16_t text[] = u"Fake track host";
    // sizeof includes the terminating zero, so 17 UTF-16 units are copied into the 128-unit
    // buffer.
    std::memcpy(name, text, sizeof(text));
    return kResultOk;
}

Steinberg::tresult PLUGIN_API FakeHost::createInstance(Steinberg::TUID, Steinberg::TUID, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}

bool FakeHost::getSetString(reaper::MediaTrack* handle, const char* key, char* text, bool set)
{
    auto* host = activeHost;
    // With no live host or any null argument, the call fails without logging anything.
    if (host == nullptr || handle == nullptr || key == nullptr || text == nullptr)
        return false;

    const std::lock_guard<std::mutex> guard(host->lock);
    auto* track = reinterpret_cast<Track*>(handle);
    if (set)
    {
        track->strings[key] = text;
        // Records the track's index at the time of the write, or -1 when the handle is no longer
        // in the list.
        host->writeLog.push_back({host->indexOf(track), key, text});
        return true;
    }

    // Reads are counted before the key lookup, so reads of absent keys count too.
    ++host->readCount;
    const auto found = track->strings.find(key);
    if (found == track->strings.end())
        return false;
    constexpr size_t callerBufferSize = 512;
    if (host->fillsWholeBuffer)
    {
        // Copies at most 512 bytes and no terminator: a 600-byte value fills the buffer with its
        // first 512.
        std::memcpy(text, found->second.data(), std::min(found->second.size(), callerBufferSize));
        return true;
    }
    // Otherwise keeps room for the zero: a 600-byte value becomes 511 bytes and a terminator.
    const auto length = std::min(found->second.size(), callerBufferSize - 1);
    std::memcpy(text, found->second.data(), length);
    text[length] = 0;
    return true;
}

reaper::MediaTrack* FakeHost::getTrack(reaper::ReaProject* project, int index)
{
    auto* host = activeHost;
    // Only a null project, meaning the current one, is answered.
    if (host == nullptr || project != nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> guard(host->lock);
    if (index < 0 || index >= (int)host->tracks.size())
        return nullptr;
    return reinterpret_cast<reaper::MediaTrack*>(host->tracks[(size_t)index].get());
}

reaper::TrackGuid* FakeHost::getTrackGuid(reaper::MediaTrack* handle)
{
    if (handle == nullptr)
        return nullptr;
    // Returns the GUID array inside the track; the track object lives on after deletion, so the
    // pointer stays readable.
    return reinterpret_cast<reaper::TrackGuid*>(reinterpret_cast<Track*>(handle)->guid);
}

Steinberg::tresult PLUGIN_API AttributeList::setInt(AttrID id, Steinberg::int64 value)
{
    // A second set under the same id replaces the first value.
    ints[id] = value;
    return kResultOk;
}

Steinberg::tresult PLUGIN_API AttributeList::getInt(AttrID id, Steinberg::int64& value)
{
    const auto found = ints.find(id);
    // An absent id yields kResultFalse and leaves `value` untouched.
    if (found == ints.end())
        return kResultFalse;
    value = found->second;
    return kResultTrue;
}

Steinberg::tresult PLUGIN_API AttributeList::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (sameIid(iid, Vst::IAttributeList_iid) || sameIid(iid, FUnknown_iid))
    {
        *obj = static_cast<Vst::IAttributeList*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace testsupport::fakereaper
