#pragma once

// What the state tests share: saving into and restoring from a block, and reading the bounds and parameters
// a state carries.

#include "TestSupport.h"

#include <functional>

namespace statetests
{
using testsupport::makeProcessor;
using testsupport::makeSignal;

inline juce::MemoryBlock save(TovrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

inline void restore(TovrelAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), (int)block.getSize());
}

inline float parameterValue(TovrelAudioProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

inline void setParameter(TovrelAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** A saved state with a small embedded sample, and its tree for editing. */
struct SavedState
{
    SavedState()
    {
        auto source = makeProcessor();
        auto sample = makeSignal(2, 800, 48000.0);
        source->loadSample(sample, 48000, true, "");
        setParameter(*source, "Semitone Tuning", 3.0f);
        block = save(*source);
        parsed = hostkit::parseStateBlock(block);
    }

    juce::MemoryBlock withTree(const std::function<void(juce::ValueTree&)>& edit) const
    {
        auto tree = parsed.tree.createCopy();
        edit(tree);
        return hostkit::makeStateBlock(tree, parsed.wav);
    }

    juce::MemoryBlock block;
    hostkit::StateBlock parsed;
};

/** A processor holding a known sample, to see that bad input leaves it in place. */
inline std::unique_ptr<TovrelAudioProcessor> processorWithSample()
{
    auto processor = makeProcessor();
    auto previous = makeSignal(1, 321, 48000.0, 5);
    processor->loadSample(previous, 48000, true, "");
    return processor;
}
} // namespace statetests
