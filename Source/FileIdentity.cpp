/*
 * Finds a file's identity number from its path through the system's own calls, with the path
 * either converted into a stack buffer or kept ready in NativePath. Every failure, from a null or
 * overlong path to a missing file, yields 0.
 */
#include "FileIdentity.h"

#include <cstring>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fileidentity
{
namespace
{
#if JUCE_WINDOWS
juce::uint64 identityOfWide(const wchar_t* path) noexcept
{
    if (path == nullptr || path[0] == 0)
        return 0;
    // The same access JUCE asks for, so that the same files are found.
    const auto handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    juce::uint64 result = 0;
    if (GetFileInformationByHandle(handle, &info))
        result = ((juce::uint64)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    CloseHandle(handle);
    return result;
}
#else
juce::uint64 identityOfUtf8(const char* path) noexcept
{
    if (path == nullptr || path[0] == 0)
        return 0;
    struct stat info;
    // The inode number; stat follows symbolic links.
    return stat(path, &info) == 0 ? (juce::uint64)info.st_ino : 0;
}
#endif
} // namespace

juce::uint64 of(const char* utf8Path) noexcept
{
    if (utf8Path == nullptr || std::strlen(utf8Path) > (size_t)maxPathLength)
        return 0;
#if JUCE_WINDOWS
    // A UTF-8 path never needs more UTF-16 units than it has bytes.
    wchar_t wide[maxPathLength + 1];
    // Length -1 converts the terminating zero too; a failed conversion counts as no file.
    if (MultiByteToWideChar(CP_UTF8, 0, utf8Path, -1, wide, maxPathLength + 1) == 0)
        return 0;
    return identityOfWide(wide);
#else
    return identityOfUtf8(utf8Path);
#endif
}

NativePath::NativePath(const juce::String& path)
#if JUCE_WINDOWS
    : text(path.toWideCharPointer())
#else
    : text(path.toStdString())
#endif
{
}

juce::uint64 NativePath::identity() const noexcept
{
#if JUCE_WINDOWS
    return identityOfWide(text.c_str());
#else
    return identityOfUtf8(text.c_str());
#endif
}
} // namespace fileidentity
