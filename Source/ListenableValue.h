#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

template <typename T>
class ListenableValue;

/** Told synchronously, on the storing thread, whenever a value is stored. */
template <typename T>
class ValueListener
{
public:
    virtual ~ValueListener() = default;
    virtual void valueChanged(ListenableValue<T>& source, T newValue) = 0;
};

/** A value that any thread may load and store and that tells its listeners about every store. */
template <typename T>
class ListenableValue
{
public:
    virtual ~ListenableValue() = default;
    virtual T load() const = 0;
    virtual ListenableValue& store(T newValue) = 0;
    virtual void addListener(ValueListener<T>* listener) = 0;
    virtual void removeListener(ValueListener<T>* listener) = 0;
    virtual ListenableValue& operator=(T newValue) = 0;
};

namespace detail
{
/** The listeners of one value. Any thread may store while the message thread adds or removes listeners (a
    view built or destroyed with the window while a host restores a state on its own thread): a store walks
    an unchanging list and takes no lock; a change publishes a new list and waits until no store is still
    walking the old one, so that once `remove` returns the listener is never called again. A listener must
    therefore not add or remove listeners of the value that is calling it. */
template <typename T>
class ListenerList
{
public:
    using Listeners = std::vector<ValueListener<T>*>;

    ListenerList() = default;
    ~ListenerList() { delete current.load(); }

    void add(ValueListener<T>* listener)
    {
        const juce::ScopedLock sl(changeLock);
        auto next = std::make_unique<Listeners>(*current.load());
        next->push_back(listener);
        publish(std::move(next));
    }

    void remove(ValueListener<T>* listener)
    {
        const juce::ScopedLock sl(changeLock);
        auto next = std::make_unique<Listeners>(*current.load());
        next->erase(std::remove(next->begin(), next->end(), listener), next->end());
        publish(std::move(next));
    }

    template <typename Fn>
    void forEach(Fn&& fn) const
    {
        // Counted before the list is taken: a change that sees no store under way has nothing to wait for,
        // and a store counted after that change's check takes the new list.
        walking.fetch_add(1);
        for (auto* listener : *current.load())
            fn(*listener);
        walking.fetch_sub(1);
    }

private:
    void publish(std::unique_ptr<Listeners> next)
    {
        std::unique_ptr<const Listeners> old(current.exchange(next.release()));
        while (walking.load() != 0)
            std::this_thread::yield();
    }

    std::atomic<const Listeners*> current{new Listeners()};
    mutable std::atomic<int> walking{0};
    juce::CriticalSection changeLock;

    JUCE_DECLARE_NON_COPYABLE(ListenerList)
};
} // namespace detail

/** An atomic int or bool: loads and stores never lock or allocate. */
template <typename T>
class ListenableAtomic final : public ListenableValue<T>
{
public:
    explicit ListenableAtomic(T initial = T{}) : value(initial) {}

    T load() const override { return value.load(); }

    ListenableAtomic& store(T newValue) override
    {
        value.exchange(newValue);
        listeners.forEach([&](ValueListener<T>& l) { l.valueChanged(*this, newValue); });
        return *this;
    }

    void addListener(ValueListener<T>* listener) override { listeners.add(listener); }
    void removeListener(ValueListener<T>* listener) override { listeners.remove(listener); }
    ListenableAtomic& operator=(T newValue) override { return store(newValue); }

private:
    std::atomic<T> value;
    detail::ListenerList<T> listeners;
};

/** A string or string list behind a lock; each listener is handed its own copy, outside the lock. */
template <typename T>
class ListenableMutex final : public ListenableValue<T>
{
public:
    explicit ListenableMutex(T initial = T{}) : value(std::move(initial)) {}

    T load() const override
    {
        const juce::ScopedLock sl(lock);
        return value;
    }

    ListenableMutex& store(T newValue) override
    {
        {
            const juce::ScopedLock sl(lock);
            value = newValue;
        }
        listeners.forEach([&](ValueListener<T>& l) { l.valueChanged(*this, T(newValue)); });
        return *this;
    }

    void addListener(ValueListener<T>* listener) override { listeners.add(listener); }
    void removeListener(ValueListener<T>* listener) override { listeners.remove(listener); }
    ListenableMutex& operator=(T newValue) override { return store(std::move(newValue)); }

private:
    juce::CriticalSection lock;
    T value;
    detail::ListenerList<T> listeners;
};
