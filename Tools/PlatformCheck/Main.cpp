// Checks how the track-path poll recognises the loaded file on this platform: by the file system's identity,
// whatever the spelling of the path, and without a heap allocation on the audio thread; and which audio
// systems the recording device manager offers.
//
//   tovrel-platform-check FOLDER      (a writable folder for the check's files)

#include "ReaperTrackPath.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>

namespace
{
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
int failures = 0;

void expect(bool condition, const juce::String& what)
{
    std::cout << (condition ? "  ok    " : "  FAIL  ") << what << "\n";
    failures += condition ? 0 : 1;
}

bool same(const juce::String& loaded, const juce::String& track)
{
    ReaperFilePath path;
    path = loaded;
    return path.tryIsSameFile(track.toRawUTF8()).value_or(false);
}

/** The path as a user might type it differently: other case and other separators on Windows. */
juce::String otherSpelling(const juce::File& file)
{
#if JUCE_WINDOWS
    return file.getFullPathName().toUpperCase().replaceCharacter('\\', '/');
#else
    return file.getParentDirectory().getFullPathName() + "/./" + file.getFileName();
#endif
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tovrel-platform-check FOLDER\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory()
                            .getChildFile(juce::String(argv[1]))
                            .getChildFile("platform-check");
    folder.deleteRecursively();
    folder.createDirectory();

    const auto sample = folder.getChildFile("Sample One.wav");
    const auto copy = folder.getChildFile("Sample Copy.wav");
    const auto linked = folder.getChildFile("Sample Link.wav");
    const auto missing = folder.getChildFile("Missing.wav");
    sample.replaceWithText("same bytes");
    copy.replaceWithText("same bytes");
    std::error_code error;
    std::filesystem::create_hard_link(sample.getFullPathName().toStdString(),
                                      linked.getFullPathName().toStdString(), error);

    std::cout << "Platform check on " << juce::SystemStats::getOperatingSystemName() << " ("
              << folder.getFullPathName() << ")\n";
    expect(sample.getFileIdentifier() != 0, "an existing file has an identity");
    const auto path = sample.getFullPathName();
    expect(same(path, path), "the loaded file is recognised by its own path");
    expect(same(path, otherSpelling(sample)), "and by another spelling of it: " + otherSpelling(sample));
    expect(same(otherSpelling(sample), path), "also when the loaded path is spelled so");
    expect(!error && same(path, linked.getFullPathName()), "and through a hard link to it");
    expect(!same(path, copy.getFullPathName()), "a copy with the same bytes is another file");
    expect(!same(missing.getFullPathName(), path), "a missing loaded file is not the track's file");
    expect(!same(path, missing.getFullPathName()), "nor is a track file that is missing");

    // The audio callback compares the track's string with the loaded path: no heap allocation for that.
    for (const auto& track : {path, otherSpelling(sample), missing.getFullPathName()})
    {
        ReaperFilePath loaded;
        loaded = path;
        const auto before = allocations.load();
        const auto result = loaded.tryIsSameFile(track.toRawUTF8());
        const auto made = allocations.load() - before;
        expect(result.has_value() && made == 0,
               "the track-path comparison made " + juce::String(made) + " heap allocations for " + track);
    }

    // The recording device manager's audio systems.
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::AudioDeviceManager manager;
        juce::StringArray types;
        for (auto* type : manager.getAvailableDeviceTypes())
            types.add(type->getTypeName());
        std::cout << "  note  device types: " << types.joinIntoString(", ") << "\n";
#if JUCE_WINDOWS
        const juce::StringArray expected{"Windows Audio", "DirectSound"};
#else
        const juce::StringArray expected{"ALSA"};
#endif
        for (const auto& name : expected)
            expect(types.contains(name), "recording can use " + name);
    }

    folder.deleteRecursively();
    std::cout << (failures == 0 ? juce::String("Platform check: all as expected")
                                : "Platform check: " + juce::String(failures) + " not as expected")
              << "\n";
    return failures == 0 ? 0 : 1;
}
