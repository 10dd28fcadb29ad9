#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace umbra
{

// Blurs 8-bit values in place with a stack blur: along the rows, then along the columns, each pass a
// triangular kernel of weights (r + 1 - |k|) / (r + 1)^2 for k in [-r, r], with the edge values repeated
// beyond the edges and each result truncated to 8 bits. A value spreads exactly `radius` pixels; the
// equivalent Gaussian has sigma = sqrt(r (r + 2) / 6). The radius is clamped to [0, 254]; 0 changes nothing.
// Costs the same per pixel whatever the radius.
void stackBlur(std::uint8_t* pixels, int width, int height, int lineStride, int radius);

// The same over a single-channel image (other formats are left alone).
void stackBlur(juce::Image& image, int radius);

} // namespace umbra
