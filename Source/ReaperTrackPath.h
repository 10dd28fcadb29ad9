#pragma once

#include "FileIdentity.h"
#include "ReaperVST3Extensions.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>

/** The path last exchanged with the host's track. Loads, restores and recordings write it on their own
    threads; the audio callback compares it with the track's file without waiting for them and without ever
    holding the last reference to a string. */
class ReaperFilePath
{
public:
    ReaperFilePath() = default;

    ReaperFilePath& operator=(const juce::String& newPath)
    {
        fileidentity::NativePath native(newPath);
        {
            const juce::SpinLock::ScopedLockType hold(lock);
            store(newPath, native);
        }
        return *this;
    }

    /** Stores `newPath` unless another writer holds the path at this moment (then false, and nothing
        changes): the audio thread's way, which never waits. */
    bool tryAssign(const juce::String& newPath)
    {
        fileidentity::NativePath native(newPath);
        const juce::SpinLock::ScopedTryLockType hold(lock);
        if (!hold.isLocked())
            return false;
        store(newPath, native);
        return true;
    }

    ReaperFilePath& operator=(const char* newPath)
    {
        return *this = (newPath == nullptr ? juce::String() : juce::String::fromUTF8(newPath));
    }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        return path;
    }

    bool operator==(const juce::String& other) const { return get() == other; }
    bool operator==(const char* other) const { return get() == other; }
    friend std::ostream& operator<<(std::ostream& stream, const ReaperFilePath& value)
    {
        return stream << value.get().toStdString();
    }

    /** Changes with every write. */
    juce::uint32 getGeneration() const { return generation.load(std::memory_order_acquire); }

    /** How the file at a path compares with the file this path names, by the file system's identity. */
    enum class Comparison
    {
        busy,      // a writer holds the path at this moment: not compared
        sameFile,  // both name one existing file
        noFile,    // neither names an existing file
        otherFile, // they name different files, or only one of them names an existing file
    };

    /** Compares the file at `utf8Path` with the file this path names. Does not allocate, on any platform. */
    Comparison tryCompare(const char* utf8Path) const
    {
        const auto identity = fileidentity::of(utf8Path);
        const juce::SpinLock::ScopedTryLockType hold(lock);
        if (!hold.isLocked())
            return Comparison::busy;
        if (nativePath.identity() != identity)
            return Comparison::otherFile;
        return identity == 0 ? Comparison::noFile : Comparison::sameFile;
    }

    /** Whether the file at `utf8Path` is the file this path names (a path naming no file has identity 0, so
        two such paths count as the same). Nothing when a writer holds the path at this moment. Does not
        allocate, on any platform. */
    std::optional<bool> tryIsSameFile(const char* utf8Path) const
    {
        const auto comparison = tryCompare(utf8Path);
        if (comparison == Comparison::busy)
            return std::nullopt;
        return comparison != Comparison::otherFile;
    }

    /** What writers hold while they store a path (a test holds it to stand for a writer). */
    const juce::SpinLock& getWriteLock() const noexcept { return lock; }

private:
    void store(const juce::String& newPath, fileidentity::NativePath& native)
    {
        path = newPath;
        std::swap(nativePath, native);
        generation.fetch_add(1, std::memory_order_release);
    }

    juce::String path;
    fileidentity::NativePath nativePath;
    mutable juce::SpinLock lock;
    std::atomic<juce::uint32> generation{0};

    JUCE_DECLARE_NON_COPYABLE(ReaperFilePath)
};

/** The audio callback's look at the host's track. A track string that was already found to name the loaded
    file is recognised by its bytes, so an unchanged track costs no file-system lookup; comparing a changed
   one allocates nothing either, and only a load it starts builds a string. */
class ReaperTrackPoll
{
public:
    /** Calls `startLoad(path)` when the track names a file other than `loadedPath`'s. Audio thread only. */
    template <typename StartLoad>
    void poll(const ReaperVST3Extensions& extensions, const juce::String& key,
              const ReaperFilePath& loadedPath, StartLoad&& startLoad)
    {
        const auto generation = loadedPath.getGeneration();
        if (!extensions.readNamedConfigParam(key, text))
            return;
        if (hasConfirmed && generation == confirmedGeneration &&
            std::strcmp(text.data(), confirmed.data()) == 0)
            return;

        switch (loadedPath.tryCompare(text.data()))
        {
        case ReaperFilePath::Comparison::busy:
            return; // asked again at the next block
        case ReaperFilePath::Comparison::noFile:
            return; // not kept: the file the track names may appear later, and is then loaded
        case ReaperFilePath::Comparison::sameFile:
            confirmed = text;
            confirmedGeneration = generation;
            hasConfirmed = true;
            return;
        case ReaperFilePath::Comparison::otherFile:
            startLoad(juce::String::fromUTF8(text.data()));
            return;
        }
    }

private:
    ReaperVST3Extensions::TrackText text{};
    ReaperVST3Extensions::TrackText confirmed{};
    juce::uint32 confirmedGeneration = 0;
    bool hasConfirmed = false;
};
