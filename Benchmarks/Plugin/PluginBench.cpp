// Loading and state costs, each beside the plain JUCE operation on the same data.
//
//   build/Benchmarks/Plugin/plugin_bench --benchmark_min_time=1

#include "TestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
/** A long stereo 24-bit WAV (10 minutes at 48 kHz), written once. */
const juce::File& longWav()
{
    // The folder is static so it outlives the file, and the lambda below writes the WAV only once
    // per program run.
    static testsupport::TempFolder folder;
    static const juce::File file = []
    {
        const auto f = folder.file("ten minutes.wav");
        // 600 seconds at 48 kHz is 28,800,000 frames per channel, which still fits the int casts
        // used when decoding.
        const int frames = 48000 * 600;
        auto audio = testsupport::makeSignal(2, frames, 48000.0);
        testsupport::writeAudioFile(f, audio, 48000.0, "WAV", 24);
        return f;
    }();
    return file;
}

/** 20,000,000 sample values: the largest sample a state embeds. */
const juce::AudioBuffer<float>& largestEmbeddable()
{
    static const auto audio = testsupport::makeSignal(2, 10000000, 48000.0);
    return audio;
}

void decodeOnly(benchmark::State& state)
{
    longWav(); // made before anything is timed
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto _ : state)
    {
        // A new reader is made in each iteration, so opening the file and parsing its header are
        // part of the timed decode.
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(longWav()));
        juce::AudioBuffer<float> buffer((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}

void loadAndHash(benchmark::State& state)
{
    longWav();
    // One processor is loaded repeatedly with the same file; a failed or timed-out load is
    // reported through SkipWithError instead of a time.
    auto processor = testsupport::makeProcessor();
    for (auto _ : state)
    {
        // A minute, as for the restores below: a busy machine may take far longer than usual.
        if (!testsupport::loadAndWait(*processor, longWav(), true, {}, false, 60000))
            state.SkipWithError("load failed");
    }
}

void wavWrite(benchmark::State& state)
{
    largestEmbeddable(); // made before anything is timed
    for (auto _ : state)
    {
        // A fresh block in each iteration means the timed write includes growing the memory to its
        // full size.
        juce::MemoryBlock block;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(largestEmbeddable(), 0, largestEmbeddable().getNumSamples());
        // Destroying the writer finishes the WAV before the block's data is handed on.
        writer.reset();
        benchmark::DoNotOptimize(block.getData());
    }
}

void wavRead(benchmark::State& state)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(largestEmbeddable(), 0, largestEmbeddable().getNumSamples());
    }
    for (auto _ : state)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::MemoryInputStream(block, false), true));
        // The width is fixed at two channels because the block was written from the stereo buffer.
        juce::AudioBuffer<float> buffer(2, (int)reader->lengthInSamples);
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}

std::unique_ptr<TovrelAudioProcessor> processorWithLargestEmbeddable()
{
    auto processor = testsupport::makeProcessor();
    // loadSample is handed a local copy rather than the shared static buffer.
    auto copy = largestEmbeddable();
    processor->loadSample(copy, 48000, true, "");
    return processor;
}

void stateSave(benchmark::State& state)
{
    auto processor = processorWithLargestEmbeddable();
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
}

void stateRestore(benchmark::State& state)
{
    juce::MemoryBlock block;
    // The state is taken once from a temporary processor and restored into a different one.
    processorWithLargestEmbeddable()->getStateInformation(block);
    auto target = testsupport::makeProcessor();
    for (auto _ : state)
    {
        // Timing pauses only for the hash store, so resetting the hash is not counted.
        state.PauseTiming();
        target->pluginState.sampleHash.store("something else"); // so that the restore decodes the sample
        state.ResumeTiming();
        target->setStateInformation(block.getData(), (int)block.getSize());
        // The iteration ends only when the loader reports it is no longer loading, or after 60 s,
        // so the timed work includes decoding the sample.
        testsupport::pumpUntil([&] { return !target->sampleLoader.isLoading.load(); }, 60000);
    }
}

void stateRestoreSameSample(benchmark::State& state)
{
    auto processor = processorWithLargestEmbeddable();
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    // Loads are counted by the loader's thread names; the difference after the loop becomes the
    // counter.
    const auto loadsBefore = processor->sampleLoader.getThreadNames().size();
    for (auto _ : state)
        processor->setStateInformation(block.getData(), (int)block.getSize());
    // The sample is already loaded: not one load was started.
    state.counters["loads started"] = processor->sampleLoader.getThreadNames().size() - loadsBefore;
}
} // namespace

// Wall-clock time is used, so the time the main thread spends waiting in loadAndWait and pumpUntil
// is counted.
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadAndHash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wavWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stateSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wavRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stateRestore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stateRestoreSameSample)->Unit(benchmark::kMillisecond)->UseRealTime();
