#pragma once

// What the plug-in uses of the REAPER host's own API: an interface that the host context answers, through
// which the plug-in looks up API functions by name, and the three track functions it calls. Only what the
// plug-in relies on is declared here.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace reaper
{
/** A track of the host's project; only ever handled through a pointer. */
struct MediaTrack;
/** A project of the host; the plug-in always passes null, which names the current project. */
struct ReaProject;
/** A track's GUID; the plug-in only compares its address. */
struct TrackGuid;

/** The host-application interface that REAPER's host context answers. */
class IReaperHostApplication : public Steinberg::FUnknown
{
public:
    /** The address of the host API function with this name, or null when the host has none by that name. */
    virtual void* PLUGIN_API getApiFunction(const char* functionName) = 0;
};

/** The interface ID of `IReaperHostApplication`. */
inline const Steinberg::FUID reaperHostApplicationIid{0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C};

/** "GetSetMediaTrackInfo_String": reads (set flag false) or sets (true) a track string named by `key`. */
using GetSetMediaTrackInfoStringFn = bool (*)(MediaTrack* track, const char* key, char* text, bool set);
/** "GetTrack": the track at a 0-based index of a project (null: the current one), or null. */
using GetTrackFn = MediaTrack* (*)(ReaProject* project, int trackIndex);
/** "GetTrackGUID": the track's GUID, at an address that stays the same for the track. */
using GetTrackGuidFn = TrackGuid* (*)(MediaTrack* track);
} // namespace reaper
