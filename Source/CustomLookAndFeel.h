#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's look-and-feel: holds the palette in force, maps it onto JUCE's colour ids and draws the
    rotaries, combo boxes, popup menus, labels, tick boxes, the file selector's browse button and the corner
    resizer in the plug-in's own style. Every size is a fraction of the control's bounds. */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        /** The backdrop behind a control, looked up through the parents; a disabled control is veiled with
            it at half alpha. */
        backdropColourId = -1,
        /** The colour waveforms are drawn in. */
        waveformColourId = -2
    };

    CustomLookAndFeel();

    /** Stores the palette and writes it into the colour ids; repaints nothing itself. */
    void setTheme(const Colors& newTheme);
    const Colors& getTheme() const noexcept { return theme; }

    /** Covers a disabled component with its backdrop colour at half alpha. */
    static void drawDisabledVeil(juce::Graphics& g, juce::Component& component);

    juce::Path getTickShape(float height) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow(juce::Graphics&, int width, int height, bool isScrollUpArrow) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    void drawLabel(juce::Graphics&, juce::Label&) override;

    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;

    juce::Button* createFilenameComponentBrowseButton(const juce::String& text) override;
    void layoutFilenameComponent(juce::FilenameComponent&, juce::ComboBox* filenameBox,
                                 juce::Button* browseButton) override;

    void drawCornerResizer(juce::Graphics&, int width, int height, bool isMouseOver,
                           bool isMouseDragging) override;

protected:
    Colors theme{};
};
