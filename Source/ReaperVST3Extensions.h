#pragma once

#include "ReaperHostApi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Exchanges the sample's path with the host's track when the host is REAPER; in any other host every
    operation does nothing.

    The host reports the plug-in's track through the channel-context listener, which the edit controller
    hands out (`queryIEditController`); the track string is then read on the audio thread and written by
    whichever thread loads or installs a sample. The track is published as one (index, GUID) pair behind a
    sequence counter, so readers never lock, never allocate and never act on half of a report. */
class ReaperVST3Extensions : public juce::VST3ClientExtensions,
                             public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
    ReaperVST3Extensions() = default;
    ~ReaperVST3Extensions() override {}

    // juce::VST3ClientExtensions
    int32_t queryIEditController(const Steinberg::TUID iid, void** obj) override;
    void setIHostApplication(Steinberg::FUnknown* host) override;

    // Steinberg::Vst::ChannelContext::IInfoListener
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

    /** Size of the buffer the host reads the track string into. */
    static constexpr int trackStringBufferSize = 512;
    /** A track string as read: the host's bytes and a terminating zero after them. */
    using TrackText = std::array<char, trackStringBufferSize + 1>;

    /** The track string under `key`, or "" when it cannot be read or is empty. Builds a string only when
        the track string is not empty. */
    juce::String getNamedConfigParam(const juce::String& key) const;

    /** Reads the track string under `key` into `text` without allocating; false (and `text` empty) when it
        cannot be read or is empty. */
    bool readNamedConfigParam(const juce::String& key, TrackText& text) const;

    /** Sets the track string under `key` to `value`; does nothing when the track cannot be found. */
    void setNamedConfigParam(const juce::String& key, const juce::String& value) const;

    /** The track the host reported, as a 0-based index, or -1 before any report. */
    int getTrackIndex() const;

private:
    /** The plug-in's track when the host's track at the reported index still has the reported GUID. */
    reaper::MediaTrack* findTrack() const;

    std::atomic<reaper::GetSetMediaTrackInfoStringFn> getSetMediaTrackInfoString{nullptr};
    std::atomic<reaper::GetTrackFn> getTrack{nullptr};
    std::atomic<reaper::GetTrackGuidFn> getTrackGuid{nullptr};

    // The reported track. A writer makes `trackSequence` odd, stores both fields and makes it even again;
    // a reader accepts the pair only when it saw the same even count before and after reading it.
    std::atomic<reaper::TrackGuid*> trackGuid{nullptr};
    std::atomic<int> trackIndex{-1};
    std::atomic<juce::uint32> trackSequence{0};

    JUCE_DECLARE_NON_COPYABLE(ReaperVST3Extensions)
};
