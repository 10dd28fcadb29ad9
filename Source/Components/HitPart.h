#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>
#include <span>

/** One draggable part of a view, offered to the closest-part rule. */
struct HitPart
{
    int id = 0; // > 0; 0 stands for "nothing"
    juce::Rectangle<float> area;
    int priority = 0;
};

/** How far a part may lie from the pointer, in pixels, and still be picked. */
inline constexpr float HIT_PART_REACH = 10.0f;

/** Euclidean distance from a point to a rectangle: 0 inside it or on its edge, else to its nearest edge or
    corner. A rectangle of zero width (a strip) works as a line. */
inline float distanceToArea(juce::Rectangle<float> area, float x, float y) noexcept
{
    const float dx = std::max({area.getX() - x, 0.0f, x - area.getRight()});
    const float dy = std::max({area.getY() - y, 0.0f, y - area.getBottom()});
    return std::sqrt(dx * dx + dy * dy);
}

/** The part under the pointer at (x, y): of the parts within reach, the one of highest priority; at equal
    priority the earlier one, unless a later one is strictly closer. Returns the part's id, 0 for none. */
inline int findClosestPart(std::span<const HitPart> parts, int x, int y) noexcept
{
    int bestId = 0;
    int bestPriority = -1;
    float bestDistance = std::numeric_limits<float>::infinity();

    for (const auto& part : parts)
    {
        const float d = distanceToArea(part.area, (float)x, (float)y);
        if (d > HIT_PART_REACH)
            continue;
        if (part.priority > bestPriority || (part.priority == bestPriority && d < bestDistance))
        {
            bestId = part.id;
            bestPriority = part.priority;
            bestDistance = d;
        }
    }
    return bestId;
}
