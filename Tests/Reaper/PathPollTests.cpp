// The audio callback's comparison of the track's file with the loaded one: unchanged tracks cost nothing,
// every change of either side is looked at again, and writers on other threads never disturb it.

#include "AllocationCounter.h"
#include "FakeReaperHost.h"
#include "ReaperTrackPath.h"
#include "TestSupport.h"

#include <atomic>
#include <thread>

namespace pathpolltests
{
using testsupport::fakereaper::AttributeList;
using testsupport::fakereaper::FakeHost;

const juce::String key = "P_EXT:FILE";

class PathPoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        extensions.setIHostApplication(host.context());
        AttributeList list(1);
        ASSERT_EQ(extensions.setChannelContextInfos(&list), Steinberg::kResultOk);
        fileA = temp.file("a.wav");
        fileB = temp.file("b.wav");
        ASSERT_TRUE(fileA.replaceWithText("a"));
        ASSERT_TRUE(fileB.replaceWithText("b"));
    }

    /** Polls once; returns the path a load was asked for, or "". */
    juce::String pollOnce()
    {
        juce::String asked;
        poll.poll(extensions, key, loaded, [&](const juce::String& path) { asked = path; });
        return asked;
    }

    void nameOnTrack(const juce::String& path) { host.setString(0, key.toStdString(), path.toStdString()); }

    testsupport::TempFolder temp;
    FakeHost host{2};
    ReaperVST3Extensions extensions;
    ReaperFilePath loaded;
    ReaperTrackPoll poll;
    juce::File fileA, fileB;
};

TEST_F(PathPoll, AnUnchangedTrackNamingTheLoadedFileCostsNoAllocation)
{
    loaded = fileA.getFullPathName();
    nameOnTrack(temp.folder.getFullPathName() + "/./a.wav");
    ASSERT_EQ(pollOnce(), ""); // looked at once, found to be the same file

    std::size_t allocations = 0;
    int loads = 0;
    {
        testsupport::AllocationCounter count;
        for (int i = 0; i < 100; ++i)
            poll.poll(extensions, key, loaded, [&](const juce::String&) { ++loads; });
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(loads, 0);
}

TEST_F(PathPoll, ComparingAChangedTrackWithTheLoadedFileCostsNoAllocation)
{
    loaded = fileA.getFullPathName();
    const juce::String spellings[] = {fileA.getFullPathName(), temp.folder.getFullPathName() + "/./a.wav",
                                      temp.folder.getFullPathName() + "//a.wav"};
    for (int i = 0; i < 30; ++i)
    {
        // Every poll finds another spelling of the loaded file on the track, so every poll compares the
        // files.
        nameOnTrack(spellings[i % 3]);
        std::size_t allocations = 0;
        juce::String asked;
        {
            testsupport::AllocationCounter count;
            poll.poll(extensions, key, loaded, [&](const juce::String& path) { asked = path; });
            allocations = count.count();
        }
        EXPECT_EQ(allocations, 0u) << spellings[i % 3];
        EXPECT_EQ(asked, "");
    }
}

TEST_F(PathPoll, EveryChangeOnEitherSideIsLookedAtAgain)
{
    loaded = fileA.getFullPathName();
    nameOnTrack(fileA.getFullPathName());
    ASSERT_EQ(pollOnce(), "");

    // The loaded path changes while the track keeps its string (a write that could not reach the track).
    loaded = fileB.getFullPathName();
    EXPECT_EQ(pollOnce(), fileA.getFullPathName());

    // The track changes to the loaded file, then to another one.
    nameOnTrack(fileB.getFullPathName());
    EXPECT_EQ(pollOnce(), "");
    EXPECT_EQ(pollOnce(), "");
    nameOnTrack(fileA.getFullPathName());
    EXPECT_EQ(pollOnce(), fileA.getFullPathName());
    EXPECT_EQ(pollOnce(), fileA.getFullPathName()); // asked again until the loaded path follows

    // The same bytes again after another spelling was confirmed in between.
    loaded = fileA.getFullPathName();
    EXPECT_EQ(pollOnce(), "");
    nameOnTrack(temp.folder.getFullPathName() + "/./a.wav");
    EXPECT_EQ(pollOnce(), "");
    nameOnTrack(fileA.getFullPathName());
    EXPECT_EQ(pollOnce(), "");
}

TEST_F(PathPoll, AFileTheTrackNamesIsAskedForOnceItAppears)
{
    const auto fileC = temp.file("c.wav");
    const auto gone = temp.file("gone.wav");
    ASSERT_TRUE(gone.replaceWithText("loaded, then deleted"));
    for (const auto& loadedPath : {juce::String(), gone.getFullPathName()})
    {
        SCOPED_TRACE(loadedPath);
        loaded = loadedPath;
        gone.deleteFile();
        fileC.deleteFile();
        nameOnTrack(fileC.getFullPathName());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pollOnce(), ""); // neither side names a file

        ASSERT_TRUE(fileC.replaceWithText("c"));
        EXPECT_EQ(pollOnce(), fileC.getFullPathName());
    }
}

TEST_F(PathPoll, StoringAPathOnlyTriesWhileAnotherWriterHoldsIt)
{
    loaded = fileA.getFullPathName();
    const auto generation = loaded.getGeneration();
    {
        const juce::SpinLock::ScopedLockType writer(loaded.getWriteLock());
        EXPECT_FALSE(loaded.tryAssign(fileB.getFullPathName()));
        EXPECT_EQ(loaded.getGeneration(), generation);
    }
    EXPECT_EQ(loaded, fileA.getFullPathName());
    EXPECT_TRUE(loaded.tryAssign(fileB.getFullPathName()));
    EXPECT_EQ(loaded, fileB.getFullPathName());
    EXPECT_NE(loaded.getGeneration(), generation);
}

TEST_F(PathPoll, TheTrackNamingNothingOrBeingLostAsksForNothing)
{
    loaded = fileA.getFullPathName();
    nameOnTrack("");
    EXPECT_EQ(pollOnce(), "");

    nameOnTrack(fileB.getFullPathName());
    host.moveTrack(0, 1);
    EXPECT_EQ(pollOnce(), "");
}

TEST_F(PathPoll, WritersOnOtherThreadsNeverMakeTheSameFileLookDifferent)
{
    const auto folder = temp.folder.getFullPathName();
    nameOnTrack(fileA.getFullPathName());
    loaded = folder + "/./a.wav";

    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
                loaded = (i % 2 == 0) ? folder + "//a.wav" : folder + "/./a.wav";
        });

    int loads = 0;
    for (int i = 0; i < 20000; ++i)
        poll.poll(extensions, key, loaded, [&](const juce::String&) { ++loads; });
    stop = true;
    writer.join();
    EXPECT_EQ(loads, 0);
}
} // namespace pathpolltests
