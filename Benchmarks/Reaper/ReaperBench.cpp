// What the audio callback pays per block to look at the host's track, against a fake host whose track
// functions do little more than a map lookup:
//   build-*/Benchmarks/Reaper/reaper_bench
// ReadTrackString: finding the track (two host calls) and reading its string into the stack buffer.
// PollUnchangedTrack: the per-block poll once the track's file has been found to be the loaded one.
// PollFirstLook: the poll when the track's string is new: a string and two file-system lookups.

#include "FakeReaperHost.h"
#include "ReaperTrackPath.h"

#include <benchmark/benchmark.h>

namespace
{
const juce::String key = "P_EXT:FILE";

struct Setup
{
    Setup()
    {
        extensions.setIHostApplication(host.context());
        testsupport::fakereaper::AttributeList list(3);
        extensions.setChannelContextInfos(&list);
        file.replaceWithText("sample");
        host.setString(2, key.toStdString(), file.getFullPathName().toStdString());
        loaded = file.getFullPathName();
    }
    ~Setup() { file.deleteFile(); }

    testsupport::fakereaper::FakeHost host{8};
    ReaperVST3Extensions extensions;
    ReaperFilePath loaded;
    juce::File file{juce::File::getSpecialLocation(juce::File::tempDirectory)
                        .getNonexistentChildFile("tovrel-bench", ".wav")};
};

void ReadTrackString(benchmark::State& state)
{
    Setup setup;
    ReaperVST3Extensions::TrackText text;
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.extensions.readNamedConfigParam(key, text));
}
BENCHMARK(ReadTrackString);

void PollUnchangedTrack(benchmark::State& state)
{
    Setup setup;
    ReaperTrackPoll poll;
    int loads = 0;
    for (auto _ : state)
        poll.poll(setup.extensions, key, setup.loaded, [&](const juce::String&) { ++loads; });
    benchmark::DoNotOptimize(loads);
}
BENCHMARK(PollUnchangedTrack);

void PollFirstLook(benchmark::State& state)
{
    Setup setup;
    int loads = 0;
    for (auto _ : state)
    {
        ReaperTrackPoll poll;
        poll.poll(setup.extensions, key, setup.loaded, [&](const juce::String&) { ++loads; });
    }
    benchmark::DoNotOptimize(loads);
}
BENCHMARK(PollFirstLook);
} // namespace
