#pragma once

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <vector>

/** The visualisers' curves are sampled at one point every tenth of a pixel: the y of point j lies at
    x = j / 10. */
inline constexpr float curvePointsPerPixel = 10.0f;

/** The number of curve points of a view this wide: j = 0, 1, ... while j < 10 x width. */
inline int curvePointCount(float width)
{
    int count = 0;
    while ((float)count < curvePointsPerPixel * width)
        ++count;
    return count;
}

/** A path through the curve's points (y of point j at x = j / 10). Points within `tolerance` pixels of the
    line that passes over them are left out: the picture does not change, and a path of a few hundred
    segments in place of thousands strokes many times faster. */
inline juce::Path makeCurvePath(const std::vector<float>& ys, float tolerance = 0.05f)
{
    juce::Path path;
    if (ys.empty())
        return path;

    const auto pointAt = [&ys](size_t j)
    { return juce::Point<float>((float)j / curvePointsPerPixel, ys[j]); };
    auto anchor = pointAt(0);
    path.startNewSubPath(anchor);

    // The slopes from the anchor that pass within the tolerance of every point since it.
    constexpr float unbounded = std::numeric_limits<float>::infinity();
    float lowest = -unbounded, highest = unbounded;
    auto previous = anchor;
    for (size_t j = 1; j < ys.size(); ++j)
    {
        const auto point = pointAt(j);
        float run = point.x - anchor.x;
        const float slope = (point.y - anchor.y) / run;
        if (!(slope >= lowest && slope <= highest))
        {
            // A straight line to this point would miss one before it: the previous point stays.
            path.lineTo(previous);
            anchor = previous;
            lowest = -unbounded;
            highest = unbounded;
            run = point.x - anchor.x;
        }
        lowest = std::max(lowest, (point.y - tolerance - anchor.y) / run);
        highest = std::min(highest, (point.y + tolerance - anchor.y) / run);
        previous = point;
    }
    if (ys.size() > 1)
        path.lineTo(previous);
    return path;
}
