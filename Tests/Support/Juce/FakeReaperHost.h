#pragma once

// A stand-in for the REAPER host: a host context that answers the host-application interfaces and keeps a
// list of tracks, each with a GUID and named strings, behind the three track functions the plug-in uses.

#include "ReaperHostApi.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport::fakereaper
{
/** One write the plug-in made to a track string. */
struct Write
{
    int trackIndex; // where the track was when it was written
    std::string key;
    std::string value;
};

class FakeHost : public reaper::IReaperHostApplication, public Steinberg::Vst::IHostApplication
{
public:
    struct Options
    {
        bool answersReaperInterface = true;
        std::vector<std::string> missingFunctions; // names the lookup answers with null
    };

    explicit FakeHost(int numTracks, Options options);
    explicit FakeHost(int numTracks = 4) : FakeHost(numTracks, Options{}) {}
    ~FakeHost();

    // Tracks, by their current index.
    void setString(int trackIndex, const std::string& key, const std::string& value);
    /** The track's string under `key`, or nothing when the track has none. */
    std::optional<std::string> string(int trackIndex, const std::string& key) const;
    /** Moves a track (with its GUID and strings) to another index. */
    void moveTrack(int from, int to);
    void deleteTrack(int index);
    void insertTrack(int index);
    /** What a read returns when the host fills the caller's buffer completely (no terminating zero). */
    void setFillsWholeBuffer(bool fills) { fillsWholeBuffer = fills; }

    std::vector<Write> writes() const;
    int reads() const;
    std::vector<std::string> lookups() const;

    // Steinberg::FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // reaper::IReaperHostApplication
    void* PLUGIN_API getApiFunction(const char* functionName) override;

    // Steinberg::Vst::IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                                 void** obj) override;

    /** The host context as the plug-in receives it. */
    Steinberg::FUnknown* context() { return static_cast<Steinberg::Vst::IHostApplication*>(this); }

private:
    struct Track
    {
        char guid[16]{};
        std::map<std::string, std::string> strings;
    };

    static bool getSetString(reaper::MediaTrack* track, const char* key, char* text, bool set);
    static reaper::MediaTrack* getTrack(reaper::ReaProject* project, int index);
    static reaper::TrackGuid* getTrackGuid(reaper::MediaTrack* track);
    int indexOf(const Track* track) const;

    Options options;
    mutable std::mutex lock;
    std::vector<std::unique_ptr<Track>> tracks;
    std::vector<Write> writeLog;
    std::vector<std::string> lookupLog;
    int readCount = 0;
    bool fillsWholeBuffer = false;
};

/** The attribute list a host hands with a channel-context report. */
class AttributeList : public Steinberg::Vst::IAttributeList
{
public:
    AttributeList() = default;
    explicit AttributeList(Steinberg::int64 channelIndex) { ints["channel index"] = channelIndex; }

    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API getString(AttrID, Steinberg::Vst::TChar*, Steinberg::uint32) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override
    {
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::map<std::string, Steinberg::int64> ints;
};
} // namespace testsupport::fakereaper
