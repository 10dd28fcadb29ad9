#pragma once

#include <juce_core/juce_core.h>

/** The answer of the module's compatibility class: a JSON array with one {"New": ..., "Old": [...]} entry for
    a class that replaces earlier ones. Hosts' module-info readers require every "Old" list to name at least
    one class, so a class that replaces nothing has no entry at all, and the answer is then "[]". Class IDs
    are written as 32 hex digits. */
inline juce::String makeCompatibilityJson(const juce::String& newClassId,
                                          const juce::StringArray& replacedClassIds)
{
    if (replacedClassIds.isEmpty())
        return "[]";

    juce::StringArray quoted;
    for (const auto& id : replacedClassIds)
        quoted.add(id.quoted());
    return "[{\"New\": " + newClassId.quoted() + ", \"Old\": [" + quoted.joinIntoString(", ") + "]}]";
}
