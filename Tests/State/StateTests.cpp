// Restoring bad state: malformed, forged, mutated or oddly typed blocks change nothing and never crash.

#include "StateSupport.h"

using namespace statetests;

// The block keeps a valid tree but replaces the WAV with bytes of the same size that are not a
// WAV. The first byte is 1, from `i * 13 + 1`.
TEST(BadState, EmbeddedPartThatIsNotAWavKeepsTheSample)
{
    const SavedState saved;
    juce::MemoryBlock notWav(saved.parsed.wav.getSize(), true);
    for (size_t i = 0; i < notWav.getSize(); ++i)
        notWav[i] = (char)(i * 13 + 1);
    auto processor = processorWithSample();
    restore(*processor, hostkit::makeStateBlock(saved.parsed.tree, notWav));
    testsupport::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 321);
    // The tree's 3-semitone parameter is applied even though the audio part failed, while the
    // 321-frame sample stays.
    EXPECT_EQ(parameterValue(*processor, "Semitone Tuning"), 3.0f); // the first stage stands
}

TEST(BadState, ForgedEmbeddedHeaderDoesNotAllocateGigabytes)
{
    const SavedState saved;
    juce::MemoryBlock wav(saved.parsed.wav);
    auto* bytes = static_cast<char*>(wav.getData());
    // The search starts at byte 12, past "RIFF", its size and "WAVE". The 4 bytes after the "data"
    // tag are the chunk size, here overwritten with 0xFFFFFFF0, nearly 4 GiB.
    for (size_t i = 12; i + 8 < wav.getSize(); ++i)
        if (std::memcmp(bytes + i, "data", 4) == 0)
        {
            const juce::uint32 huge = 0xFFFFFFF0u;
            std::memcpy(bytes + i + 4, &huge, 4);
            break;
        }
    auto processor = processorWithSample();
    restore(*processor, hostkit::makeStateBlock(saved.parsed.tree, wav));
    // The load must finish instead of hanging on the forged size.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !processor->sampleLoader.isLoading.load(); }));
    // Either the real 800-frame sample or the previous 321-frame one may remain. The limit of 1000
    // only rules out a buffer sized from the forged header.
    EXPECT_LE(processor->sampleBuffer.getNumSamples(), 1000);
}

TEST(BadState, EmbeddedSampleClaimingARateNoRecordingHasKeepsTheSample)
{
    const SavedState saved;
    for (const juce::uint32 rate : {999u, 768001u, 268435456u})
    {
        SCOPED_TRACE(juce::String(rate) + " Hz");
        juce::MemoryBlock wav(saved.parsed.wav);
        auto* bytes = static_cast<char*>(wav.getData());
        for (size_t i = 12; i + 16 < wav.getSize(); ++i)
            if (std::memcmp(bytes + i, "fmt ", 4) == 0)
            {
                // The rate follows the chunk's size, the format tag and the channel count.
                const auto littleEndian = juce::ByteOrder::swapIfBigEndian(rate);
                // "fmt " sits at i, its size at i+4, the format tag at i+8 and the channel count
                // at i+10. That puts the rate at i+12.
                std::memcpy(bytes + i + 12, &littleEndian, 4);
                break;
            }
        auto processor = processorWithSample();
        restore(*processor, hostkit::makeStateBlock(saved.parsed.tree, wav));
        testsupport::pumpUntil([] { return false; }, 100);
        // Each rejected rate must leave the loader idle, and the 321-frame sample must keep its
        // 48000 Hz rate.
        EXPECT_FALSE(processor->sampleLoader.isLoading.load());
        EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 321);
        EXPECT_EQ(processor->bufferSampleRate, 48000.0f);
    }
}

TEST(BadState, OddPropertiesAreHandledWithoutHarm)
{
    const SavedState saved;
    struct Case
    {
        const char* name;
        std::function<void(juce::ValueTree&)> edit;
    };
    // 1 << 20 gives 1,048,576 characters, used both as a path and as a single recent-file entry.
    const juce::String longText = juce::String::repeatedString("x", 1 << 20);
    const Case cases[] = {
        {"device settings that are not XML",
         [](auto& t) { t.setProperty("Saved Device Settings", "<<not xml", nullptr); }},
        {"width as text", [](auto& t) { t.setProperty("Width", "wide", nullptr); }},
        {"recent files as a number", [](auto& t) { t.setProperty("Recent Files", 42, nullptr); }},
        {"file path as a list",
         [](auto& t) {
             t.setProperty("File Path", juce::Array<juce::var>{1, 2}, nullptr);
         }},
        {"hash as a number", [](auto& t) { t.setProperty("Sample Hash", 3.5, nullptr); }},
        {"a megabyte of path", [&](auto& t) { t.setProperty("File Path", longText, nullptr); }},
        {"a megabyte of recent file",
         [&](auto& t) { t.setProperty("Recent Files", juce::Array<juce::var>{longText}, nullptr); }},
        {"bounds far outside the sample",
         [](auto& t)
         {
             t.setProperty("Sample End", 1 << 30, nullptr);
             t.setProperty("Loop Start", -5, nullptr);
         }},
        {"whole numbers no int holds",
         [](auto& t)
         {
             // None of these fits an int. 2147483648.0 is one past the largest 32-bit int, and 1
             // << 40 overflows it too.
             t.setProperty("Width", 1.4e190, nullptr);
             t.setProperty("Height", -1.0e300, nullptr);
             t.setProperty("Primary Channel", std::numeric_limits<double>::quiet_NaN(), nullptr);
             t.setProperty("Sample Start", std::numeric_limits<double>::infinity(), nullptr);
             t.setProperty("Sample End", (juce::int64)1 << 40, nullptr);
             t.setProperty("Loop End", "99999999999999999999999999", nullptr);
             t.setProperty("UI View Start", 2147483648.0, nullptr);
         }},
        {"not-a-number parameter",
         [](auto& t)
         {
             // Every child of the root gets a NaN "value". The check below requires each parameter
             // to stay finite anyway.
             for (auto child : t)
                 child.setProperty("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
         }},
        {"unknown children", [](auto& t) { t.appendChild(juce::ValueTree("Stranger"), nullptr); }},
    };
    // For each case, the restore must leave every parameter finite, and a save made afterwards
    // must still parse.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto processor = processorWithSample();
        restore(*processor, saved.withTree(c.edit));
        testsupport::pumpUntil([&] { return !processor->sampleLoader.isLoading.load(); });
        for (auto* parameter : processor->getParameters())
            ASSERT_TRUE(std::isfinite(parameter->getValue())) << parameter->getName(64);
        juce::MemoryBlock again;
        processor->getStateInformation(again);
        EXPECT_TRUE(hostkit::parseStateBlock(again).valid);
    }
}

// The fixed seed makes every run mutate the same blocks in the same order. `TOVREL_MUTATIONS` sets
// the round count, which defaults to 100000.
TEST(BadState, HundredThousandMutatedBlocks)
{
    // Bit flips, truncations and lying size fields, from a fixed seed.
    const SavedState withSample;
    auto empty = makeProcessor();
    const auto withoutSample = save(*empty);
    auto processor = processorWithSample();
    juce::Random random(20261214);
    const int mutationRounds =
        juce::SystemStats::getEnvironmentVariable("TOVREL_MUTATIONS", "100000").getIntValue();

    for (int round = 0; round < mutationRounds; ++round)
    {
        // One round in eight starts from the block with an embedded sample. The rest start from an
        // empty processor's block.
        juce::MemoryBlock block(round % 8 == 0 ? withSample.block : withoutSample);
        auto* bytes = static_cast<unsigned char*>(block.getData());
        switch (random.nextInt(4))
        {
        case 0: // bit flips anywhere
            // Flips between 1 and 4 random bits anywhere in the block.
            for (int n = random.nextInt(4) + 1; --n >= 0;)
                bytes[random.nextInt((int)block.getSize())] ^= (unsigned char)(1 << random.nextInt(8));
            break;
        case 1: // a lie in one of the size fields
        {
            // One time in four the value is between -999 and 0. Otherwise it falls between 0 and
            // the block size plus 15, and it lands in either the tree-size or the WAV-size field.
            const int value =
                random.nextInt(4) == 0 ? -random.nextInt(1000) : random.nextInt((int)block.getSize() + 16);
            std::memcpy(bytes + (random.nextBool() ? 0 : 4), &value, 4);
            break;
        }
        case 2: // truncated, with the sizes fixed up to match
        {
            const int treeSize = (int)juce::ByteOrder::littleEndianInt(bytes);
            // The cut keeps at least the 8-byte header, and `bytes` is fetched again because
            // `setSize` may reallocate. For example, with tree 600 and cut 300, the tree becomes
            // 292 and the WAV 0, so the sizes still match the payload.
            const int cut = random.nextInt((int)block.getSize() - 8) + 8;
            block.setSize((size_t)cut);
            bytes = static_cast<unsigned char*>(block.getData());
            const int newTree = juce::jmin(treeSize, cut - 8);
            const int newWav = cut - 8 - newTree;
            std::memcpy(bytes, &newTree, 4);
            std::memcpy(bytes + 4, &newWav, 4);
            break;
        }
        default: // flips inside the tree with the sizes left intact
        {
            const int treeSize = (int)juce::ByteOrder::littleEndianInt(bytes);
            // A flip lands somewhere among the tree's own bytes, 8 to 8 + treeSize - 1, so the
            // header stays truthful.
            if (treeSize > 0)
                bytes[8 + random.nextInt(treeSize)] ^= (unsigned char)(1 << random.nextInt(8));
            break;
        }
        }
        processor->setStateInformation(block.getData(), (int)block.getSize());
        // Every 500 rounds, the message loop runs for 1 ms so that asynchronous work queued by the
        // restores does not pile up.
        if (round % 500 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !processor->sampleLoader.isLoading.load(); }));
    for (auto* parameter : processor->getParameters())
        ASSERT_TRUE(std::isfinite(parameter->getValue()));
    // After all rounds some sample must remain, whether the previous one or one a block installed.
    EXPECT_GT(processor->sampleBuffer.getNumSamples(), 0);
}

TEST(BadState, InputsTheFuzzerFoundAreHarmless)
{
    // Each file once made the restore crash, hang or reserve gigabytes.
    const auto files =
        juce::File(TOVREL_STATE_REGRESSIONS).findChildFiles(juce::File::findFiles, false, "*.bin");
    // Fails when no files are found, so an empty or wrong folder cannot let the test pass without
    // checking anything.
    ASSERT_FALSE(files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        juce::MemoryBlock block;
        ASSERT_TRUE(file.loadFileAsData(block));
        auto processor = processorWithSample();
        restore(*processor, block);
        testsupport::pumpUntil([&] { return !processor->sampleLoader.isLoading.load(); });
        // Whatever each file does, a sample must still be installed once loading ends.
        EXPECT_GT(processor->sampleBuffer.getNumSamples(), 0);
    }
}
