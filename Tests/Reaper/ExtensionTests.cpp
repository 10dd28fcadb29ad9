// The track extension against the fake host: function lookups, the channel-context report, reading and
// writing the track string, and the lost-track rule.

#include "FakeReaperHost.h"
#include "ReaperVST3Extensions.h"

#include <gtest/gtest.h>

namespace extensiontests
{
using Steinberg::Vst::ChannelContext::IInfoListener;
using testsupport::fakereaper::AttributeList;
using testsupport::fakereaper::FakeHost;

// Every read and write in these tests goes through this track string key.
const std::string key = "P_EXT:FILE";

/** Reports the plug-in's channel the way a host does: 1-based channel index. */
Steinberg::tresult report(ReaperVST3Extensions& extensions, Steinberg::int64 channelIndex)
{
    // Returns whatever setChannelContextInfos answers, so tests can check the result of a report
    // as well as its effect.
    AttributeList list(channelIndex);
    return extensions.setChannelContextInfos(&list);
}

// The three lookups happen during setIHostApplication, before any report, and in this order.
TEST(TrackExtensionLookup, LooksUpTheThreeTrackFunctionsInOrder)
{
    FakeHost host;
    ReaperVST3Extensions extensions;
    extensions.setIHostApplication(host.context());
    EXPECT_EQ(host.lookups(),
              (std::vector<std::string>{"GetSetMediaTrackInfo_String", "GetTrack", "GetTrackGUID"}));
}

// With no host, a report is answered with kResultFalse and the track index stays at -1.
TEST(TrackExtensionLookup, NullHostIsIgnored)
{
    ReaperVST3Extensions extensions;
    extensions.setIHostApplication(nullptr);
    EXPECT_EQ(report(extensions, 1), Steinberg::kResultFalse);
    EXPECT_EQ(extensions.getTrackIndex(), -1);
}

struct MissingFunctionCase
{
    const char* missing;
};

class TrackExtensionMissingFunction : public ::testing::TestWithParam<MissingFunctionCase>
{
};

// When any one of the three functions cannot be found, reads return empty and writes never reach
// the host. Only a missing GetSetMediaTrackInfo_String still lets a report return kResultOk.
TEST_P(TrackExtensionMissingFunction, EveryOperationDoesNothing)
{
    FakeHost host(3, {true, {GetParam().missing}});
    host.setString(0, key, "/samples/a.wav");
    ReaperVST3Extensions extensions;
    extensions.setIHostApplication(host.context());

    const auto reportResult = report(extensions, 1);
    if (std::string(GetParam().missing) == "GetSetMediaTrackInfo_String")
        EXPECT_EQ(reportResult, Steinberg::kResultOk); // the track is known, the string cannot be reached
    else
        EXPECT_EQ(reportResult, Steinberg::kResultFalse);

    EXPECT_EQ(extensions.getNamedConfigParam(key), "");
    extensions.setNamedConfigParam(key, "/samples/b.wav");
    EXPECT_EQ(host.string(0, key), "/samples/a.wav");
    EXPECT_TRUE(host.writes().empty());
}

INSTANTIATE_TEST_SUITE_P(EachFunction, TrackExtensionMissingFunction,
                         ::testing::Values(MissingFunctionCase{"GetSetMediaTrackInfo_String"},
                                           MissingFunctionCase{"GetTrack"},
                                           MissingFunctionCase{"GetTrackGUID"}));

// A second setIHostApplication whose lookups all fail does not clear the functions found through
// the first host. A report on channel 2 and a read of track index 1 still work.
TEST(TrackExtensionLookup, ALaterLookupThatFindsNothingKeepsTheFunctionsFound)
{
    FakeHost full(2);
    ReaperVST3Extensions extensions;
    extensions.setIHostApplication(full.context());

    FakeHost::Options bare{true, {"GetSetMediaTrackInfo_String", "GetTrack", "GetTrackGUID"}};
    FakeHost empty(2, bare); // now the active host: its tracks answer
    extensions.setIHostApplication(empty.context());

    empty.setString(1, key, "/samples/kept.wav");
    ASSERT_EQ(report(extensions, 2), Steinberg::kResultOk);
    EXPECT_EQ(extensions.getNamedConfigParam(key), "/samples/kept.wav");
}

// When the fake host is built with false as its first option, no function is looked up and nothing
// touches the host. Reads and reports fail the same way on both passes, leaving zero reads and no
// writes.
TEST(TrackExtensionWithoutReaper, BothStringOperationsDoNothingBeforeAndAfterAReport)
{
    FakeHost host(3, {false, {}});
    host.setString(0, key, "/samples/a.wav");
    ReaperVST3Extensions extensions;
    extensions.setIHostApplication(host.context());
    EXPECT_TRUE(host.lookups().empty());

    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(extensions.getNamedConfigParam(key), "");
        extensions.setNamedConfigParam(key, "/samples/b.wav");
        EXPECT_EQ(host.string(0, key), "/samples/a.wav");
        EXPECT_EQ(report(extensions, 1), Steinberg::kResultFalse);
    }
    EXPECT_EQ(host.reads(), 0);
    EXPECT_TRUE(host.writes().empty());
    EXPECT_EQ(extensions.getTrackIndex(), -1);
}

TEST(TrackExtensionInterfaces, EditControllerQueryAnswersOnlyTheChannelContextListener)
{
    ReaperVST3Extensions extensions;
    void* obj = reinterpret_cast<void*>(&extensions);
    // obj starts non-null, so each call is seen to overwrite it. For IInfoListener it becomes the
    // listener interface; for any other id it becomes null and the call returns -1.
    EXPECT_EQ(extensions.queryIEditController(Steinberg::Vst::ChannelContext::IInfoListener_iid, &obj),
              Steinberg::kResultOk);
    EXPECT_EQ(obj, static_cast<IInfoListener*>(&extensions));

    for (const auto* other : {&Steinberg::FUnknown_iid, &Steinberg::Vst::IHostApplication_iid,
                              &Steinberg::Vst::IAttributeList_iid})
    {
        obj = reinterpret_cast<void*>(&extensions);
        EXPECT_EQ(extensions.queryIEditController(*other, &obj), -1);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST(TrackExtensionInterfaces, ListenerAnswersItsOwnAndTheBaseInterface)
{
    ReaperVST3Extensions extensions;
    IInfoListener& listener = extensions;
    for (const auto* iid : {&Steinberg::Vst::ChannelContext::IInfoListener_iid, &Steinberg::FUnknown_iid})
    {
        void* obj = nullptr;
        EXPECT_EQ(listener.queryInterface(*iid, &obj), Steinberg::kResultOk);
        EXPECT_EQ(obj, &listener);
    }
    void* obj = &extensions;
    EXPECT_EQ(listener.queryInterface(Steinberg::Vst::IAttributeList_iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // The processor owns the object: reference counting counts nothing.
    EXPECT_EQ(listener.addRef(), 1u);
    EXPECT_EQ(listener.release(), 1u);
    EXPECT_EQ(listener.release(), 1u);
}

// Sets up four tracks, each holding its own path ending in its index, so any read shows which
// track answered.
class TrackExtensionReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            host.setString(i, key, "/samples/track" + std::to_string(i) + ".wav");
        extensions.setIHostApplication(host.context());
    }

    FakeHost host{4};
    ReaperVST3Extensions extensions;
};

TEST_F(TrackExtensionReports, NoReportMeansNoTrack)
{
    EXPECT_EQ(extensions.getTrackIndex(), -1);
    EXPECT_EQ(extensions.getNamedConfigParam(key), "");
    extensions.setNamedConfigParam(key, "/x.wav");
    EXPECT_TRUE(host.writes().empty());
}

TEST_F(TrackExtensionReports, ChannelIndexCountsFromOne)
{
    struct Case
    {
        Steinberg::int64 channelIndex;
        int trackIndex;
        std::string reads;
    };
    // Track index is channel index minus 1, so channel 4 reads track 3. Channel 0 gives -1 and
    // channel 9 gives 8, past the four tracks; both read empty, yet the report still returns
    // kResultOk. The cases run out of order on one object, so each report replaces the last.
    for (const auto& c : {Case{1, 0, "/samples/track0.wav"}, Case{4, 3, "/samples/track3.wav"},
                          Case{2, 1, "/samples/track1.wav"}, Case{0, -1, ""}, Case{9, 8, ""}})
    {
        SCOPED_TRACE(c.channelIndex);
        EXPECT_EQ(report(extensions, c.channelIndex), Steinberg::kResultOk);
        EXPECT_EQ(extensions.getTrackIndex(), c.trackIndex);
        EXPECT_EQ(extensions.getNamedConfigParam(key).toStdString(), c.reads);
    }
}

TEST_F(TrackExtensionReports, AReportWithoutTheChannelIndexKeepsThePreviousTrack)
{
    ASSERT_EQ(report(extensions, 3), Steinberg::kResultOk);
    AttributeList withoutIndex;
    withoutIndex.setInt("channel color", 0x112233);
    // A list without the channel index is still accepted but leaves track index 2, from channel 3,
    // in place. A null list is refused and changes nothing either.
    EXPECT_EQ(extensions.setChannelContextInfos(&withoutIndex), Steinberg::kResultOk);
    EXPECT_EQ(extensions.getTrackIndex(), 2);
    EXPECT_EQ(extensions.getNamedConfigParam(key), "/samples/track2.wav");

    EXPECT_EQ(extensions.setChannelContextInfos(nullptr), Steinberg::kResultFalse);
    EXPECT_EQ(extensions.getTrackIndex(), 2);
}

// Both writes go to track index 1 for channel 2, including the empty one, which clears the string
// there; track 0 keeps its path.
TEST_F(TrackExtensionReports, WritesGoToTheReportedTrackOnly)
{
    ASSERT_EQ(report(extensions, 2), Steinberg::kResultOk);
    extensions.setNamedConfigParam(key, "/samples/new.wav");
    extensions.setNamedConfigParam(key, "");

    const auto writes = host.writes();
    ASSERT_EQ(writes.size(), 2u);
    for (const auto& write : writes)
    {
        EXPECT_EQ(write.trackIndex, 1);
        EXPECT_EQ(write.key, key);
    }
    EXPECT_EQ(writes[0].value, "/samples/new.wav");
    EXPECT_EQ(host.string(1, key), "");
    EXPECT_EQ(host.string(0, key), "/samples/track0.wav");
}

// After a report, moving, inserting or deleting tracks makes the extension treat its track as
// lost. Although a track still sits at index 1, reads return empty and writes are dropped until a
// new report. Moving index 1 to 3 means channel 4; inserting at 0 pushes it to index 2, channel 3;
// deleting it leaves channel 2, now holding the former index 2.
TEST_F(TrackExtensionReports, AMovedOrDeletedTrackIsLostUntilTheNextReport)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeHost&)> change;
        Steinberg::int64 newChannelIndex; // where the plug-in's track (or its replacement) is afterwards
    };
    const Case cases[] = {
        {"moved down", [](FakeHost& h) { h.moveTrack(1, 3); }, 4},
        {"track inserted above", [](FakeHost& h) { h.insertTrack(0); }, 3},
        {"deleted", [](FakeHost& h) { h.deleteTrack(1); }, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own host and extension, so the write log starts empty and earlier
        // changes do not carry over.
        FakeHost fresh(4);
        for (int i = 0; i < 4; ++i)
            fresh.setString(i, key, "/samples/track" + std::to_string(i) + ".wav");
        ReaperVST3Extensions ext;
        ext.setIHostApplication(fresh.context());
        ASSERT_EQ(report(ext, 2), Steinberg::kResultOk);
        ASSERT_EQ(ext.getNamedConfigParam(key), "/samples/track1.wav");

        c.change(fresh);
        ASSERT_NE(fresh.string(1, key), std::nullopt); // a track exists at the old index
        EXPECT_EQ(ext.getNamedConfigParam(key), "");
        ext.setNamedConfigParam(key, "/samples/lost.wav");
        EXPECT_TRUE(fresh.writes().empty());

        ASSERT_EQ(report(ext, c.newChannelIndex), Steinberg::kResultOk);
        // The expected path is whatever the host now holds at the new index, since a deleted
        // track's replacement carries a different path.
        const auto expected = *fresh.string((int)c.newChannelIndex - 1, key);
        EXPECT_EQ(ext.getNamedConfigParam(key).toStdString(), expected);
        ext.setNamedConfigParam(key, "/samples/found.wav");
        ASSERT_EQ(fresh.writes().size(), 1u);
        EXPECT_EQ(fresh.writes()[0].trackIndex, (int)c.newChannelIndex - 1);
    }
}

// An empty stored string reads as empty, and so does a key the host cannot read.
TEST_F(TrackExtensionReports, EmptyOrUnreadableStringsReadAsEmpty)
{
    ASSERT_EQ(report(extensions, 1), Steinberg::kResultOk);
    host.setString(0, key, "");
    EXPECT_EQ(extensions.getNamedConfigParam(key), "");

    EXPECT_EQ(extensions.getNamedConfigParam("P_EXT:OTHER"), ""); // the host's read fails
}

TEST_F(TrackExtensionReports, PathsTravelAsUtf8)
{
    ASSERT_EQ(report(extensions, 1), Steinberg::kResultOk);
    // A path containing multi-byte UTF-8 sequences must reach the host as exactly the bytes of
    // toStdString and read back unchanged.
    const auto path = juce::String(juce::CharPointer_UTF8("/samples/Gr\xc3\xbc\xc3\x9f"
                                                          "e/\xe9\x9f\xb3.wav"));
    extensions.setNamedConfigParam(key, path);
    EXPECT_EQ(host.string(0, key), path.toStdString());
    EXPECT_EQ(extensions.getNamedConfigParam(key), path);
}

TEST_F(TrackExtensionReports, AStringThatFillsTheWholeBufferIsReadNoFurther)
{
    ASSERT_EQ(report(extensions, 1), Steinberg::kResultOk);
    // The stored string is 701 characters and the fake host fills the whole buffer, so the read
    // must return exactly trackStringBufferSize characters taken from the start of the string.
    host.setString(0, key, "/" + std::string(700, 'x'));
    host.setFillsWholeBuffer(true);
    const auto text = extensions.getNamedConfigParam(key);
    EXPECT_EQ(text.length(), ReaperVST3Extensions::trackStringBufferSize);
    EXPECT_TRUE(text.startsWith("/xxx"));
}
} // namespace extensiontests
