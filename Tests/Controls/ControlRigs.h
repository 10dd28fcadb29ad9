#pragma once

// Controls set up as the editor sets them up, on a stage that provides a palette: for the gallery of
// snapshots and for the pixel tests.

#include "BinaryData.h"
#include "ComponentProps.h"
#include "ControlsTestSupport.h"
#include "CustomChoiceButton.h"
#include "CustomRotary.h"
#include "CustomShapeButton.h"
#include "CustomToggleableButton.h"
#include "Icons.h"
#include "PluginProcessor.h"
#include "ReferenceCountedPath.h"
#include "SliderLookAndFeels.h"

#include <memory>

/** Provides a palette, paints its backdrop, and keeps one child filling it. */
struct Stage : public ThemedParent
{
    explicit Stage(const Colors& palette) : ThemedParent(palette) {}

    void show(juce::Component& child)
    {
        content = &child;
        addAndMakeVisible(child);
        resized();
    }

    void paint(juce::Graphics& g) override { g.fillAll(theme.background); }
    void resized() override
    {
        if (content != nullptr)
            content->setBounds(getLocalBounds());
    }

    juce::Component* content = nullptr;
};

/** A rotary bound to one of the processor's parameters, set up as the editor's. */
struct RotaryRig
{
    RotaryRig(TovrelAudioProcessor& processor, const juce::String& parameterID, bool textBox = true)
    {
        rotary.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        rotary.setTextBoxStyle(textBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, false, 0, 0);
        attachment = std::make_unique<CustomRotaryAttachment>(processor.apvts, parameterID, rotary);
    }

    void setValue(double value) { rotary.setValue(value, juce::sendNotificationSync); }

    CustomRotary rotary;
    std::unique_ptr<CustomRotaryAttachment> attachment;
};

/** A rotary drawn by a look-and-feel of its own, as the editor's curve rotaries and gain slider are. */
template <typename LookAndFeelType>
struct StyledRotary : public RotaryRig
{
    StyledRotary(TovrelAudioProcessor& processor, const juce::String& parameterID, const Colors& palette,
                 bool textBox = true)
        : RotaryRig(processor, parameterID, textBox)
    {
        lookAndFeel.setTheme(palette);
        rotary.setLookAndFeel(&lookAndFeel);
    }
    ~StyledRotary() { rotary.setLookAndFeel(nullptr); }

    LookAndFeelType lookAndFeel;
};

inline juce::Path iconPath(const char* svg)
{
    return getOutlineFromSVG(svg);
}

inline void setIcon(juce::Component& component, const char* svg)
{
    component.getProperties().set(ComponentProps::ROTARY_ICON, new ReferenceCountedPath(iconPath(svg)));
}
/** Colours a toggle as the editor does for the icon toggles on a panel. */
inline void colourToggle(CustomToggleableButton& button, const Colors& palette, bool loop = false)
{
    button.mainColour = palette.foregroundMuted;
    button.secondColour = loop ? palette.loopAccent : palette.inverse;
    button.innerShadow.setColour(0, palette.foreground.withAlpha(0.25f));
}
