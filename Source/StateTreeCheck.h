#pragma once

#include <juce_core/juce_core.h>

/** Whether `size` bytes hold one value tree in JUCE's binary form whose every count and length fits in the
    bytes that follow. JUCE's reader trusts them: a corrupted count makes it add billions of empty values or
    reserve gigabytes before it notices that the data has run out. Nothing is built on the way. */
bool isWellFormedTreeData(const void* data, size_t size);
