// Feeds arbitrary bytes to the sample loader as an audio file; the first byte picks the file extension.
//
//   build-asan/Tests/Fuzz/fuzz_audio_file Tests/Fuzz/corpus/audio

#include "FuzzSupport.h"

namespace
{
/** This process's folder for the input file, removed when the fuzzer ends (a crash leaves it behind). */
struct InputFolder
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("tovrel-fuzz-" + juce::String(getpid()));
    InputFolder() { folder.createDirectory(); }
    ~InputFolder() { folder.deleteRecursively(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    static const InputFolder inputs; // made after the harness, so removed before it
    static const char* const extensions[] = {".wav", ".aiff", ".flac", ".ogg"};

    if (size == 0)
        return 0;
    const auto file = inputs.folder.getChildFile(juce::String("input") + extensions[data[0] % 4]);
    file.replaceWithData(data + 1, size - 1);

    harness.processor->loadSampleFromPath(file.getFullPathName(), true, "", false, [](bool) {});
    harness.settle();
    harness.play();
    return 0;
}
