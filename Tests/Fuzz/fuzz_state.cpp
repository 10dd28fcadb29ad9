// Feeds arbitrary bytes to the plug-in as a saved state.
//
//   build-asan/Tests/Fuzz/fuzz_state Tests/Fuzz/corpus/state

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    harness.processor->setStateInformation(data, (int)size);
    harness.settle();
    harness.play();
    juce::MemoryBlock saved;
    harness.processor->getStateInformation(saved);
    return 0;
}
