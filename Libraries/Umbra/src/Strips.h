#pragma once

#include <cstddef>
#include <cstdint>

// Turning rows of an image into the lanes of a strip and back, for the blur's pass along the rows: in a strip
// of `rows` rows, pixel x of row l is at strip[x * rows + l].
namespace umbra::detail
{

void toStrip(const std::uint16_t* image, std::ptrdiff_t lineStride, int width, int rows,
             std::uint16_t* strip);
void fromStrip(const std::uint8_t* strip, int width, int rows, std::uint8_t* image,
               std::ptrdiff_t lineStride);

} // namespace umbra::detail
