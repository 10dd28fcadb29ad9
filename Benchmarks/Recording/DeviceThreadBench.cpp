// What a recording costs the input device's thread, from the first block to the last: stereo blocks of 512
// frames at 48 kHz, a chunk kept every 1024 frames and a copy of it queued for the editor, which drains the
// queue as it draws (outside the timed work here). Reported for the whole recording and per block, with the
// slowest block; a cost per block that grows with the recording's length shows in the longer recordings.
//
//   recording_bench --benchmark_filter=deviceThread

#include "DeviceRecorder.h"
#include "FakeAudioDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace devicethreadbench
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 512;

void deviceThread(benchmark::State& state)
{
    const auto minutes = state.range(0);
    const auto blocks = (long long)(minutes * 60 * (long long)rate / blockFrames);

    juce::AudioBuffer<float> input(2, blockFrames);
    juce::Random random(7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockFrames; ++i)
            input.setSample(c, i, random.nextFloat() * 0.5f - 0.25f);

    testsupport::FakeAudioDeviceType type("Bench", {{"Input", {"1", "2"}, {rate}, {blockFrames}}});
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice({}, "Input"));
    device->open(3, 0, rate, blockFrames);

    using Clock = std::chrono::steady_clock;
    double slowest = 0.0, total = 0.0;
    for (auto _ : state)
    {
        juce::AudioDeviceManager manager;
        auto recorder = std::make_unique<DeviceRecorder>(manager);
        recorder->audioDeviceAboutToStart(device.get());
        recorder->shouldRecord = true;

        Clock::duration busy{};
        RecordingBufferChange drawn;
        for (long long b = 0; b < blocks; ++b)
        {
            const auto start = Clock::now();
            recorder->audioDeviceIOCallbackWithContext(input.getArrayOfReadPointers(), 2, nullptr, 0,
                                                       blockFrames, {});
            const auto took = Clock::now() - start;
            busy += took;
            slowest = std::max(slowest, std::chrono::duration<double>(took).count());
            while (recorder->recordingQueue.try_dequeue(drawn))
                benchmark::DoNotOptimize(drawn.buffer.getNumSamples());
        }
        total = std::chrono::duration<double>(busy).count();
        state.SetIterationTime(total);
        benchmark::DoNotOptimize(recorder->getTotalSamples());
    }
    state.counters["block_us"] = total * 1.0e6 / (double)blocks;
    state.counters["slowest_block_us"] = slowest * 1.0e6;
    state.counters["chunks"] = (double)(blocks * blockFrames / 1024);
}

BENCHMARK(deviceThread)
    ->Arg(1)
    ->Arg(10)
    ->Arg(60)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace devicethreadbench
