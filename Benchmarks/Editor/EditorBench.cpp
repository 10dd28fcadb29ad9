// The editor window's costs, headless, with a 10-minute 48 kHz stereo sample loaded:
//
//   BM_OpenToFirstFrame   building the editor at 1600 x 800, its first tick (which hands the sample to the
//                         waveform views, whose caches are built) and its first full frame, then closing it
//   BM_IdleTick           one 60 Hz tick while nothing changes (at 60 ticks a second, the share of a core is
//                         60 x the time per tick)
//   BM_TickWith64Voices   one tick with 64 voices playing (repaint:0), and with the frame it causes
//                         (repaint:1): the window painted as its peer would, clipped to the rectangles the
//                         tick asked to repaint. The voices render a sixtieth of a second between ticks (not
//                         timed), so the playheads move as they do in playback. view:0 has the whole sample
//                         in view, the playheads bunched near its start; view:1 a four-second loop filling
//                         the view, the playheads spread across it. Pausing the clock around the audio
//                         adds its own cost to each tick, a few microseconds (2 us of CPU time measured
//                         alone on a busy machine): most of what repaint:0 shows, little beside a frame.
//
//   cmake --build build --target editor_bench && build/Benchmarks/Editor/editor_bench

#include "BenchMain.h"
#include "PluginEditor.h"
#include "ViewTestSupport.h"
#include "VoiceBench.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int RATE = 48000;
constexpr int WIDTH = 1600, HEIGHT = 800;

/** Ten minutes of a few partials under a slow swell (made once). */
const juce::AudioBuffer<float>& tenMinutes()
{
    static const juce::AudioBuffer<float> sample = []
    {
        const int length = RATE * 600;
        juce::AudioBuffer<float> b(2, length);
        for (int c = 0; c < 2; ++c)
        {
            auto* d = b.getWritePointer(c);
            for (int i = 0; i < length; ++i)
            {
                const float t = (float)i / RATE;
                d[i] = (0.5f + 0.4f * std::sin(0.05f * t + (float)c)) *
                       (0.5f * std::sin(0.0577f * (float)i) + 0.2f * std::sin(0.313f * (float)i + (float)c));
            }
        }
        return b;
    }();
    return sample;
}

/** A prepared processor holding the 10-minute sample. */
std::unique_ptr<TovrelAudioProcessor> loadedProcessor()
{
    auto processor = std::make_unique<TovrelAudioProcessor>();
    processor->setRateAndBufferSizeDetails(RATE, 512);
    processor->prepareToPlay(RATE, 512);
    auto sample = tenMinutes();
    processor->loadSample(sample, RATE, true, "");
    processor->pluginState.width.store(WIDTH);
    processor->pluginState.height.store(HEIGHT);
    return processor;
}

std::unique_ptr<TovrelAudioProcessorEditor> openEditor(TovrelAudioProcessor& processor)
{
    std::unique_ptr<TovrelAudioProcessorEditor> editor(
        dynamic_cast<TovrelAudioProcessorEditor*>(processor.createEditor()));
    editor->setSize(WIDTH, HEIGHT);
    return editor;
}

void BM_OpenToFirstFrame(benchmark::State& state)
{
    auto processor = loadedProcessor();
    juce::Image frame(juce::Image::ARGB, WIDTH, HEIGHT, true);
    for (auto _ : state)
    {
        auto editor = openEditor(*processor);
        editor->timerCallback();
        juce::Graphics g(frame);
        editor->paintEntireComponent(g, false);
        editor.reset();
    }
}

void BM_IdleTick(benchmark::State& state)
{
    auto processor = loadedProcessor();
    auto editor = openEditor(*processor);
    editor->timerCallback();
    for (auto _ : state)
        editor->timerCallback();
}

void BM_TickWith64Voices(benchmark::State& state)
{
    const bool repaint = state.range(0) != 0, loop = state.range(1) != 0;
    auto processor = loadedProcessor();
    auto& pluginState = processor->pluginState;
    auto* voices = processor->apvts.getParameter(PluginParameters::NUM_VOICES);
    voices->setValueNotifyingHost(voices->convertTo0to1(64.0f));
    processor->apvts.getParameter(PluginParameters::IS_LOOPING)->setValueNotifyingHost(1.0f);
    SampleBounds bounds = SampleBounds::load(pluginState);
    if (loop)
    {
        // Four seconds a minute in, looped and fitted to the view.
        bounds = {RATE * 60, RATE * 64, RATE * 60, RATE * 64, bounds.loopStart, bounds.loopEnd};
        storeChanges(pluginState, SampleBounds::load(pluginState), bounds);
    }
    benchsupport::startNotes(*processor, 64);
    // A sixtieth of a second of playback.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> tickOfAudio(2, RATE / 120);
    const auto play = [&]
    {
        for (int half = 0; half < 2; ++half)
            processor->processBlock(tickOfAudio, midi);
    };

    auto editor = openEditor(*processor);
    editor->timerCallback();
    storeChanges(pluginState, SampleBounds::load(pluginState), bounds);
    juce::Image frame(juce::Image::ARGB, WIDTH, HEIGHT, true);
    auto& repainted = *new testsupport::RepaintedRegion(*editor);
    editor->setCachedComponentImage(&repainted); // the editor owns it
    editor->setVisible(true);                    // as in a window: a hidden component passes no repaint on
    editor->timerCallback();
    repainted.region.add(editor->getLocalBounds());
    repainted.paintInto(frame);
    double share = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        play();
        state.ResumeTiming();
        editor->timerCallback();
        if (!repaint)
        {
            repainted.region.clear();
            continue;
        }
        share += repainted.share();
        repainted.paintInto(frame);
    }
    int playing = 0;
    for (auto* voice : processor->samplerVoices)
        playing += voice->getPlayhead().playing ? 1 : 0;
    state.counters["voices_playing"] = playing;
    if (repaint)
        state.counters["repainted_share"] = share / (double)state.iterations();
}

BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWith64Voices)
    ->ArgNames({"repaint", "view"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(240) // four seconds of playback: the audio rendered between ticks is not timed
    ->Unit(benchmark::kMillisecond);
} // namespace
