#pragma once

#include "CustomSamplerVoice.h"

#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

/** The processor's voices: a fixed number of slots, all filled once the pool is first built.

    The pool is rebuilt (on a host thread, under the processor's sample lock) while the views read it on the
    message thread without any lock: each slot is published on its own, so a reader sees in every slot either
    the voice that was there or its replacement, fully built, and the number of voices only ever goes from 0
   to `capacity`. The voices a rebuild replaces are handed back to the caller, who deletes them where no
   reader can still be looking at them. */
class VoicePool
{
public:
    static constexpr int capacity = 256;

    using Voices = std::vector<std::unique_ptr<CustomSamplerVoice>>;

    VoicePool() = default;
    ~VoicePool() = default;

    /** 0 before the pool is first built, `capacity` from then on. */
    int size() const noexcept { return count.load(std::memory_order_acquire); }

    /** The voice in slot `index`; nullptr outside 0 to size() - 1. */
    CustomSamplerVoice* operator[](int index) const noexcept
    {
        return juce::isPositiveAndBelow(index, size()) ? getUnchecked(index) : nullptr;
    }

    CustomSamplerVoice* getUnchecked(int index) const noexcept
    {
        return slots[(size_t)index].load(std::memory_order_acquire);
    }

    /** Fills every slot with a voice of `make(index)` and returns the voices that were there before (empty at
        the first build). */
    Voices rebuild(const std::function<std::unique_ptr<CustomSamplerVoice>(int)>& make)
    {
        Voices fresh;
        fresh.reserve((size_t)capacity);
        for (int i = 0; i < capacity; ++i)
            fresh.push_back(make(i));

        Voices replaced;
        replaced.reserve((size_t)capacity);
        for (size_t i = 0; i < (size_t)capacity; ++i)
        {
            slots[i].store(fresh[i].get(), std::memory_order_release);
            if (owned[i] != nullptr)
                replaced.push_back(std::move(owned[i]));
            owned[i] = std::move(fresh[i]);
        }
        count.store(capacity, std::memory_order_release);
        return replaced;
    }

    /** Walks the slots in order, reading each as it goes. */
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CustomSamplerVoice*;
        using difference_type = std::ptrdiff_t;
        using pointer = CustomSamplerVoice**;
        using reference = CustomSamplerVoice*;

        Iterator(const VoicePool& p, int i) noexcept : pool(&p), index(i) {}
        CustomSamplerVoice* operator*() const noexcept { return pool->getUnchecked(index); }
        Iterator& operator++() noexcept
        {
            ++index;
            return *this;
        }
        Iterator operator++(int) noexcept
        {
            auto before = *this;
            ++index;
            return before;
        }
        bool operator==(const Iterator& other) const noexcept { return index == other.index; }
        bool operator!=(const Iterator& other) const noexcept { return index != other.index; }

    private:
        const VoicePool* pool;
        int index;
    };

    Iterator begin() const noexcept { return {*this, 0}; }
    Iterator end() const noexcept { return {*this, size()}; }

private:
    std::array<std::atomic<CustomSamplerVoice*>, (size_t)capacity> slots{};
    std::atomic<int> count{0};
    // Who owns what the slots point at; only the builder and the destructor touch it.
    std::array<std::unique_ptr<CustomSamplerVoice>, (size_t)capacity> owned;

    JUCE_DECLARE_NON_COPYABLE(VoicePool)
};
