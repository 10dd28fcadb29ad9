// The processor and the host's track string: the audio callback loads the file the track names, file loads
// write the track, and recorded or embedded samples clear it.

#include "FakeReaperHost.h"
#include "TestSupport.h"

#include <chrono>
#include <functional>
#include <future>

namespace polltests
{
using testsupport::TempFolder;
using testsupport::fakereaper::AttributeList;
using testsupport::fakereaper::FakeHost;

// Name of the track string the processor polls and writes; all tests read and write it on track 1.
const std::string key = "P_EXT:FILE";

class TrackPoll : public ::testing::Test
{
protected:
    // Wires the processor to the fake host as the plug-in wrapper would: host context first, then
    // the controller's channel-context listener, which receives the channel report.
    void SetUp() override
    {
        processor = testsupport::makeProcessor(48000.0, blockSize);

        // What JUCE's VST3 wrapper does: it finds the extensions by casting the processor.
        auto* extensions = dynamic_cast<juce::VST3ClientExtensions*>(processor.get());
        ASSERT_NE(extensions, nullptr);
        extensions->setIHostApplication(host.context());
        void* listener = nullptr;
        ASSERT_EQ(
            extensions->queryIEditController(Steinberg::Vst::ChannelContext::IInfoListener_iid, &listener),
            Steinberg::kResultOk);
        AttributeList list(2);
        ASSERT_EQ(
            static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(listener)->setChannelContextInfos(
                &list),
            Steinberg::kResultOk);

        // The files differ in frame count (3000 against 5000), so the loaded buffer's length shows
        // which file is in use.
        fileA = writeSample("a.wav", 3000, 1);
        fileB = writeSample("b.wav", 5000, 2);
    }

    // Writes a stereo 48 kHz 16-bit WAV. EXPECT is used instead of ASSERT because the function
    // returns a value.
    juce::File writeSample(const juce::String& name, int frames, juce::uint32 seed)
    {
        const auto file = temp.file(name);
        EXPECT_TRUE(testsupport::writeAudioFile(file, testsupport::makeSignal(2, frames, 48000.0, seed),
                                                48000.0, "WAV", 16));
        return file;
    }

    // A fresh silent buffer and empty MIDI for each call; the track poll runs inside processBlock.
    void processBlock()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    // Waits on the state's file path rather than reaperFilePath. The latter is already set when
    // the block returns (see the test below), while the state follows only once the asynchronous
    // load completes.
    bool waitForSampleFrom(const juce::File& file)
    {
        return testsupport::pumpUntil(
            [&] { return processor->pluginState.filePath.load() == file.getFullPathName(); });
    }

    std::string trackString() const { return host.string(1, key).value_or("<none>"); }

    static constexpr int blockSize = 256;
    TempFolder temp;
    FakeHost host{3};
    std::unique_ptr<TovrelAudioProcessor> processor;
    juce::File fileA, fileB;
};

TEST_F(TrackPoll, FileLoadsWriteTheTrack)
{
    ASSERT_TRUE(testsupport::loadAndWait(*processor, fileA));
    EXPECT_EQ(trackString(), fileA.getFullPathName().toStdString());
    // Only the reported track gets the path; track 0 has no string at all.
    EXPECT_EQ(host.string(0, key), std::nullopt); // other tracks are left alone
}

TEST_F(TrackPoll, TheNextBlockLoadsTheFileTheTrackNames)
{
    ASSERT_TRUE(testsupport::loadAndWait(*processor, fileA));
    host.setString(1, key, fileB.getFullPathName().toStdString());

    // A single block stores the new path at once; the sample itself arrives later.
    processBlock();
    EXPECT_EQ(processor->reaperFilePath, fileB.getFullPathName());
    ASSERT_TRUE(waitForSampleFrom(fileB));
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 5000);
    EXPECT_EQ(trackString(), fileB.getFullPathName().toStdString());

    // Once loaded, further blocks ask for nothing.
    const auto writes = host.writes().size();
    for (int i = 0; i < 3; ++i)
        processBlock();
    EXPECT_EQ(host.writes().size(), writes);
    EXPECT_FALSE(processor->sampleLoader.isLoading.load());
}

TEST_F(TrackPoll, TheSameFileSpelledDifferentlyStartsNoLoad)
{
    ASSERT_TRUE(testsupport::loadAndWait(*processor, fileA));
    // The folder is created so that the "sub/.." spelling passes through a directory that exists.
    ASSERT_TRUE(temp.folder.getChildFile("sub").createDirectory());
    const auto folder = temp.folder.getFullPathName();

    // Each spelling resolves to fileA: a "." segment, a ".." segment and a doubled separator.
    for (const auto& spelling : {folder + "/./a.wav", folder + "/sub/../a.wav", folder + "//a.wav"})
    {
        SCOPED_TRACE(spelling);
        host.setString(1, key, spelling.toStdString());
        const auto writes = host.writes().size();
        for (int i = 0; i < 3; ++i)
            processBlock();
        EXPECT_EQ(processor->reaperFilePath, fileA.getFullPathName());
        EXPECT_EQ(host.writes().size(), writes);
        EXPECT_FALSE(processor->sampleLoader.isLoading.load());
        EXPECT_FALSE(processor->resetViewOnLoad.load());
    }
}

TEST_F(TrackPoll, AFileThatCannotBeOpenedIsTriedAgainAtEveryBlock)
{
    ASSERT_TRUE(testsupport::loadAndWait(*processor, fileA));
    // The hash and the 3000-sample length captured here must survive the failed attempts.
    const auto hash = processor->pluginState.sampleHash.load();
    const auto broken = temp.file("broken.wav");
    ASSERT_TRUE(broken.replaceWithText("not audio"));
    host.setString(1, key, broken.getFullPathName().toStdString());

    for (int i = 0; i < 3; ++i)
    {
        processBlock();
        EXPECT_EQ(processor->reaperFilePath, fileA.getFullPathName());
        EXPECT_FALSE(processor->resetViewOnLoad.load());
        // The track keeps the unreadable path; nothing overwrites it with the loaded file's path.
        EXPECT_EQ(trackString(), broken.getFullPathName().toStdString());
    }
    // The predicate never holds, so this waits the full timeout for any stray load before checking
    // that the sample is unchanged.
    testsupport::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(processor->pluginState.sampleHash.load(), hash);
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 3000);

    // The same path becomes readable: the next block loads it.
    ASSERT_TRUE(
        testsupport::writeAudioFile(broken, testsupport::makeSignal(1, 700, 48000.0, 3), 48000.0, "WAV", 16));
    // Same path, now 700 mono frames. The next block loads it, so earlier failures on this path
    // are not remembered.
    processBlock();
    ASSERT_TRUE(waitForSampleFrom(broken));
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 700);
}

TEST_F(TrackPoll, AFileTheTrackNamesThatAppearsLaterIsLoaded)
{
    // Nothing loaded yet (a project whose sample folder is not there yet): neither side names a file.
    const auto later = temp.file("later.wav");
    host.setString(1, key, later.getFullPathName().toStdString());
    for (int i = 0; i < 3; ++i)
        processBlock();
    // While the named file is missing and nothing is loaded, no path is stored and no view reset
    // is requested.
    EXPECT_EQ(processor->reaperFilePath, "");
    EXPECT_FALSE(processor->resetViewOnLoad.load());

    ASSERT_TRUE(
        testsupport::writeAudioFile(later, testsupport::makeSignal(1, 900, 48000.0, 4), 48000.0, "WAV", 16));
    processBlock();
    ASSERT_TRUE(waitForSampleFrom(later));
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 900);
}

/** WAV files under the extension ".held", whose opening runs a hook first. */
class HookedWavFormat : public juce::AudioFormat
{
public:
    explicit HookedWavFormat(std::function<void()> onOpen)
        : juce::AudioFormat("Hooked WAV", ".held"), hook(std::move(onOpen))
    {
    }
    juce::Array<int> getPossibleSampleRates() override { return wav.getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return wav.getPossibleBitDepths(); }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    // Runs the hook before delegating to the WAV reader, so a test can act at the moment a file is
    // opened.
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        hook();
        return wav.createReaderFor(in, deleteStreamIfOpeningFails);
    }
    using juce::AudioFormat::createWriterFor;
    // This format only reads; writing always yields null.
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    juce::WavAudioFormat wav;
    std::function<void()> hook;
};

TEST_F(TrackPoll, TheAudioThreadDoesNotWaitForAWriterOfThePathAndAsksAgainAtTheNextBlock)
{
    ASSERT_TRUE(testsupport::loadAndWait(*processor, fileA));
    const auto held = temp.file("track.held");
    ASSERT_TRUE(fileB.copyFileTo(held));

    // Another thread stores a path just when the audio thread has opened the track's file.
    const auto& writeLock = processor->reaperFilePath.getWriteLock();
    bool holding = false;
    // The manager takes the format for ".held" files without making it the default. The hook
    // enters the write lock on the thread that opens the file, which is the block's own thread. A
    // store that waited on the lock would therefore spin forever. The holding flag stops a second
    // entry when the file is reopened later.
    processor->formatManager.registerFormat(new HookedWavFormat(
                                                [&]
                                                {
                                                    if (!holding)
                                                        writeLock.enter();
                                                    holding = true;
                                                }),
                                            false);
    host.setString(1, key, held.getFullPathName().toStdString());

    auto block = std::async(std::launch::async, [&] { processBlock(); });
    // True when the block had not finished after 30 seconds. The lock is released either way, so
    // that block.wait() returns.
    const bool waited = block.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
    writeLock.exit();
    block.wait();
    ASSERT_FALSE(waited) << "the audio thread waited for the writer";
    ASSERT_TRUE(holding);
    // The store was given up: the old path remains, the track is not rewritten and no load or view
    // reset was started.
    EXPECT_EQ(processor->reaperFilePath, fileA.getFullPathName());
    EXPECT_EQ(trackString(), held.getFullPathName().toStdString());
    EXPECT_FALSE(processor->sampleLoader.isLoading.load());
    EXPECT_FALSE(processor->resetViewOnLoad.load());

    // The writer is done: the next block loads the file.
    processBlock();
    ASSERT_TRUE(waitForSampleFrom(held));
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 5000);
}

TEST_F(TrackPoll, AnEmptyTrackStringAsksForNothing)
{
    ASSERT_TRUE(testsupport::loadAndWait(*processor, fileA));
    host.setString(1, key, "");
    processBlock();
    EXPECT_EQ(processor->reaperFilePath, fileA.getFullPathName());
    EXPECT_FALSE(processor->sampleLoader.isLoading.load());
}

/** A state block that carries the sample itself instead of a file reference. */
juce::MemoryBlock embeddedState(TovrelAudioProcessor& processor, const juce::AudioBuffer<float>& audio)
{
    // Starts from the processor's current state, so every other property keeps a valid value.
    juce::MemoryBlock current;
    processor.getStateInformation(current);
    auto block = hostkit::parseStateBlock(current);
    EXPECT_TRUE(block.valid);

    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        // The writer takes ownership of the stream. Destroying the writer at the end of this scope
        // finishes the WAV data before it is used.
        auto* stream = new juce::MemoryOutputStream(wav, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stream, 48000.0, (unsigned int)audio.getNumChannels(), 16, {}, 0));
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    auto tree = block.tree.createCopy();
    // Ranges span the whole buffer; for example, 1234 samples give 0 to 1233.
    const int last = audio.getNumSamples() - 1;
    tree.setProperty("File Path", "", nullptr);
    tree.setProperty("Using File Reference", false, nullptr);
    tree.setProperty("Sample Hash", "embedded", nullptr);
    for (const auto* property : {"UI View Start", "Sample Start", "Loop Start"})
        tree.setProperty(property, 0, nullptr);
    for (const auto* property : {"UI View End", "Sample End", "Loop End"})
        tree.setProperty(property, last, nullptr);
    return hostkit::makeStateBlock(tree, wav);
}

TEST_F(TrackPoll, RecordedAndEmbeddedSamplesClearTheTrack)
{
    struct Case
    {
        const char* name;
        std::function<void(TovrelAudioProcessor&, const juce::AudioBuffer<float>&)> install;
    };
    const Case cases[] = {
        {"recording", [](TovrelAudioProcessor& p, const juce::AudioBuffer<float>& audio)
         { p.recordingFinished(audio, 48000); }},
        {"embedded state",
         [](TovrelAudioProcessor& p, const juce::AudioBuffer<float>& audio)
         {
             const auto state = embeddedState(p, audio);
             p.setStateInformation(state.getData(), (int)state.getSize());
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a file load, so the track holds a path that the install must
        // clear.
        ASSERT_TRUE(testsupport::loadAndWait(*processor, fileA));
        ASSERT_EQ(trackString(), fileA.getFullPathName().toStdString());

        const auto audio = testsupport::makeSignal(1, 1234, 48000.0, 9);
        c.install(*processor, audio);
        // Both installs finish asynchronously; a length of 1234 marks the new sample as in place.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return processor->sampleBuffer.getNumSamples() == 1234; }));
        EXPECT_EQ(trackString(), "");
        EXPECT_EQ(processor->reaperFilePath, "");

        // An empty track string asks the next block for nothing.
        processBlock();
        // The emptied track string makes the next block start no load, and the installed sample
        // stays.
        EXPECT_FALSE(processor->sampleLoader.isLoading.load());
        EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 1234);
    }
}
} // namespace polltests
