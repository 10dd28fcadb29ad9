/*
 * Runs every registered Google Test with JUCE's GUI support initialised.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
