#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Which file a path names, as the file system knows it, asked without allocating: the same number that
    juce::File::getFileIdentifier gives (0 for a path that names no existing file), so that two spellings of
    one file, or two hard links to it, have the same identity. juce::File allocates to find it on Windows,
    where a path must be turned into UTF-16 and normalised; this asks the system with the path as it is. */
namespace fileidentity
{
/** The identity of the file at `utf8Path` (absolute, or relative to the working folder). Paths longer than
    `maxPathLength` UTF-8 bytes name no file here. Does not allocate. */
juce::uint64 of(const char* utf8Path) noexcept;
constexpr int maxPathLength = 2048;

/** A path kept in the form the system takes, so that asking for its identity later does not allocate. */
class NativePath
{
public:
    NativePath() = default;
    explicit NativePath(const juce::String& path); // allocates

    /** The identity of the file the path names now. Does not allocate. */
    juce::uint64 identity() const noexcept;

private:
#if JUCE_WINDOWS
    std::wstring text;
#else
    std::string text;
#endif
};
} // namespace fileidentity
