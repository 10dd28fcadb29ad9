// The editor window's costs, headless, with a 10-minute 48 kHz stereo sample loaded:
//
//   BM_OpenToFirstFrame   building the editor at 1600 x 800, its first tick (which hands the sample to the
//                         waveform views, whose caches are built) and its first full frame, then closing it
//   BM_IdleTick           one 60 Hz tick while nothing changes (at 60 ticks a second, the share of a core is
//                         60 x the time per tick)
//   BM_TickWith64Voices   one tick with 64 voices playing (repaint:0), and with the repaint it asks for
//                         (repaint:1): the waveform editor with its overlay and the navigator painted again
//
//   cmake --build build --target editor_bench && build/Benchmarks/Editor/editor_bench

#include "BenchMain.h"
#include "PluginEditor.h"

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
    auto processor = loadedProcessor();
    auto* voices = processor->apvts.getParameter(PluginParameters::NUM_VOICES);
    voices->setValueNotifyingHost(voices->convertTo0to1(64.0f));
    processor->apvts.getParameter(PluginParameters::IS_LOOPING)->setValueNotifyingHost(1.0f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        midi.addEvent(juce::MidiMessage::noteOn(1 + i % 16, 36 + i, 0.8f), i);
    juce::AudioBuffer<float> out(2, 512);
    for (int block = 0; block < 20; ++block)
    {
        processor->processBlock(out, midi);
        midi.clear();
    }

    auto editor = openEditor(*processor);
    editor->timerCallback();
    juce::Image editorFrame(juce::Image::ARGB, editor->sampleEditor.getWidth(),
                            editor->sampleEditor.getHeight(), true);
    juce::Image navigatorFrame(juce::Image::ARGB, juce::jmax(1, editor->sampleNavigator.getWidth()),
                               juce::jmax(1, editor->sampleNavigator.getHeight()), true);
    const bool repaint = state.range(0) != 0;
    for (auto _ : state)
    {
        editor->timerCallback();
        if (!repaint)
            continue;
        juce::Graphics g(editorFrame);
        editor->sampleEditor.paintEntireComponent(g, false);
        editor->editorOverlay.paintEntireComponent(g, false);
        juce::Graphics n(navigatorFrame);
        editor->sampleNavigator.paintEntireComponent(n, false);
    }
    int playing = 0;
    for (auto* voice : processor->samplerVoices)
        playing += voice->getPlayhead().playing ? 1 : 0;
    state.counters["voices_playing"] = playing;
}

BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWith64Voices)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
