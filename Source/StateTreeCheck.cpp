// Checks a saved value tree's bytes before JUCE's reader sees them.

#include "StateTreeCheck.h"

#include <cstring>

namespace
{
/** Walks JUCE's binary value-tree form, checking each count and length against the bytes that follow. */
class TreeBytesChecker
{
public:
    TreeBytesChecker(const void* data, size_t size) : bytes(static_cast<const juce::uint8*>(data)), end(size)
    {
    }

    // Bytes after the tree are allowed: only overrunning the end fails.
    bool isWellFormed() { return tree(0) && position <= end; }

private:
    static constexpr int maxDepth = 64;

    // Every step that advances position is checked against this first, so position never passes
    // end and this never wraps.
    size_t remaining() const { return end - position; }

    bool skip(size_t n)
    {
        if (n > remaining())
            return false;
        position += n;
        return true;
    }

    bool compressedInt(int& value)
    {
        if (remaining() < 1)
            return false;
        // The low seven bits give the byte count (at most 4), and the top bit is the sign,
        // followed by the magnitude little-endian. For example, 0x82 0x10 0x01 reads as -272.
        const auto sizeByte = bytes[position++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (size_t)numBytes > remaining())
            return false;
        juce::uint32 magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32)bytes[position++] << (8 * i);
        value = (sizeByte & 0x80) ? -(int)magnitude : (int)magnitude;
        return true;
    }

    // Every item takes at least one byte, so a count larger than the bytes left is rejected before
    // any loop runs on it.
    bool count(int& value) { return compressedInt(value) && value >= 0 && (size_t)value <= remaining(); }

    bool nonEmptyString()
    {
        const auto* start = bytes + position;
        // The search stays inside the remaining bytes. The string needs at least one character
        // before its terminator.
        const auto* terminator = static_cast<const juce::uint8*>(std::memchr(start, 0, remaining()));
        if (terminator == nullptr || terminator == start)
            return false;
        position += (size_t)(terminator - start) + 1;
        return true;
    }

    /** Mirrors JUCE's var reader exactly: it reads some types by their own size, whatever the length says. */
    bool value(int depth)
    {
        int numBytes = 0;
        if (depth > maxDepth || !compressedInt(numBytes))
            return false;
        // A length of zero or less holds no value and no marker byte.
        if (numBytes <= 0)
            return true;
        if ((size_t)numBytes > remaining())
            return false;

        enum Marker : juce::uint8
        {
            intValue = 1,
            boolTrue,
            boolFalse,
            doubleValue,
            text,
            int64Value,
            array,
            binary
        };
        switch (bytes[position++])
        {
        case intValue:
            return skip(4);
        case boolTrue:
        case boolFalse:
            return true;
        case doubleValue:
        case int64Value:
            return skip(8);
        case text:
        case binary:
            return skip((size_t)numBytes - 1);
        case array:
        {
            int items = 0;
            if (!count(items))
                return false;
            for (int i = 0; i < items; ++i)
                if (!value(depth + 1))
                    return false;
            return true;
        }
        // Unknown markers skip the rest of their declared length.
        default:
            return skip((size_t)numBytes - 1);
        }
    }

    bool tree(int depth)
    {
        int numProperties = 0, numChildren = 0;
        // A tree is a type name, a property count and its name/value pairs, then a child count and
        // that many child trees. maxDepth bounds the recursion for both nested trees and nested
        // arrays.
        if (depth > maxDepth || !nonEmptyString() || !count(numProperties))
            return false;
        for (int i = 0; i < numProperties; ++i)
            if (!nonEmptyString() || !value(0))
                return false;
        if (!count(numChildren))
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

    const juce::uint8* bytes;
    size_t end;
    size_t position = 0;
};

} // namespace

bool isWellFormedTreeData(const void* data, size_t size)
{
    return TreeBytesChecker(data, size).isWellFormed();
}
