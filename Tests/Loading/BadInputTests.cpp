// Loading what is not a good sample: broken, forged, truncated and fuzzed files, and long files read chunk
// by chunk.

#include "LoadingSupport.h"

#include <cstring>

using testsupport::loadAndWait;
using testsupport::makeProcessor;
using testsupport::makeSignal;
using testsupport::TempFolder;
using testsupport::writeAudioFile;

namespace
{
struct BadInput
{
    const char* name;
    std::function<juce::File(const TempFolder&)> make;
};

juce::File writeBytes(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

juce::MemoryBlock wavBytes(int channels, int frames, int bits)
{
    TempFolder temp;
    const auto file = temp.file("w.wav");
    writeAudioFile(file, makeSignal(channels, frames, 48000.0), 48000.0, "WAV", bits);
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data;
}

/** A WAV whose header claims about four gigabytes of 16-bit stereo data, followed by a few frames. */
juce::MemoryBlock forgedHugeWav()
{
    auto data = wavBytes(2, 100, 16);
    auto* bytes = static_cast<char*>(data.getData());
    for (size_t i = 12; i + 8 < data.getSize(); ++i)
        if (std::memcmp(bytes + i, "data", 4) == 0)
        {
            juce::ByteOrder::littleEndianInt(bytes); // keep the RIFF size as it is
            const juce::uint32 huge = 0xFFFFFFF0u;
            std::memcpy(bytes + i + 4, &huge, 4);
            break;
        }
    return data;
}
} // namespace

TEST(BadInput, NeverCrashesAndKeepsThePreviousSample)
{
    const BadInput cases[] = {
        {"missing file", [](const TempFolder& t) { return t.file("nothing here.wav"); }},
        {"directory",
         [](const TempFolder& t)
         {
             auto d = t.file("folder.wav");
             d.createDirectory();
             return d;
         }},
        {"empty file", [](const TempFolder& t) { return writeBytes(t.file("empty.wav"), {}); }},
        {"text with an audio extension",
         [](const TempFolder& t)
         {
             const juce::String text = "this is not audio at all, just words";
             return writeBytes(t.file("words.flac"),
                               juce::MemoryBlock(text.toRawUTF8(), (size_t)text.length()));
         }},
        {"wav cut inside its header",
         [](const TempFolder& t)
         {
             const auto data = wavBytes(2, 1000, 16);
             return writeBytes(t.file("cut header.wav"), juce::MemoryBlock(data.getData(), 30));
         }},
        {"wav without any frames",
         [](const TempFolder& t) { return writeBytes(t.file("none.wav"), wavBytes(2, 0, 16)); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        auto processor = makeProcessor();
        auto previous = makeSignal(1, 777, 48000.0);
        processor->loadSample(previous, 48000, true, "");
        const auto previousHash = processor->pluginState.sampleHash.load();

        std::optional<bool> result;
        processor->loadSampleFromPath(c.make(temp).getFullPathName(), true, "", false,
                                      [&](bool ok) { result = ok; });
        testsupport::pumpUntil([&] { return result.has_value(); });
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(*result);
        EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 777);
        EXPECT_EQ(processor->pluginState.sampleHash.load(), previousHash);
        EXPECT_EQ(processor->pluginState.filePath.load(), "");
    }
}

TEST(BadInput, TruncatedWavInstallsOnlyTheFramesItHolds)
{
    TempFolder temp;
    const auto full = wavBytes(2, 4000, 16);
    const auto file =
        writeBytes(temp.file("truncated.wav"), juce::MemoryBlock(full.getData(), full.getSize() / 2));
    auto processor = makeProcessor();
    ASSERT_TRUE(loadAndWait(*processor, file));
    EXPECT_LT(processor->sampleBuffer.getNumSamples(), 2100);
    EXPECT_GT(processor->sampleBuffer.getNumSamples(), 1900);
}

TEST(BadInput, HeaderClaimingGigabytesDoesNotAllocateThem)
{
    TempFolder temp;
    const auto file = writeBytes(temp.file("forged.wav"), forgedHugeWav());
    auto processor = makeProcessor();
    ASSERT_TRUE(loadAndWait(*processor, file));
    EXPECT_LE(processor->sampleBuffer.getNumSamples(), 200);
}

TEST(BadInput, CompressedFileClaimingBillionsOfFramesStaysSmall)
{
    // Found by fuzzing: a 96-byte FLAC file whose stream header promises about two billion frames.
    juce::MemoryBlock data;
    data.fromBase64Encoding(
        "ZkxhQwAAACIQABAAAAAyICgwMjIxMDIyAAAAAP/4aQgAJ+gU/1wCTwIYFpSrEv+DfDUns8fULzlijOrziIto"
        "vxi/0juQpdJhP+WGTzKE7j7HhYIv4ygjZOBfOw==");
    TempFolder temp;
    const auto file = writeBytes(temp.file("forged.flac"), data);
    auto processor = makeProcessor();
    std::optional<bool> result;
    processor->loadSampleFromPath(file.getFullPathName(), true, "", false, [&](bool ok) { result = ok; });
    testsupport::pumpUntil([&] { return result.has_value(); });
    EXPECT_LE((juce::int64)processor->sampleBuffer.getNumSamples(),
              file.getSize() * compressedFramesPerByte(processor->sampleBuffer.getNumChannels()));
}

namespace
{
struct SilenceCase
{
    const char* name;
    const char* extension;
    const char* format;
    int bits;
    int quality;
    int channels;
    double rate;
};

const SilenceCase silenceCases[] = {
    {"flac mono", ".flac", "FLAC", 16, 0, 1, 48000.0},
    {"flac stereo 192k", ".flac", "FLAC", 16, 0, 2, 192000.0},
    {"flac 8 channels", ".flac", "FLAC", 24, 0, 8, 96000.0},
    {"ogg mono lowest quality", ".ogg", "Ogg-Vorbis", 32, 0, 1, 48000.0},
    {"ogg stereo 192k lowest quality", ".ogg", "Ogg-Vorbis", 32, 0, 2, 192000.0},
    {"ogg 8 channels lowest quality", ".ogg", "Ogg-Vorbis", 32, 0, 8, 48000.0},
    {"ogg 32 channels lowest quality", ".ogg", "Ogg-Vorbis", 32, 0, 32, 48000.0},
};
} // namespace

class DigitalSilence : public ::testing::TestWithParam<SilenceCase>
{
};

// The bound on frames per stored byte must leave every file a real encoder writes whole, even pure silence,
// its most compact content.
TEST_P(DigitalSilence, AsARealEncoderWritesItLoadsWhole)
{
    const auto& k = GetParam();
    // Long enough that the stream's headers no longer dominate: the ratio of frames to bytes is near the
    // encoder's limit for pure silence.
    const int frames = (int)(20.0 * k.rate);
    juce::AudioBuffer<float> silence(k.channels, frames);
    silence.clear();
    TempFolder temp;
    const auto file = temp.file(juce::String("silence") + k.extension);
    ASSERT_TRUE(writeAudioFile(file, silence, k.rate, k.format, k.bits, k.quality));
    auto processor = makeProcessor();
    ASSERT_TRUE(loadAndWait(*processor, file));
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), frames);
}

INSTANTIATE_TEST_SUITE_P(BadInput, DigitalSilence, ::testing::ValuesIn(silenceCases),
                         [](const auto& info)
                         { return juce::String(info.param.name).replace(" ", "_").toStdString(); });

TEST(BadInput, FilesTheFuzzerFoundAreRefusedOrLoadedWithoutHarm)
{
    const auto files = juce::File(TOVREL_AUDIO_REGRESSIONS).findChildFiles(juce::File::findFiles, false, "*");
    ASSERT_FALSE(files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        LoadOverPrevious load(file);
        testsupport::pumpUntil([&] { return load.result.has_value(); });
        ASSERT_TRUE(load.result.has_value());
        EXPECT_GT(load.processor->sampleBuffer.getNumSamples(), 0);
    }
}

TEST(BadInput, AFileWhoseDecoderMeetsASecondStreamHeaderIsRefused)
{
    // Its first stream header says 7 channels at 215,992 Hz; the FLAC decoder meets another inside the data
    // (1 channel at 419,014 Hz, 34 frames) and takes it on. Loaded, it would have installed seven channels at
    // a rate the loader refuses for them, as 1.6 million frames of padding.
    const juce::File file(juce::String(TOVREL_AUDIO_REGRESSIONS) + "/flac-with-a-second-stream-header.flac");
    ASSERT_TRUE(file.existsAsFile());
    LoadOverPrevious load(file);
    testsupport::pumpUntil([&] { return load.result.has_value(); });
    ASSERT_TRUE(load.result.has_value());
    EXPECT_FALSE(*load.result);
    EXPECT_EQ(load.processor->sampleBuffer.getNumSamples(), 777);
    EXPECT_EQ(load.processor->pluginState.sampleHash.load(), load.previousHash);
}

namespace
{
/** What JUCE's own reader makes of the file in one read of its whole claimed length. */
juce::AudioBuffer<float> readWhole(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> whole((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&whole, 0, whole.getNumSamples(), 0, true, true);
    return whole;
}

/** Sets the frame count a FLAC file's stream header claims (the low 36 bits of the eight bytes after the
    block sizes and frame sizes of the first block). */
void claimFlacFrames(juce::MemoryBlock& flac, juce::uint64 frames)
{
    auto* bytes = static_cast<juce::uint8*>(flac.getData());
    constexpr size_t at = 4 + 4 + 10;
    juce::uint64 packed = 0;
    for (size_t i = 0; i < 8; ++i)
        packed = (packed << 8) | bytes[at + i];
    packed = (packed & ~((juce::uint64{1} << 36) - 1)) | frames;
    for (size_t i = 0; i < 8; ++i)
        bytes[at + i] = (juce::uint8)(packed >> (8 * (7 - i)));
}

struct LongCase
{
    const char* name;
    const char* extension;
    const char* format;
    int bits;
    int quality;
};

const LongCase longCases[] = {
    {"wav16", ".wav", "WAV", 16, 0},      {"aiff24", ".aiff", "AIFF", 24, 0},
    {"flac16", ".flac", "FLAC", 16, 0},   {"flac24", ".flac", "FLAC", 24, 0},
    {"ogg", ".ogg", "Ogg-Vorbis", 32, 8},
};
} // namespace

class LongFiles : public ::testing::TestWithParam<LongCase>
{
};

// The loader decodes chunk by chunk; a whole file comes out exactly as one read of it gives it.
TEST_P(LongFiles, LoadExactlyAsOneReadOfTheWholeFile)
{
    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp.file(juce::String("long") + c.extension);
    const int frames = 5 * loaderFirstFrames + 123; // past the loader's first buffer too
    ASSERT_TRUE(writeAudioFile(file, makeSignal(2, frames, 44100.0), 44100.0, c.format, c.bits, c.quality));
    const auto whole = readWhole(file);
    ASSERT_GE(whole.getNumSamples(), frames);

    auto processor = makeProcessor();
    ASSERT_TRUE(loadAndWait(*processor, file));
    const auto& installed = processor->sampleBuffer;
    ASSERT_EQ(installed.getNumChannels(), 2);
    ASSERT_EQ(installed.getNumSamples(), whole.getNumSamples());
    EXPECT_EQ(largestDifference(installed, whole, whole.getNumSamples()), 0.0f);
    EXPECT_EQ(processor->pluginState.sampleHash.load(), computeSampleHash(whole));
}

INSTANTIATE_TEST_SUITE_P(Loader, LongFiles, ::testing::ValuesIn(longCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
struct ShortDataCase
{
    const char* name;
    const char* extension;
    const char* format;
    int quality;
    int framesWritten;
    double keptFraction;        // of the file's bytes
    juce::uint64 framesClaimed; // 0: what the encoder wrote
};

const ShortDataCase shortDataCases[] = {
    {"FLAC claiming fifty times its frames", ".flac", "FLAC", 0, 10000, 1.0, 500000},
    {"FLAC claiming three hundred times its frames", ".flac", "FLAC", 0, 10000, 1.0, 3000000},
    {"FLAC cut after a tenth", ".flac", "FLAC", 0, 6 * 65536, 0.1, 0},
    {"FLAC cut after a third", ".flac", "FLAC", 0, 6 * 65536, 1.0 / 3.0, 0},
    {"FLAC cut after two thirds, past the first buffer", ".flac", "FLAC", 0, 12 * 65536, 2.0 / 3.0, 0},
    {"FLAC cut inside its last block", ".flac", "FLAC", 0, 3 * 65536 + 777, 0.9993, 0},
    {"Ogg Vorbis cut after a tenth", ".ogg", "Ogg-Vorbis", 4, 6 * 65536, 0.1, 0},
    {"Ogg Vorbis cut after a third", ".ogg", "Ogg-Vorbis", 4, 6 * 65536, 1.0 / 3.0, 0},
    {"Ogg Vorbis cut after two thirds, past the first buffer", ".ogg", "Ogg-Vorbis", 8, 12 * 65536, 2.0 / 3.0,
     0},
    {"Ogg Vorbis cut just before its end", ".ogg", "Ogg-Vorbis", 4, 3 * 65536 + 777, 0.999, 0},
};
} // namespace

// A compressed file whose header claims more frames than its data holds, or whose data was cut short: the
// decoder pads the rest with silence. Everything the data holds is loaded, exactly; of the silence, no more
// than the frames read after the decoder found the end (and the step that found it).
TEST(BadInput, CompressedFileClaimingMoreThanItsDataHoldsLoadsItsDataAndLittleSilence)
{
    for (const auto& c : shortDataCases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const auto written = temp.file(juce::String("written") + c.extension);
        const auto signal = makeSignal(2, c.framesWritten, 48000.0);
        ASSERT_TRUE(writeAudioFile(written, signal, 48000.0, c.format, 16, c.quality));
        juce::MemoryBlock bytes;
        ASSERT_TRUE(written.loadFileAsData(bytes));
        bytes.setSize((size_t)((double)bytes.getSize() * c.keptFraction));
        if (c.framesClaimed != 0)
            claimFlacFrames(bytes, c.framesClaimed);
        const auto file = writeBytes(temp.file(juce::String("short") + c.extension), bytes);

        // What JUCE's reader makes of it (to the bound the loader holds compressed files to): the data, then
        // silence up to the claim.
        const auto whole = readWhole(file);
        int held = 0; // frames up to the last one that is not silent
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = whole.getReadPointer(ch);
            for (int i = whole.getNumSamples(); --i >= held;)
                if (data[i] != 0.0f)
                {
                    held = i + 1;
                    break;
                }
        }
        ASSERT_GT(held, (int)(c.framesWritten * c.keptFraction / 4));

        auto processor = makeProcessor();
        ASSERT_TRUE(loadAndWait(*processor, file));
        const auto& installed = processor->sampleBuffer;
        ASSERT_EQ(installed.getNumChannels(), 2);
        EXPECT_GE(installed.getNumSamples(), held);
        EXPECT_LE(installed.getNumSamples(), held + loaderTailFrames + 2 * loaderStepFrames);
        EXPECT_EQ(largestDifference(installed, whole, juce::jmin(installed.getNumSamples(), held)), 0.0f);
        EXPECT_EQ(processor->pluginState.sampleHash.load(), computeSampleHash(installed));
    }
}