/*
 * Sets the owner's help text and refreshes the display only when the text changed while the mouse
 * was over the owner.
 */
#include "CustomHelpText.h"

void CustomHelpTextProvider::setCustomHelpText(const juce::String& newText)
{
    const bool changed = newText != owner->getHelpText();
    owner->setHelpText(newText);

    if (changed && helpTextDisplay != nullptr && owner->isMouseOverOrDragging(false))
        helpTextDisplay->helpTextChanged(getCustomHelpText());
}
