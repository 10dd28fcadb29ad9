// Observable values: who hears a store, and what they get.

#include "TestSupport.h"

#include <thread>

namespace
{
// Keeps every notification in arrival order, the source's address and the value passed, so a test
// can count the calls a store caused and check where each came from.
template <typename T>
struct Recorder : ValueListener<T>
{
    void valueChanged(ListenableValue<T>& source, T newValue) override
    {
        sources.push_back(&source);
        values.push_back(newValue);
    }
    std::vector<ListenableValue<T>*> sources;
    std::vector<T> values;
};
} // namespace

// A store never compares with the current value: both store(5) and assigning 5 to a value that
// already holds 5 reach the listener, giving {5, 5}.
TEST(ListenableAtomic, StoringTheSameValueStillNotifies)
{
    ListenableAtomic<int> value{5};
    Recorder<int> listener;
    value.addListener(&listener);
    value.store(5);
    value = 5;
    EXPECT_EQ(listener.values, (std::vector<int>{5, 5}));
    EXPECT_EQ(listener.sources.front(), &value);
}

// Registration is not deduplicated, but removal is total. After two adds, one store gives listener
// two calls and other one. A single removeListener then drops both entries, so the next store
// leaves listener at 2 and brings other to 2.
TEST(ListenableAtomic, DoubleRegistrationCallsTwiceAndOneRemovalRemovesBoth)
{
    ListenableAtomic<bool> value;
    Recorder<bool> listener, other;
    value.addListener(&listener);
    value.addListener(&other);
    value.addListener(&listener);
    value.store(true);
    EXPECT_EQ(listener.values.size(), 2u);
    EXPECT_EQ(other.values.size(), 1u);

    value.removeListener(&listener);
    value.store(false);
    EXPECT_EQ(listener.values.size(), 2u);
    EXPECT_EQ(other.values.size(), 2u);
}

// Removing a listener that was never added leaves the list as it was; the store of 3 still reaches
// the registered listener and is kept.
TEST(ListenableAtomic, RemovingAStrangerChangesNothing)
{
    ListenableAtomic<int> value;
    Recorder<int> listener, stranger;
    value.addListener(&listener);
    value.removeListener(&stranger);
    value.store(3);
    EXPECT_EQ(listener.values, (std::vector<int>{3}));
    EXPECT_EQ(value.load(), 3);
}

// The listener parameter is taken by value. Mutator adds to its own copy and ends with three
// entries, while the stored list and the Recorder's copy keep only a and b.
TEST(ListenableMutex, EachListenerGetsItsOwnCopy)
{
    struct Mutator : ValueListener<juce::StringArray>
    {
        void valueChanged(ListenableValue<juce::StringArray>&, juce::StringArray list) override
        {
            list.add("changed by a listener");
            seen = list;
        }
        juce::StringArray seen;
    };
    ListenableMutex<juce::StringArray> value;
    Mutator first;
    Recorder<juce::StringArray> second;
    value.addListener(&first);
    value.addListener(&second);

    value.store(juce::StringArray{"a", "b"});
    EXPECT_EQ(value.load(), (juce::StringArray{"a", "b"}));
    EXPECT_EQ(second.values.front(), (juce::StringArray{"a", "b"}));
    EXPECT_EQ(first.seen.size(), 3);
}

// The new value is in place before listeners run, and a listener may call load on its source
// inside the callback. If load blocked during a notification, this test would hang.
TEST(ListenableMutex, ListenerMayLoadTheValueAgain)
{
    struct Reloader : ValueListener<juce::String>
    {
        void valueChanged(ListenableValue<juce::String>& source, juce::String) override
        {
            seen = source.load();
        }
        juce::String seen;
    };
    ListenableMutex<juce::String> value;
    Reloader listener;
    value.addListener(&listener);
    value.store("path");
    EXPECT_EQ(listener.seen, "path");
}

// The two strings differ in length and in letters, so a load that caught part of one store and
// part of another would equal neither and count as mixed. The writer stops after 20000 stores or
// once the reader has finished.
TEST(ListenableMutex, LoadsUnderConcurrentStoresReturnWholeStrings)
{
    ListenableMutex<juce::String> value;
    const juce::String a = juce::String::repeatedString("a", 4096);
    const juce::String b = juce::String::repeatedString("b", 8192);
    value.store(a);

    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 20000 && !stop; ++i)
                value.store(i % 2 == 0 ? b : a);
        });
    int mixed = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto seen = value.load();
        if (seen != a && seen != b)
            ++mixed;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
}

namespace
{
/** Views come and go with the window while a host thread stores (a restore): once `removeListener` returns,
    no store reaches the listener any more, and no store walks a list that is being changed. */
template <typename T>
void listenersComeAndGoWhileAnotherThreadStores(ListenableValue<T>& value, T a, T b)
{
    // Counts only the calls that arrive after its removed flag is set, which happens just after
    // removeListener has returned.
    struct Watch : ValueListener<T>
    {
        void valueChanged(ListenableValue<T>&, T) override
        {
            if (removed.load())
                ++callsAfterRemoval;
        }
        std::atomic<bool> removed{false};
        std::atomic<int> callsAfterRemoval{0};
    };
    constexpr int rounds = 3000;
    std::vector<std::unique_ptr<Watch>>
        watches; // all kept alive, so that a late call is counted, not a crash
    for (int i = 0; i < rounds; ++i)
        watches.push_back(std::make_unique<Watch>());
    // Stays registered for the whole run, so every store walks a non-empty list while watches are
    // added and removed around it.
    Watch resident;
    value.addListener(&resident);

    std::atomic<bool> storing{true};
    std::thread host(
        [&]
        {
            for (int i = 0; storing; ++i)
                value.store(i % 2 == 0 ? a : b);
        });
    for (int i = 0; i < rounds; ++i)
    {
        auto& watch = *watches[(size_t)i];
        value.addListener(&watch);
        // Gives the host thread room to store while the watch is registered, so a removal can race
        // a notification in progress.
        std::this_thread::yield();
        value.removeListener(&watch);
        watch.removed = true;
    }
    // The host thread is stopped and joined before the resident is removed and the counts are
    // read, so no store can still be running.
    storing = false;
    host.join();
    value.removeListener(&resident);

    int late = 0;
    for (const auto& watch : watches)
        late += watch->callsAfterRemoval.load();
    EXPECT_EQ(late, 0);
}
} // namespace

// The same check runs on both kinds of value: an atomic int and a mutex-guarded string.
TEST(ListenableAtomic, ListenersComeAndGoWhileAnotherThreadStores)
{
    ListenableAtomic<int> value;
    listenersComeAndGoWhileAnotherThreadStores(value, 1, 2);
}

TEST(ListenableMutex, ListenersComeAndGoWhileAnotherThreadStores)
{
    ListenableMutex<juce::String> value;
    listenersComeAndGoWhileAnotherThreadStores(value, juce::String("a"), juce::String("b"));
}

// A default-constructed State holds zero in every numeric field, false in every flag and empty
// strings, and its two key constants keep their exact texts.
TEST(PluginState, FreshStateIsEmpty)
{
    PluginParameters::State state;
    for (auto* field : {&state.width, &state.height, &state.viewStart, &state.viewEnd, &state.primaryChannel,
                        &state.sampleStart, &state.sampleEnd, &state.loopStart, &state.loopEnd})
        EXPECT_EQ(field->load(), 0);
    for (auto* field : {&state.usingFileReference, &state.pinView, &state.showFx, &state.darkMode})
        EXPECT_FALSE(field->load());
    EXPECT_TRUE(state.filePath.load().isEmpty());
    EXPECT_TRUE(state.sampleHash.load().isEmpty());
    EXPECT_TRUE(state.recentFiles.load().isEmpty());
    EXPECT_EQ(PluginParameters::State::RECENT_FILES, "Recent Files");
    EXPECT_EQ(PluginParameters::State::SAVED_DEVICE_SETTINGS, "Saved Device Settings");
}
