// The "FX Ordering" value and the order of the four effects: every one of the 24 orders has its own value.

#include "PluginParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

// `std::next_permutation` visits all 24 orders only when it starts from the ascending one.
// Reaching 24 therefore also shows that the four effect values ascend in this order.
TEST(FxOrderCodes, TheTwentyFourOrdersAreNumberedInLexicographicOrderBothWays)
{
    std::array<int, 4> order{PluginParameters::DISTORTION, PluginParameters::CHORUS, PluginParameters::REVERB,
                             PluginParameters::EQ};
    int expected = 0;
    do
    {
        EXPECT_EQ(PluginParameters::encodeFxPermutation(order), expected);
        EXPECT_EQ(PluginParameters::decodeFxPermutation(expected), order) << expected;
        ++expected;
    } while (std::next_permutation(order.begin(), order.end()));
    // Had the starting array not been in ascending order, the loop would stop early and this count
    // would fall short of 24.
    EXPECT_EQ(expected, 24);
}

TEST(FxOrderCodes, KnownOrders)
{
    using namespace PluginParameters;
    EXPECT_EQ(encodeFxPermutation({DISTORTION, CHORUS, REVERB, EQ}), 0);
    // With chorus first and the rest in order, the code is 1 * 3! = 6. The fully reversed order is
    // the last code, 23.
    EXPECT_EQ(encodeFxPermutation({CHORUS, DISTORTION, REVERB, EQ}), 6);
    EXPECT_EQ(encodeFxPermutation({EQ, REVERB, CHORUS, DISTORTION}), 23);
    // This order's code is 2 * 6 + 0 + 0 = 12. It formats as the effects' initials in order.
    EXPECT_EQ(formatPermValue(encodeFxPermutation({REVERB, DISTORTION, CHORUS, EQ}), 0), "RDCE");
}
