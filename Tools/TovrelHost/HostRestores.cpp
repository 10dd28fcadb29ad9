/*
 * Builds states that differ from the current one only in their view, bounds and loop switches, and
 * restores them in order from a thread of its own while the message thread keeps dispatching. It
 * then reads the view from the state the plug-in saves and compares it with the last one restored.
 * Before comparing, it puts back the state it started from.
 */
#include "HostRestores.h"

#include "HostKit.h"

#include <atomic>
#include <thread>

juce::StringArray restoreFromAHostThread(juce::AudioPluginInstance& plugin, int count)
{
    const auto before = hostkit::getComponentState(plugin);
    const auto current = hostkit::parseStateBlock(hostkit::stripPrivateData(before));
    if (!current.valid)
        return {"the plug-in's state block is not readable"};
    // The sample's length, from the bounds that loading it set.
    const int length = (int)current.tree.getProperty("Sample End") + 1;
    if (length < 1000)
        return {"the loaded sample is too short to restore views of it"};

    // A fixed seed makes every run restore the same states.
    juce::Random random(26);
    std::vector<juce::MemoryBlock> states;
    // Random views come first, then two fixed ones; with a count below 2 only those two are
    // restored.
    for (int i = 0; i < count - 2; ++i)
        states.push_back(hostkit::withSavedView(current, hostkit::randomSavedView(random, length)));
    const int last = length - 1, tenth = length / 10;
    states.push_back(hostkit::withSavedView(
        current, {false, false, false, false, tenth / 2, last - tenth / 2, tenth, last - tenth, 0, last}));
    const hostkit::SavedView restored{
        true, true, true, true, tenth, last - tenth, 2 * tenth, last - 2 * tenth, 0, last};
    states.push_back(hostkit::withSavedView(current, restored));

    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            for (const auto& state : states)
                hostkit::setComponentState(plugin, state);
            done = true;
        });
    // Dispatching here lets message-thread work that each restore waits on go ahead.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(600); // whatever the restores posted

    const auto saved =
        hostkit::parseStateBlock(hostkit::stripPrivateData(hostkit::getComponentState(plugin)));
    const auto view = hostkit::savedViewOf(saved);

    // The window goes on as it was.
    hostkit::setComponentState(plugin, before);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

    // Only the view is compared; the sample and other properties are not.
    if (view == restored)
        return {};
    return {"after " + juce::String(count) + " restores on a host thread the plug-in saves " +
            view.toString() + "; restored " + restored.toString()};
}
