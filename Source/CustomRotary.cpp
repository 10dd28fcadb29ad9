#include "CustomRotary.h"

#include "ComponentProps.h"

juce::String CustomRotary::getCustomHelpText()
{
    auto text = getTextFromValue(getValue());
    const auto& properties = getProperties();

    if (properties.contains(ComponentProps::ROTARY_GREATER_UNIT) && getValue() >= 1000.0)
        text << " " << properties[ComponentProps::ROTARY_GREATER_UNIT].toString();
    else if (properties.contains(ComponentProps::ROTARY_UNIT))
        text << " " << properties[ComponentProps::ROTARY_UNIT].toString();

    if (properties.contains(ComponentProps::ROTARY_PARAMETER_NAME))
        text = properties[ComponentProps::ROTARY_PARAMETER_NAME].toString() + ": " + text;

    return text;
}

CustomRotaryAttachment::CustomRotaryAttachment(juce::AudioProcessorValueTreeState& apvts,
                                               const juce::String& parameterID, juce::Slider& slider)
    : attachment(apvts, parameterID, slider)
{
    slider.getProperties().set(ComponentProps::ROTARY_PARAMETER_NAME, parameterID);

    auto* parameter = apvts.getParameter(parameterID);
    const auto decimals =
        parameter != nullptr ? decimalsForInterval(parameter->getNormalisableRange().interval) : -1;

    // Without a step the parameter's own text stays.
    if (decimals >= 0)
    {
        slider.textFromValueFunction = [decimals](double value) { return juce::String(value, decimals); };
        slider.updateText();
    }
}

int CustomRotaryAttachment::decimalsForInterval(float interval)
{
    if (!(interval > 0.0f))
        return -1;

    // The steps are decimal fractions, whose reciprocals the division in single precision can leave just
    // below a whole number (1 / 0.001f): the nearest whole number counts.
    return juce::String(juce::roundToInt(1.0f / interval)).length() - 1;
}
