#pragma once

#include <umbra/detail/ShadowCache.h>

#include <cstdint>

namespace umbra::detail
{

// Draws the composite with its top-left at `position` (in the context's coordinates) by blending its pixels
// straight into the image under `g`, exactly as JUCE's software renderer would draw the image: when `g` is
// that renderer with nothing but a whole-pixel translation, a clip made of rectangles and an ARGB image to
// draw on. Otherwise draws nothing and returns false.
bool drawDirectly(juce::Graphics& g, const Composite& composite, juce::Point<int> position);

// Blends `count` premultiplied ARGB pixels over others with juce::PixelARGB::blend's arithmetic.
void blendOver(std::uint32_t* destination, const std::uint32_t* source, int count);
// The same as blendOver does where AVX2 is missing.
void blendOverWithoutAvx2(std::uint32_t* destination, const std::uint32_t* source, int count);

} // namespace umbra::detail
