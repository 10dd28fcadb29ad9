// The waveform renderer beside JUCE's own juce::AudioThumbnail, on a 10-minute 48 kHz stereo sample drawn
// into the same 1600 x 400 image.
//
//   BM_PlainMinMax        one plain min/max pass over both channels (the yardstick for building the caches)
//   BM_BuildCaches        building every cache level of the renderer (into the memory of the last build)
//   BM_BuildCachesFresh   the same into newly allocated memory
//   BM_ThumbnailFill      filling a juce::AudioThumbnail (512 samples per entry) with the same audio
//   BM_Repaint/<len>      one full repaint of the waveform with <len> samples in view
//   BM_ThumbnailDraw/<len> juce::AudioThumbnail::drawChannels of the same view
//   BM_RepaintUnchanged   a frame in which the waveform did not change: its picture is only copied
//   BM_Overlay            the waveform editor's overlay (bars, shadows, dimming, playheads) with 64 voices
//                         really playing in the processor
//   BM_EditorFrame        the waveform editor's whole frame with those voices: picture copied, overlay drawn
//
//   cmake --build build --target waveform_bench && build/Benchmarks/Waveform/waveform_bench

#include "BenchMain.h"
#include "Components/SampleEditor.h"
#include "Components/WaveformPicture.h"
#include "PluginProcessor.h"
#include "VoiceBench.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int RATE = 48000;
constexpr int LENGTH = RATE * 600;
constexpr int WIDTH = 1600, HEIGHT = 400;

/** Ten minutes of something like music: a few partials under a slow swell, with noisy bursts. */
const juce::AudioBuffer<float>& tenMinutes()
{
    static const juce::AudioBuffer<float> sample = []
    {
        juce::AudioBuffer<float> b(2, LENGTH);
        juce::Random random(42);
        for (int c = 0; c < 2; ++c)
        {
            auto* d = b.getWritePointer(c);
            for (int i = 0; i < LENGTH; ++i)
            {
                const float t = (float)i / RATE;
                const float swell = 0.5f + 0.4f * std::sin(0.05f * t + (float)c);
                const float burst = std::fmod(t, 7.0f) < 1.5f ? 0.4f : 0.05f;
                d[i] =
                    swell * (0.5f * std::sin(0.0577f * (float)i) + 0.2f * std::sin(0.313f * (float)i + c)) +
                    burst * (random.nextFloat() * 2.0f - 1.0f);
            }
        }
        return b;
    }();
    return sample;
}

const WaveformCache& tenMinuteCache()
{
    static const WaveformCache cache = []
    {
        WaveformCache c;
        c.update(tenMinutes(), 0, LENGTH);
        return c;
    }();
    return cache;
}

/** A juce::AudioThumbnail filled with the ten minutes, made on first use and gone before JUCE shuts down. */
struct FilledThumbnail
{
    FilledThumbnail()
    {
        thumbnail.reset(2, RATE, LENGTH);
        thumbnail.addBlock(0, tenMinutes(), 0, LENGTH);
    }

    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache{1};
    juce::AudioThumbnail thumbnail{512, formats, cache};
};

std::unique_ptr<FilledThumbnail> filledThumbnail;
const bool releasedAfterRun = benchsupport::reportAfterRun([] { filledThumbnail.reset(); });

juce::AudioThumbnail& tenMinuteThumbnail()
{
    if (filledThumbnail == nullptr)
        filledThumbnail = std::make_unique<FilledThumbnail>();
    return filledThumbnail->thumbnail;
}

void BM_PlainMinMax(benchmark::State& state)
{
    const auto& sample = tenMinutes();
    for (auto _ : state)
        for (int c = 0; c < 2; ++c)
            benchmark::DoNotOptimize(
                juce::FloatVectorOperations::findMinAndMax(sample.getReadPointer(c), LENGTH));
    state.SetBytesProcessed((int64_t)state.iterations() * LENGTH * 2 * (int64_t)sizeof(float));
}

void BM_BuildCaches(benchmark::State& state)
{
    const auto& sample = tenMinutes();
    WaveformCache cache;
    for (auto _ : state)
    {
        cache.clear();
        cache.update(sample, 0, LENGTH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * LENGTH * 2 * (int64_t)sizeof(float));
    state.counters["cache_bytes_per_stereo_minute"] = (double)cache.sizeInBytes() / 10.0;
}

/** The same into caches that take fresh memory each time (the first sample a painter is given): what the
    system charges to map the pages in comes on top. */
void BM_BuildCachesFresh(benchmark::State& state)
{
    const auto& sample = tenMinutes();
    for (auto _ : state)
    {
        WaveformCache cache;
        cache.update(sample, 0, LENGTH);
        benchmark::DoNotOptimize(cache.sizeInBytes());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * LENGTH * 2 * (int64_t)sizeof(float));
}

void BM_ThumbnailFill(benchmark::State& state)
{
    const auto& sample = tenMinutes();
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache(1);
    juce::AudioThumbnail thumbnail(512, formats, cache);
    for (auto _ : state)
    {
        thumbnail.reset(2, RATE, LENGTH);
        thumbnail.addBlock(0, sample, 0, LENGTH);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * LENGTH * 2 * (int64_t)sizeof(float));
}

WaveformScene sceneOf(int length)
{
    const int viewStart = (LENGTH - length) / 3;
    WaveformScene scene{tenMinutes(), tenMinuteCache()};
    scene.viewStart = viewStart;
    scene.viewEnd = viewStart + length - 1;
    scene.plan = planPoints(scene.viewStart, scene.viewEnd, WIDTH, 0.25f);
    scene.colour = juce::Colours::black;
    scene.width = WIDTH;
    scene.height = HEIGHT;
    return scene;
}

void BM_Repaint(benchmark::State& state)
{
    const auto scene = sceneOf((int)state.range(0));
    juce::Image target(juce::Image::ARGB, WIDTH, HEIGHT, true);
    WaveformPicture picture;
    for (auto _ : state)
    {
        picture.invalidate();
        juce::Graphics g(target);
        picture.paint(g, scene);
    }
    state.counters["samples_per_point"] = scene.plan.samplesPerPoint;
}

/** What a frame costs when the waveform did not change: the picture is only copied. */
void BM_RepaintUnchanged(benchmark::State& state)
{
    const auto scene = sceneOf((int)state.range(0));
    juce::Image target(juce::Image::ARGB, WIDTH, HEIGHT, true);
    WaveformPicture picture;
    for (auto _ : state)
    {
        juce::Graphics g(target);
        picture.paint(g, scene);
    }
}

void BM_ThumbnailDraw(benchmark::State& state)
{
    const int length = (int)state.range(0);
    const int viewStart = (LENGTH - length) / 3;
    auto& thumbnail = tenMinuteThumbnail();
    juce::Image target(juce::Image::ARGB, WIDTH, HEIGHT, true);
    for (auto _ : state)
    {
        juce::Graphics g(target);
        g.setColour(juce::Colours::black);
        thumbnail.drawChannels(g, {0, 0, WIDTH, HEIGHT}, (double)viewStart / RATE,
                               (double)(viewStart + length) / RATE, 1.0f);
    }
    state.counters["samples_per_pixel"] = (double)length / WIDTH;
}

/** A processor playing 64 voices of a 10-second sample, and a waveform editor showing it. */
struct PlayingEditor
{
    PlayingEditor()
    {
        processor->setRateAndBufferSizeDetails(RATE, 512);
        processor->prepareToPlay(RATE, 512);
        auto sample = tenMinutes();
        sample.setSize(2, RATE * 10, true);
        processor->loadSample(sample, RATE, true, "bench");
        auto* voices = processor->apvts.getParameter(PluginParameters::NUM_VOICES);
        voices->setValueNotifyingHost(voices->convertTo0to1(64.0f));
        auto* loop = processor->apvts.getParameter(PluginParameters::IS_LOOPING);
        loop->setValueNotifyingHost(1.0f);

        benchsupport::startNotes(*processor, 64);
        editor.setSample(processor->sampleBuffer, RATE, true);
        processor->pluginState.viewStart.store(0);
        processor->pluginState.viewEnd.store(RATE * 10 - 1);
        editor.setBounds(0, 0, WIDTH, HEIGHT);
        editor.getPainter().setScreenWidth(1920.0f);
    }

    int playing() const
    {
        int count = 0;
        for (auto* voice : processor->samplerVoices)
            count += voice->getPlayhead().playing ? 1 : 0;
        return count;
    }

    std::unique_ptr<TovrelAudioProcessor> processor = std::make_unique<TovrelAudioProcessor>();
    SampleEditor editor{processor->apvts, processor->pluginState, processor->samplerVoices,
                        [](const juce::MouseWheelDetails&, int) {}};
};

void BM_Overlay(benchmark::State& state)
{
    PlayingEditor rig;
    juce::Image target(juce::Image::ARGB, WIDTH, HEIGHT, true);
    auto& overlay = rig.editor.getOverlay();
    for (auto _ : state)
    {
        juce::Graphics g(target);
        overlay.paint(g);
    }
    state.counters["voices_playing"] = rig.playing();
}

void BM_EditorFrame(benchmark::State& state)
{
    PlayingEditor rig;
    juce::Image target(juce::Image::ARGB, WIDTH, HEIGHT, true);
    for (auto _ : state)
    {
        juce::Graphics g(target);
        rig.editor.paintEntireComponent(g, false);
    }
    state.counters["voices_playing"] = rig.playing();
}

void zooms(benchmark::internal::Benchmark* b)
{
    for (int length : {LENGTH, 10000000, 1000000, 100000, 10000, 3200, 1000, 150, 50})
        b->Arg(length);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlainMinMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCaches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCachesFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint)->Apply(zooms);
BENCHMARK(BM_ThumbnailDraw)->Apply(zooms);
BENCHMARK(BM_RepaintUnchanged)->Arg(LENGTH)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMillisecond);
} // namespace
