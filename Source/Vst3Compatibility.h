#pragma once

// The VST3 interface through which a plug-in tells hosts which older class IDs it replaces.
// It is newer than the VST3 SDK that JUCE 7 bundles, so it is declared here.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

namespace Steinberg
{
class IPluginCompatibility : public FUnknown
{
public:
    /** Writes a UTF-8 JSON array of {"New": classID, "Old": [classIDs]} objects. */
    virtual tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) = 0;
};

DECLARE_CLASS_IID(IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)
} // namespace Steinberg
