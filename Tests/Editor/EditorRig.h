#pragma once

// A processor with its editor, built the way a host opens the window (through createEditor), headless.

#include "PluginEditor.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

struct EditorRig
{
    explicit EditorRig(std::function<void(TovrelAudioProcessor&)> beforeOpening = {})
        : processor(testsupport::makeProcessor())
    {
        if (beforeOpening)
            beforeOpening(*processor);
        open();
    }

    ~EditorRig() { editor.reset(); }

    void open()
    {
        // As a host opens it: the processor's active editor.
        editor.reset();
        editor.reset(dynamic_cast<TovrelAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        EXPECT_NE(editor, nullptr);
    }

    /** Clicks a button as the user does (the click arrives through the message loop). */
    static void click(juce::Button& button)
    {
        button.triggerClick();
        testsupport::pumpMessages(20);
    }

    /** Runs the editor's timer once, as the 60 Hz tick does. */
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    /** Loads a file through the processor's loader, then lets the editor adopt it. */
    bool load(const juce::File& file)
    {
        const bool loaded = testsupport::loadAndWait(*processor, file);
        tick();
        return loaded;
    }

    /** Writes a test signal of this shape and loads it. */
    bool loadSignal(int channels, int frames, double rate = 48000.0)
    {
        const auto file = temp.file("signal-" + juce::String(++files) + ".wav");
        return testsupport::writeAudioFile(file, testsupport::makeSignal(channels, frames, rate), rate, "WAV",
                                           24) &&
               load(file);
    }

    /** Writes a decaying tone (1.5 s, stereo) and loads it. */
    bool loadTone(double rate = 48000.0)
    {
        const auto file = temp.file("tone-" + juce::String(++files) + ".wav");
        return hostkit::writeWav(file, hostkit::pluckedTone(rate), rate) && load(file);
    }

    juce::Image render(int width, int height) { return testsupport::renderComponent(*editor, width, height); }

    testsupport::TempFolder temp;
    int files = 0;
    std::unique_ptr<TovrelAudioProcessor> processor;
    std::unique_ptr<TovrelAudioProcessorEditor> editor;
};
