#pragma once

#include <cstdint>

namespace umbra::detail
{

// umbra::stackBlur as compiled for any x86-64 (or other) processor: what runs where AVX2 is missing.
void stackBlurForAnyProcessor(std::uint8_t* pixels, int width, int height, int lineStride, int radius);

} // namespace umbra::detail
