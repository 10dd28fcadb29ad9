#pragma once

#include <juce_core/juce_core.h>

/** Keys of the component properties through which controls carry extra display data. */
namespace ComponentProps
{
/** Unit text shown after a rotary's value. */
inline const juce::Identifier ROTARY_UNIT{"props_unit"};
/** Unit text shown instead of ROTARY_UNIT when the value is 1000 or more. */
inline const juce::Identifier ROTARY_GREATER_UNIT{"greater_unit"};
/** A ReferenceCountedPath with an icon drawn inside the rotary in place of the unit. */
inline const juce::Identifier ROTARY_ICON{"label_icon"};
/** The parameter ID that heads a rotary's help text. */
inline const juce::Identifier ROTARY_PARAMETER_NAME{"parameter_name"};
/** Present on a label whose text is cut with an ellipsis when it does not fit. */
inline const juce::Identifier LABEL_ELLIPSES{"label_ellipses"};
} // namespace ComponentProps
