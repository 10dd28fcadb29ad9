// The waveform view and the loop switches inside a saved state, for checks that restore many of them.

#include "HostKit.h"

namespace hostkit
{
namespace
{
// The switch ids in the order of switchesOf, so index i names the parameter node of the i-th
// switch.
const std::array<const char*, 3> switchIds{"Loop", "Loop With Start", "Loop With End"};

// Searches only the direct children of tree for the one whose "id" equals id; with none it returns
// an invalid tree, so a missing switch reads as off.
juce::ValueTree parameterNode(const juce::ValueTree& tree, const juce::String& id)
{
    for (auto child : tree)
        if (child.getProperty("id").toString() == id)
            return child;
    return {};
}

// Pointers into view, so the view must outlive the array; this is why the const toString works on
// a copy.
std::array<bool*, 3> switchesOf(SavedView& view)
{
    return {&view.looping, &view.loopWithStart, &view.loopWithEnd};
}

std::array<std::pair<const char*, int*>, 6> positionsOf(SavedView& view)
{
    return {{{"UI View Start", &view.viewStart},
             {"UI View End", &view.viewEnd},
             {"Sample Start", &view.sampleStart},
             {"Sample End", &view.sampleEnd},
             {"Loop Start", &view.loopStart},
             {"Loop End", &view.loopEnd}}};
}
} // namespace

juce::String SavedView::toString() const
{
    // A copy, because switchesOf and positionsOf need a view they can point into.
    auto copy = *this;
    juce::String text = juce::String("pin ") + (pinView ? "on" : "off");
    for (size_t i = 0; i < switchIds.size(); ++i)
        text << ", " << switchIds[i] << (*switchesOf(copy)[i] ? " on" : " off");
    for (const auto& [key, value] : positionsOf(copy))
        text << ", " << key << " " << *value;
    return text;
}

SavedView savedViewOf(const StateBlock& state)
{
    SavedView view;
    view.pinView = (bool)state.tree.getProperty("Pin View");
    for (size_t i = 0; i < switchIds.size(); ++i)
        *switchesOf(view)[i] = (double)parameterNode(state.tree, switchIds[i]).getProperty("value") >= 0.5;
    for (const auto& [key, value] : positionsOf(view))
        *value = (int)state.tree.getProperty(key);
    return view;
}

juce::MemoryBlock withSavedView(const StateBlock& state, const SavedView& view)
{
    auto tree = state.tree.createCopy();
    auto copy = view;
    tree.setProperty("Pin View", view.pinView, nullptr);
    for (size_t i = 0; i < switchIds.size(); ++i)
        parameterNode(tree, switchIds[i]).setProperty("value", *switchesOf(copy)[i] ? 1.0 : 0.0, nullptr);
    for (const auto& [key, value] : positionsOf(copy))
        tree.setProperty(key, *value, nullptr);
    // The state is rebuilt with the edited tree and the original WAV data.
    return makeStateBlock(tree, state.wav);
}

SavedView randomSavedView(juce::Random& random, int length)
{
    SavedView v;
    v.pinView = random.nextBool();
    v.looping = random.nextBool();
    v.loopWithStart = random.nextBool();
    v.loopWithEnd = random.nextBool();
    // The last sample index, at least 1 so that every range below is non-empty.
    const int last = juce::jmax(1, length - 1);
    v.viewStart = random.nextInt(juce::jmax(1, last / 2));
    // The view spans at least 61 samples unless clamped to last; with length 1000, viewStart is
    // below 499 and viewEnd is at most 999.
    v.viewEnd = juce::jmin(last, v.viewStart + 61 + random.nextInt(juce::jmax(1, last / 2)));
    v.sampleStart = random.nextInt(juce::jmax(1, last / 2));
    v.sampleEnd = juce::jmin(last, v.sampleStart + 1 + random.nextInt(juce::jmax(1, last / 2)));
    // loopStart is 0 or at most sampleStart.
    v.loopStart = random.nextBool() ? 0 : random.nextInt(v.sampleStart + 1);
    // loopEnd is last or lies from sampleEnd up to last; with sampleEnd 700 and last 999, it lies
    // in 700 to 999.
    v.loopEnd = random.nextBool() ? last : v.sampleEnd + random.nextInt(last - v.sampleEnd + 1);
    return v;
}
} // namespace hostkit
