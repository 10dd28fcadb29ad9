#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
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
template <typename T>
class ListenerList
{
public:
    // Lists change only on the message thread, never while another thread stores into the value.
    void add(ValueListener<T>* listener) { listeners.push_back(listener); }

    void remove(ValueListener<T>* listener)
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }

    template <typename Fn>
    void forEach(Fn&& fn) const
    {
        for (auto* listener : listeners)
            fn(*listener);
    }

private:
    std::vector<ValueListener<T>*> listeners;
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
