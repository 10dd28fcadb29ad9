#pragma once

// What the state tests share: saving into and restoring from a block, and reading the bounds and parameters
// a state carries.

#include "TestSupport.h"

#include <array>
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

inline void setBounds(TovrelAudioProcessor& p, int viewStart, int viewEnd, int start, int end, int loopStart,
                      int loopEnd)
{
    p.pluginState.viewStart.store(viewStart);
    p.pluginState.viewEnd.store(viewEnd);
    p.pluginState.sampleStart.store(start);
    p.pluginState.sampleEnd.store(end);
    p.pluginState.loopStart.store(loopStart);
    p.pluginState.loopEnd.store(loopEnd);
}

/** View start and end, sample start and end, loop start and end. */
inline std::array<int, 6> bounds(TovrelAudioProcessor& p)
{
    auto& s = p.pluginState;
    return {s.viewStart.load(), s.viewEnd.load(),   s.sampleStart.load(),
            s.sampleEnd.load(), s.loopStart.load(), s.loopEnd.load()};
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
