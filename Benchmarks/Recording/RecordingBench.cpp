// Pitch detection of a 10-second stereo region, beside a plain pass that only reads and mixes the same data.
// A region without a clear pitch (noise) is read to its end; a steady tone ends at the first accepted frame.

#include "PitchDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace recordingbench
{
constexpr double rate = 48000.0;
constexpr int frames = 10 * 48000;

juce::AudioBuffer<float> makeRegion(bool tone)
{
    juce::AudioBuffer<float> audio(2, frames);
    juce::Random random(3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample(
                c, i,
                tone ? (float)(0.4 * std::sin(juce::MathConstants<double>::twoPi * 220.0 * i / rate))
                     : random.nextFloat() * 2.0f - 1.0f);
    return audio;
}

void plainPass(benchmark::State& state)
{
    const auto audio = makeRegion(false);
    for (auto _ : state)
    {
        float sum = 0.0f;
        const float* left = audio.getReadPointer(0);
        const float* right = audio.getReadPointer(1);
        for (int i = 0; i < frames; ++i)
            sum += (left[i] + right[i]) * 0.5f;
        benchmark::DoNotOptimize(sum);
    }
}

void detection(benchmark::State& state, bool tone)
{
    auto audio = makeRegion(tone);
    for (auto _ : state)
    {
        PitchDetector detector;
        detector.sampleToAnalyse = &audio;
        detector.startSample = 0;
        detector.endSample = frames - 1;
        detector.sampleRate = rate;
        detector.detectPitch();
        benchmark::DoNotOptimize(detector.detectedPitch.load());
        state.counters["fed"] = (double)detector.getSamplesFed();
    }
}

void detectionOfNoise(benchmark::State& state)
{
    detection(state, false);
}
void detectionOfTone(benchmark::State& state)
{
    detection(state, true);
}

BENCHMARK(plainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(detectionOfNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(detectionOfTone)->Unit(benchmark::kMillisecond);
} // namespace recordingbench
