#pragma once

#include "CustomHelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** An icon button in one colour, drawn at half alpha and with the normal cursor while disabled. */
class CustomShapeButton : public juce::ShapeButton, public CustomHelpTextProvider
{
public:
    CustomShapeButton(juce::Colour colour, const juce::Path& shape, CustomHelpTextDisplay* display);

    /** Changes the shape's colour (at half alpha while disabled). */
    void setShapeColour(juce::Colour newColour);

    void enablementChanged() override;
    /** A button put into a disabled parent (a file selector's, rebuilt when the palette changes) takes the
        disabled colour at once. */
    void parentHierarchyChanged() override;

    juce::Colour colour;
    juce::MouseCursor savedCursor;

private:
    void applyColour();

    // Whether savedCursor holds the cursor from before disabling; a button disabled twice keeps the first.
    bool cursorSaved = false;
};
