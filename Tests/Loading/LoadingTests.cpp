// Loading samples: real files in every readable format through the real loader threads, from any path and
// from two threads at once.

#include "LoadingSupport.h"

#include <thread>

using testsupport::loadAndWait;
using testsupport::makeProcessor;
using testsupport::makeSignal;
using testsupport::TempFolder;
using testsupport::writeAudioFile;

namespace
{
// One file format to write and read back: quality is passed to the writer alongside bits, and
// tolerance bounds the largest per-sample difference allowed between the written signal and the
// installed buffer.
struct FormatCase
{
    const char* name;
    const char* extension;
    const char* format;
    int bits;
    int quality;
    float tolerance; // lossy formats only come close
};

// Tolerances follow each format's resolution: a 16-bit step is 1/32768, about 3.1e-5, under
// 1.0e-4; a 24-bit step is about 1.2e-7, under 1.0e-6; 32-bit float must come back exactly, and
// only the lossy Ogg-Vorbis entry gets a wide 0.05.
const FormatCase formatCases[] = {
    {"wav16", ".wav", "WAV", 16, 0, 1.0e-4f},    {"wav24", ".wav", "WAV", 24, 0, 1.0e-6f},
    {"wav32float", ".wav", "WAV", 32, 0, 0.0f},  {"aiff16", ".aiff", "AIFF", 16, 0, 1.0e-4f},
    {"aiff24", ".aif", "AIFF", 24, 0, 1.0e-6f},  {"flac16", ".flac", "FLAC", 16, 0, 1.0e-4f},
    {"flac24", ".flac", "FLAC", 24, 0, 1.0e-6f}, {"ogg", ".ogg", "Ogg-Vorbis", 32, 8, 0.05f},
};

// A fixed four-frame stereo buffer whose two channels differ, so swapping them changes the data
// the hash sees; both hash tests below rely on these exact values.
juce::AudioBuffer<float> tinyStereo()
{
    juce::AudioBuffer<float> buffer(2, 4);
    const float ch0[] = {0.0f, 0.5f, -1.0f, 0.25f};
    const float ch1[] = {1.0f, -0.5f, 0.125f, 0.0f};
    buffer.copyFrom(0, 0, ch0, 4);
    buffer.copyFrom(1, 0, ch1, 4);
    return buffer;
}
} // namespace

class EveryFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(EveryFormat, LoadsInstallsAndResetsTheBounds)
{
    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp.file(juce::String("sample ") + c.name + c.extension);
    const auto signal = makeSignal(2, 12000, 44100.0);
    // The case name is streamed into the failure message, so a format the writer cannot produce
    // points at its own case.
    ASSERT_TRUE(writeAudioFile(file, signal, 44100.0, c.format, c.bits, c.quality)) << c.name;

    auto processor = makeProcessor();
    ASSERT_TRUE(loadAndWait(*processor, file));

    const auto& installed = processor->sampleBuffer;
    ASSERT_EQ(installed.getNumChannels(), 2);
    // At least rather than exactly 12000 frames: only the first 12000 are compared, so a decoder
    // returning extra frames still passes.
    ASSERT_GE(installed.getNumSamples(), 12000);
    EXPECT_LE(largestDifference(installed, signal, 12000), c.tolerance);
    EXPECT_EQ(processor->bufferSampleRate, 44100.0f);
    EXPECT_EQ(processor->samplerParameters.sampleRate, 44100);
    EXPECT_EQ(processor->pluginState.filePath.load(), file.getFullPathName());
    // The stored hash must match the installed buffer, not the written signal, since the lossy
    // format changes the data.
    EXPECT_EQ(processor->pluginState.sampleHash.load(), computeSampleHash(installed));
    EXPECT_EQ(processor->pluginState.sampleStart.load(), 0);
    // Bounds are inclusive frame indices, so a reset puts the end on the last frame, one less than
    // the frame count.
    EXPECT_EQ(processor->pluginState.sampleEnd.load(), installed.getNumSamples() - 1);
    EXPECT_EQ(processor->pluginState.loopStart.load(), 0);
    EXPECT_EQ(processor->pluginState.loopEnd.load(), installed.getNumSamples() - 1);
    EXPECT_FALSE(processor->sampleLoader.isLoading.load());
    EXPECT_TRUE(processor->canLoadFileExtension(file.getFullPathName()));
}

// The lambda names each instance after its case, so a failure shows which format broke.
INSTANTIATE_TEST_SUITE_P(Loading, EveryFormat, ::testing::ValuesIn(formatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SampleHash, IsTheMd5OfTheFloatDataChannelAfterChannel)
{
    // Digests computed independently of this code base.
    auto buffer = tinyStereo();
    EXPECT_EQ(computeSampleHash(buffer), "13a9d0ed7fb1ae6b05e7c2474df3a7d8");

    // Swapping the channels must change the digest, so the data is hashed in channel order.
    juce::AudioBuffer<float> swapped(2, 4);
    swapped.copyFrom(0, 0, buffer, 1, 0, 4);
    swapped.copyFrom(1, 0, buffer, 0, 0, 4);
    EXPECT_EQ(computeSampleHash(swapped), "e097364a3b81ccf9dad300d8a0b732cd");
}

TEST(SampleHash, LoadSampleStoresAGivenHashUnchangedOrComputesOne)
{
    auto processor = makeProcessor();
    auto buffer = tinyStereo();
    // With no hash given, one is computed from the buffer, and it matches the digest of the same
    // data in the test above.
    processor->loadSample(buffer, 48000, true, "");
    EXPECT_EQ(processor->pluginState.sampleHash.load(), "13a9d0ed7fb1ae6b05e7c2474df3a7d8");
    EXPECT_EQ(buffer.getNumSamples(), 0); // taken over

    auto again = tinyStereo();
    // A hash passed in is stored as given, with no check that it looks like an MD5.
    processor->loadSample(again, 48000, true, "not an md5 at all");
    EXPECT_EQ(processor->pluginState.sampleHash.load(), "not an md5 at all");
}

TEST(LoadSample, ResetTouchesBoundsAndLoopSwitchesOnlyWhenAsked)
{
    auto processor = makeProcessor();
    // All three loop switches start on, so the reset load below can be seen turning them off.
    for (const auto* id : {"Loop", "Loop With Start", "Loop With End"})
        processor->apvts.getParameter(id)->setValueNotifyingHost(1.0f);
    processor->pluginState.sampleStart.store(3);
    processor->pluginState.sampleEnd.store(7);
    processor->pluginState.loopEnd.store(9);

    auto keep = makeSignal(1, 1000, 48000.0);
    // With reset false, the bounds set before the load and the loop switch survive, even though
    // the new sample is 1000 frames long.
    processor->loadSample(keep, 48000, false, "");
    EXPECT_EQ(processor->pluginState.sampleStart.load(), 3);
    EXPECT_EQ(processor->pluginState.sampleEnd.load(), 7);
    EXPECT_EQ(processor->pluginState.loopEnd.load(), 9);
    EXPECT_TRUE(processor->samplerParameters.isLooping->get());

    auto reset = makeSignal(1, 1000, 48000.0);
    processor->loadSample(reset, 48000, true, "");
    EXPECT_EQ(processor->pluginState.sampleStart.load(), 0);
    // Reset bounds span the whole 1000-frame sample, 0 to 999 inclusive.
    EXPECT_EQ(processor->pluginState.sampleEnd.load(), 999);
    EXPECT_EQ(processor->pluginState.loopStart.load(), 0);
    EXPECT_EQ(processor->pluginState.loopEnd.load(), 999);
    EXPECT_FALSE(processor->samplerParameters.isLooping->get());
    EXPECT_FALSE(processor->samplerParameters.loopingHasStart->get());
    EXPECT_FALSE(processor->samplerParameters.loopingHasEnd->get());
    EXPECT_FALSE(processor->pluginState.usingFileReference.load());
}

TEST(EmbeddingLimit, MoreThanTwentyMillionValuesNeedAReference)
{
    TovrelAudioProcessor processor;
    struct Case
    {
        int channels;
        int frames;
        bool needsReference;
    };
    // The limit is on channels times frames: 2 x 10,000,000 is exactly 20,000,000 and embeds, 2 x
    // 10,000,001 is 20,000,002 and needs a reference, and an empty buffer never does.
    const Case cases[] = {
        {2, 10000000, false}, {2, 10000001, true}, {0, 0, false}, {1, 20000000, false}, {1, 20000001, true}};
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer(c.channels, c.frames);
        EXPECT_EQ(processor.sampleBufferNeedsReference(buffer), c.needsReference)
            << c.channels << "x" << c.frames;
    }
}

TEST(Extensions, OnlyReadableFormatsAreOffered)
{
    TovrelAudioProcessor processor;
    // Only the extension decides: "/a/wav" has none and is refused although its name is a format,
    // and a relative path is judged like an absolute one.
    const std::pair<const char*, bool> cases[] = {
        {"/a/b.wav", true},  {"/a/b.aiff", true}, {"/a/b.aif", true},
        {"/a/b.flac", true}, {"/a/b.ogg", true},  {"/a/b.mp3", false},
        {"/a/b.txt", false}, {"/a/wav", false},   {"relative/x.flac", true}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(processor.canLoadFileExtension(path), expected) << path;
}

TEST(QuickLoads, OnlyTheNewestInstallsAndReports)
{
    TempFolder temp;
    const auto first = temp.file("first.wav");
    const auto second = temp.file("second.wav");
    // The first file is the far larger one, 200000 stereo 24-bit frames, so its thread is likely
    // still reading when the second load starts and supersedes it.
    ASSERT_TRUE(writeAudioFile(first, makeSignal(2, 200000, 48000.0, 1), 48000.0, "WAV", 24));
    ASSERT_TRUE(writeAudioFile(second, makeSignal(1, 3000, 48000.0, 2), 48000.0, "WAV", 16));

    auto processor = makeProcessor();
    int firstCalls = 0, secondCalls = 0;
    bool secondResult = false;
    processor->loadSampleFromPath(first.getFullPathName(), true, "", false, [&](bool) { ++firstCalls; });
    processor->loadSampleFromPath(second.getFullPathName(), true, "", false,
                                  [&](bool ok)
                                  {
                                      ++secondCalls;
                                      secondResult = ok;
                                  });
    // Both calls return at once with the load still running, since reading happens on loader
    // threads.
    EXPECT_TRUE(processor->sampleLoader.isLoading.load());
    ASSERT_TRUE(testsupport::pumpUntil([&] { return secondCalls > 0; }));
    // Give the first thread time to finish and report, should it wrongly do so.
    testsupport::pumpUntil([] { return false; }, 300);

    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_TRUE(secondResult);
    EXPECT_EQ(processor->sampleBuffer.getNumChannels(), 1);
    EXPECT_EQ(processor->pluginState.filePath.load(), second.getFullPathName());
    EXPECT_FALSE(processor->sampleLoader.isLoading.load());

    const auto names = processor->sampleLoader.getThreadNames();
    ASSERT_FALSE(names.isEmpty());
    // Thread names carry a counter of loads started on this processor, so the second load runs on
    // Loader_Thread_2.
    EXPECT_EQ(names[names.size() - 1], "Loader_Thread_2");
}

TEST(QuickLoads, ThreadNumbersNeverRepeat)
{
    TempFolder temp;
    const auto file = temp.file("x.wav");
    ASSERT_TRUE(writeAudioFile(file, makeSignal(1, 500, 48000.0), 48000.0, "WAV", 16));
    auto processor = makeProcessor();
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(loadAndWait(*processor, file));
        const auto names = processor->sampleLoader.getThreadNames();
        // Each load on the same processor takes the next number, 1, 2, 3, instead of reusing one
        // after the previous thread has finished.
        EXPECT_EQ(names[names.size() - 1], "Loader_Thread_" + juce::String(i));
    }
}

TEST(Paths, SpacesAndNonAsciiCharacters)
{
    TempFolder temp;
    // Folder and file names are built from UTF-8 bytes with spaces and multi-byte characters, so
    // the path must pass through juce::String and the loader unchanged.
    const auto folder = temp.file(juce::String::fromUTF8("Drums \xc3\xa9t\xc3\xa9 \xe2\x99\xab"));
    folder.createDirectory();
    const auto file =
        folder.getChildFile(juce::String::fromUTF8("kick n\xc2\xb0 1 \xe5\xa4\xaa\xe9\xbc\x93.wav"));
    ASSERT_TRUE(writeAudioFile(file, makeSignal(1, 900, 48000.0), 48000.0, "WAV", 16));
    auto processor = makeProcessor();
    ASSERT_TRUE(loadAndWait(*processor, file));
    EXPECT_EQ(processor->pluginState.filePath.load(), file.getFullPathName());
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 900);
}

TEST(Concurrency, LoadsStartedFromTwoThreadsAtOnce)
{
    TempFolder temp;
    const auto a = temp.file("a.wav");
    const auto b = temp.file("b.wav");
    ASSERT_TRUE(writeAudioFile(a, makeSignal(1, 2000, 48000.0, 3), 48000.0, "WAV", 16));
    ASSERT_TRUE(writeAudioFile(b, makeSignal(2, 3000, 48000.0, 4), 48000.0, "WAV", 16));
    auto processor = makeProcessor();

    std::atomic<int> reports{0};
    const auto hammer = [&](const juce::File& file)
    {
        // Two threads each start 25 loads, 50 in all, on the same processor; superseded loads need
        // not report, so only one report is required.
        for (int i = 0; i < 25; ++i)
            processor->loadSampleFromPath(file.getFullPathName(), true, "", false, [&](bool) { ++reports; });
    };
    std::thread other([&] { hammer(b); });
    hammer(a);
    other.join();

    ASSERT_TRUE(testsupport::pumpUntil([&] { return !processor->sampleLoader.isLoading.load(); }));
    EXPECT_GE(reports.load(), 1);
    const auto names = processor->sampleLoader.getThreadNames();
    // Fifty loads end on Loader_Thread_50, so the counter counts each load exactly once across
    // both calling threads.
    EXPECT_EQ(names[names.size() - 1], "Loader_Thread_50");
    const int frames = processor->sampleBuffer.getNumSamples();
    EXPECT_TRUE(frames == 2000 || frames == 3000);
    // Whichever file won, the hash must describe the installed buffer, so buffer and hash come
    // from the same load.
    EXPECT_EQ(processor->pluginState.sampleHash.load(), computeSampleHash(processor->sampleBuffer));
}
