/*
 * Builds the undo-point trigger: the tree-based constructor finds the parameter and detects the
 * running host, then delegates to the explicit constructor, which can take any host type.
 */
#include "UIDummyParam.h"

#include "PluginParameters.h"

UIDummyParam::UIDummyParam(juce::AudioProcessorValueTreeState& apvts)
    : UIDummyParam(apvts.getParameter(PluginParameters::State::UI_DUMMY_PARAM), juce::PluginHostType().type)
{
}

UIDummyParam::UIDummyParam(juce::AudioProcessorParameter* param, juce::PluginHostType::HostType hostType)
    : param(param), hostType(hostType)
{
}

bool UIDummyParam::isSkippedHost(juce::PluginHostType::HostType type)
{
    using Host = juce::PluginHostType;
    return type == Host::AppleGarageBand || type == Host::AppleLogic || type == Host::AppleMainStage;
}

void UIDummyParam::sendUIUpdate() const
{
    if (param == nullptr || isSkippedHost(hostType))
        return;

    param->beginChangeGesture();
    // One minus the current value turns 0 into 1 and 1 into 0, so each call reports a real change.
    param->setValueNotifyingHost(1.0f - param->getValue());
    param->endChangeGesture();
}
