#include "StackBlurPaths.h"

#include <umbra/StackBlur.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

// Straight from the definition: every result is a full weighted sum over the clamped neighbourhood. The
// columns go first and keep 4 bits more than 8 (floor(16 S / (r + 1)^2)); the rows then truncate to 8 bits
// (floor(S / (16 (r + 1)^2))).
std::vector<std::uint8_t> referenceBlur(const std::vector<std::uint8_t>& pixels, int width, int height,
                                        int stride, int r)
{
    const auto weighted = [r](int i, int length, auto value)
    {
        std::uint32_t sum = 0;
        for (int k = -r; k <= r; ++k)
            sum += std::uint32_t(r + 1 - std::abs(k)) * value(std::clamp(i + k, 0, length - 1));
        return sum;
    };
    const auto weights = std::uint32_t((r + 1) * (r + 1));

    std::vector<std::uint32_t> columns(size_t(width * height));
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            columns[size_t(y * width + x)] =
                16 * weighted(y, height, [&](int j) { return pixels[size_t(j * stride + x)]; }) / weights;

    auto out = pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(y * stride + x)] = std::uint8_t(
                weighted(x, width, [&](int j) { return columns[size_t(y * width + j)]; }) / (16 * weights));
    return out;
}

struct BlurCase
{
    int width, height, padding, radius;
    const char* what;
};

class StackBlurMatchesDefinition : public testing::TestWithParam<BlurCase>
{
};

TEST_P(StackBlurMatchesDefinition, OnRandomValues)
{
    const auto c = GetParam();
    const int stride = c.width + c.padding;
    std::mt19937 random(std::uint32_t(c.width * 7919 + c.height * 31 + c.radius));
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<std::uint8_t> pixels(size_t(stride * c.height));
    for (auto& p : pixels)
        p = std::uint8_t(value(random));
    // Some runs of the extremes, where rounding errors would show first.
    for (size_t i = 0; i < pixels.size() / 3; ++i)
        pixels[i] = (i / 5) % 2 == 0 ? 255 : 0;

    const int clamped = std::clamp(c.radius, 0, 254);
    const auto expected = clamped == 0 ? pixels : referenceBlur(pixels, c.width, c.height, stride, clamped);
    // The blur this processor runs, and the one for processors without AVX2.
    auto plain = pixels;
    umbra::stackBlur(pixels.data(), c.width, c.height, stride, c.radius);
    umbra::detail::stackBlurForAnyProcessor(plain.data(), c.width, c.height, stride, c.radius);

    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < stride; ++x)
        {
            const auto i = size_t(y * stride + x);
            ASSERT_EQ(int(pixels[i]), int(expected[i])) << c.what << " at (" << x << ", " << y << ")";
            ASSERT_EQ(int(plain[i]), int(expected[i]))
                << c.what << " (any processor) at (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StackBlurMatchesDefinition,
    testing::Values(BlurCase{1, 1, 0, 1, "a single pixel"}, BlurCase{1, 23, 3, 3, "one column"},
                    BlurCase{23, 1, 1, 3, "one row"}, BlurCase{9, 9, 0, 2, "small square"},
                    BlurCase{5, 3, 3, 254, "largest radius on a tiny image"},
                    BlurCase{40, 33, 0, 1, "smallest radius, rows not a whole number of strips"},
                    BlurCase{70, 64, 2, 16, "radius 16"},
                    BlurCase{300, 7, 0, 100, "wide, radius beyond height"},
                    BlurCase{17, 300, 5, 40, "tall, radius beyond width"},
                    BlurCase{30, 30, 0, 400, "radius clamped to 254"}, BlurCase{12, 12, 4, 0, "radius 0"},
                    BlurCase{12, 12, 0, -3, "negative radius"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The values of the known case: a 3 x 3 square of full coverage in a 9 x 9 image at radius 2. The weights
// are 1 2 3 2 1 over 9 per pass: the first pixel beyond an edge gets 3/9 x 7/9 = 21/81 of 255, the second
// 7/81, the third nothing, the diagonal corner 3/9 x 3/9 = 1/9, and the centre 7/9 x 7/9, each truncated.
TEST(StackBlur, KnownSquare)
{
    std::vector<std::uint8_t> pixels(81, 0);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x)
            pixels[size_t(y * 9 + x)] = 255;
    umbra::stackBlur(pixels.data(), 9, 9, 9, 2);

    struct Expected
    {
        int x, y, value;
    };
    for (const auto e : {Expected{4, 4, 154}, Expected{6, 4, 66}, Expected{7, 4, 22}, Expected{8, 4, 0},
                         Expected{2, 4, 66}, Expected{4, 1, 22}, Expected{4, 0, 0}, Expected{6, 6, 28},
                         Expected{2, 2, 28}, Expected{7, 7, 3}, Expected{8, 8, 0}, Expected{5, 5, 113}})
        EXPECT_EQ(int(pixels[size_t(e.y * 9 + e.x)]), e.value) << "at (" << e.x << ", " << e.y << ")";
}

// A flat image is a fixed point: the sums reach exactly value x (r + 1)^2, the edge of the division.
TEST(StackBlur, FlatImagesStayFlat)
{
    for (const int value : {0, 1, 128, 254, 255})
        for (const int radius : {1, 2, 16, 127, 254})
        {
            std::vector<std::uint8_t> pixels(size_t(37 * 29), std::uint8_t(value));
            umbra::stackBlur(pixels.data(), 37, 29, 37, radius);
            ASSERT_TRUE(std::all_of(pixels.begin(), pixels.end(), [&](auto p) { return p == value; }))
                << "value " << value << ", radius " << radius;
        }
}

TEST(StackBlur, ImagesOfOtherFormatsAreLeftAlone)
{
    juce::Image argb(juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    argb.setPixelAt(4, 4, juce::Colours::white);
    umbra::stackBlur(argb, 2);
    EXPECT_EQ(argb.getPixelAt(4, 4), juce::Colours::white);
    EXPECT_EQ(argb.getPixelAt(3, 4).getARGB(), 0u);

    juce::Image mask(juce::Image::SingleChannel, 8, 8, true, juce::SoftwareImageType());
    mask.setPixelAt(4, 4, juce::Colours::white);
    umbra::stackBlur(mask, 1);
    EXPECT_EQ(mask.getPixelAt(4, 4).getAlpha(), 63); // 255 x 2/4 x 2/4, truncated
    EXPECT_EQ(mask.getPixelAt(3, 3).getAlpha(), 15); // 255 x 1/4 x 1/4, truncated
}

} // namespace
