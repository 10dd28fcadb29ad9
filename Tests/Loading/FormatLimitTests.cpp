// Files whose format the plug-in cannot play: rates no recording has, and more channels than any voice plays.

#include "LoadingSupport.h"

#include <cstring>
#include <limits>

using testsupport::makeSignal;
using testsupport::TempFolder;
using testsupport::writeAudioFile;

namespace
{
struct RateCase
{
    const char* name;
    const char* extension;
    const char* format;
    double rate;
    bool accepted;
};

/** Puts `rate` into a WAV file's format chunk. */
bool claimWavRate(const juce::File& file, juce::uint32 rate)
{
    juce::MemoryBlock wav;
    if (!file.loadFileAsData(wav))
        return false;
    auto* bytes = static_cast<char*>(wav.getData());
    for (size_t i = 12; i + 16 < wav.getSize(); ++i)
        if (std::memcmp(bytes + i, "fmt ", 4) == 0)
        {
            // The rate follows the chunk's size, the format tag and the channel count.
            const auto littleEndian = juce::ByteOrder::swapIfBigEndian(rate);
            std::memcpy(bytes + i + 12, &littleEndian, 4);
            return file.replaceWithData(wav.getData(), wav.getSize());
        }
    return false;
}

const RateCase rateCases[] = {
    {"wav at the lowest rate", ".wav", "WAV", 1000.0, true},
    {"wav at 8 kHz", ".wav", "WAV", 8000.0, true},
    {"wav at 44.1 kHz", ".wav", "WAV", 44100.0, true},
    {"aiff at 384 kHz", ".aiff", "AIFF", 384000.0, true},
    {"wav at the highest rate", ".wav", "WAV", 768000.0, true},
    {"aiff at the highest rate", ".aiff", "AIFF", 768000.0, true},
    {"wav just below the lowest rate", ".wav", "WAV", 999.0, false},
    {"wav at 1 Hz", ".wav", "WAV", 1.0, false},
    {"aiff at 500 Hz", ".aiff", "AIFF", 500.0, false},
    {"wav just above the highest rate", ".wav", "WAV", 768001.0, false},
    {"aiff at 1 MHz", ".aiff", "AIFF", 1.0e6, false},
    {"wav claiming 268 MHz", ".wav", "WAV", 268435456.0, false},
    {"wav claiming the largest rate its header holds", ".wav", "WAV", 4294967295.0, false},
};
} // namespace

TEST(SampleRate, FilesClaimingARateNoRecordingHasAreRefusedLikeUnreadableOnes)
{
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const auto file = temp.file(juce::String("rate") + c.extension);
        // JUCE's writer takes rates up to the largest int; larger ones go into the written header.
        const bool writable = c.rate <= (double)std::numeric_limits<int>::max();
        ASSERT_TRUE(
            writeAudioFile(file, makeSignal(2, 600, 48000.0), writable ? c.rate : 48000.0, c.format, 16));
        if (!writable)
        {
            ASSERT_TRUE(claimWavRate(file, (juce::uint32)c.rate));
        }

        LoadOverPrevious load(file);
        auto& processor = load.processor;
        const auto& result = load.result;
        if (!c.accepted)
        {
            // Refused at once on the calling thread, before anything is read or published.
            ASSERT_TRUE(result.has_value());
            EXPECT_FALSE(*result);
            EXPECT_FALSE(processor->sampleLoader.isLoading.load());
            EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 777);
            EXPECT_EQ(processor->bufferSampleRate, 48000.0f);
            EXPECT_EQ(processor->pluginState.sampleHash.load(), load.previousHash);
            EXPECT_EQ(processor->pluginState.filePath.load(), "");
            EXPECT_EQ(processor->reaperFilePath.get(), "");
            continue;
        }

        ASSERT_TRUE(testsupport::pumpUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(*result);
        EXPECT_EQ(processor->sampleBuffer.getNumChannels(), 2);
        EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 600);
        EXPECT_EQ(processor->bufferSampleRate, (float)c.rate);
        EXPECT_EQ(processor->samplerParameters.sampleRate, (int)c.rate);
        EXPECT_EQ(processor->pluginState.filePath.load(), file.getFullPathName());

        // The sample plays at its rate.
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
        processor->processBlock(block, midi);
        EXPECT_GT(block.getMagnitude(0, 0, 512), 0.0f);
    }
}

namespace
{
struct ChannelCase
{
    const char* name;
    int channels;
    double rate;
    bool accepted;
};

const ChannelCase channelCases[] = {
    {"mono at 44.1 kHz", 1, 44100.0, true},
    {"7.1 at 192 kHz", 8, 192000.0, true},
    {"stereo at the highest rate", 2, 768000.0, true},
    {"the most channels, at 48 kHz", maxChannels, 48000.0, true},
    {"one channel more, at 44.1 kHz", maxChannels + 1, 44100.0, false},
    {"nine channels at 192 kHz", 9, 192000.0, false},
    {"three channels at the highest rate", 3, 768000.0, false},
};
} // namespace

// Every voice's time-stretchers keep working memory for a grain of every channel, as long as the rate asks:
// a file with more channels, or more channels for its rate, than any sampler source has is refused like an
// unreadable one (a 600-byte WAV header claiming 256 channels had one load allocate gigabytes).
TEST(SampleFormat, FilesWithMoreChannelsThanThePlugInPlaysAreRefusedLikeUnreadableOnes)
{
    for (const auto& c : channelCases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const auto file = temp.file("channels.wav");
        ASSERT_TRUE(writeAudioFile(file, makeSignal(c.channels, 600, c.rate), c.rate, "WAV", 16));

        LoadOverPrevious load(file);
        auto& processor = load.processor;
        const auto& result = load.result;
        if (!c.accepted)
        {
            ASSERT_TRUE(result.has_value());
            EXPECT_FALSE(*result);
            EXPECT_FALSE(processor->sampleLoader.isLoading.load());
            EXPECT_EQ(processor->sampleBuffer.getNumChannels(), 1);
            EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 777);
            EXPECT_EQ(processor->pluginState.filePath.load(), "");
            continue;
        }

        ASSERT_TRUE(testsupport::pumpUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(*result);
        EXPECT_EQ(processor->sampleBuffer.getNumChannels(), c.channels);
        EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 600);
    }
}
