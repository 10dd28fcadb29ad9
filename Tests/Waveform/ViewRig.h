#pragma once

// The waveform views as the editor builds them, over a real processor with a loaded sample: the waveform
// editor above the navigator, the editor's wheel going to the navigator, inside a parent that holds the
// palette. Mouse and wheel events are synthesised and delivered to the component itself.

#include "../Controls/ControlsTestSupport.h"
#include "Components/SampleEditor.h"
#include "Components/SampleNavigator.h"
#include "TestSupport.h"

namespace viewtest
{
inline constexpr int EDITOR_WIDTH = 1600, EDITOR_HEIGHT = 400, NAVIGATOR_HEIGHT = 80;

/** Counts the "UI Update" gestures, the undo points a host records. */
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
    juce::AudioProcessorParameter& parameter;
    int gestures = 0;
};

/** The editor's part in this: the palette, and the two views laid out one above the other. */
struct Host : public ThemedParent
{
    Host() : ThemedParent(defaultTheme) {}
    void resized() override
    {
        if (editor != nullptr)
            editor->setBounds(0, 0, EDITOR_WIDTH, EDITOR_HEIGHT);
        if (navigator != nullptr)
            navigator->setBounds(0, EDITOR_HEIGHT, EDITOR_WIDTH, NAVIGATOR_HEIGHT);
    }
    juce::Component* editor = nullptr;
    juce::Component* navigator = nullptr;
};

/** One processor for every view test of the program: building a prepared processor with its 256 voices is
    what a view test would spend most of its time on (seconds under the sanitizers). Each rig starts it from
    its defaults; it goes before JUCE shuts down. */
class SharedProcessor : public ::testing::Environment
{
public:
    static TovrelAudioProcessor& get()
    {
        if (processor == nullptr)
            processor = testsupport::makeProcessor();
        return *processor;
    }

    /** Every parameter at its default, every voice stopped, no pinning, the first channel in front. */
    static TovrelAudioProcessor& reset()
    {
        auto& p = get();
        p.haltVoices();
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
        p.pluginState.pinView.store(false);
        p.pluginState.primaryChannel.store(0);
        p.undoManager.clearUndoHistory();
        return p;
    }

    void TearDown() override { processor.reset(); }

private:
    static inline std::unique_ptr<TovrelAudioProcessor> processor;
};

inline auto* const sharedProcessorEnvironment = ::testing::AddGlobalTestEnvironment(new SharedProcessor);

struct ViewRig
{
    explicit ViewRig(juce::AudioBuffer<float> audio = testsupport::makeSignal(2, 48000, 48000.0),
                     int rate = 48000)
    {
        load(std::move(audio), rate);
        host.editor = &editor;
        host.navigator = &navigator;
        host.addAndMakeVisible(editor);
        host.addAndMakeVisible(navigator);
        host.setBounds(0, 0, EDITOR_WIDTH, EDITOR_HEIGHT + NAVIGATOR_HEIGHT);
        // Without a display the number of drawn points follows the component: give both the editor's screen.
        editor.getPainter().setScreenWidth(1920.0f);
        navigator.getPainter().setScreenWidth(1920.0f);
    }

    /** Installs `audio` in the processor and shows it, as the editor does after a load. */
    void load(juce::AudioBuffer<float> audio, int rate)
    {
        processor->loadSample(audio, rate, true, "test-" + juce::String(++loads));
        editor.setSample(processor->sampleBuffer, (float)rate, true);
        navigator.setSample(processor->sampleBuffer, (float)rate, true);
    }

    PluginParameters::State& state() { return processor->pluginState; }
    SampleBounds bounds() { return SampleBounds::load(state()); }
    void setBounds(const SampleBounds& b) { storeChanges(state(), bounds(), b); }
    int numSamples() const { return processor->sampleBuffer.getNumSamples(); }

    void setParameter(const juce::String& id, float value)
    {
        auto* p = processor->apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    /** Starts notes in the processor and renders `blocks` blocks, so that its voices really play. */
    void play(std::initializer_list<int> notes, int blocks = 8)
    {
        juce::MidiBuffer midi;
        for (int note : notes)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), 0);
        juce::AudioBuffer<float> out(2, 512);
        for (int i = 0; i < blocks; ++i)
        {
            processor->processBlock(out, midi);
            midi.clear();
        }
    }

    void applyTheme(const Colors& theme)
    {
        installed.lookAndFeel.setTheme(theme);
        host.setTheme(theme);
        host.sendLookAndFeelChange();
    }

    juce::Image render()
    {
        return testsupport::renderComponent(host, EDITOR_WIDTH, EDITOR_HEIGHT + NAVIGATOR_HEIGHT, 1.0f,
                                            host.getTheme().background);
    }

    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor* processor = &SharedProcessor::reset();
    GestureCounter uiUpdates{*processor->apvts.getParameter(PluginParameters::State::UI_DUMMY_PARAM)};
    Host host;
    SampleNavigator navigator{processor->apvts, processor->pluginState, processor->samplerVoices};
    SampleEditor editor{processor->apvts, processor->pluginState, processor->samplerVoices,
                        [this](const juce::MouseWheelDetails& wheel, int sampleUnderMouse)
                        { navigator.scrollView(wheel, sampleUnderMouse, true); }};
    int loads = 0;
};

/** A mouse event at `position` in `component` whose press was at `down`. */
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                                juce::Point<float> down,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, down, now,
                            clicks, position != down);
}

/** Presses at `from`, drags through the points of `path` and releases at the last one. */
inline void drag(juce::Component& component, juce::Point<float> from,
                 std::initializer_list<juce::Point<float>> path,
                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseDown(mouseAt(component, from, from, mods));
    auto last = from;
    for (auto p : path)
    {
        component.mouseDrag(mouseAt(component, p, from, mods));
        last = p;
    }
    component.mouseUp(mouseAt(component, last, from, mods.withoutMouseButtons()));
}

inline juce::MouseWheelDetails wheel(float deltaY, float deltaX = 0.0f, bool smooth = false)
{
    juce::MouseWheelDetails w{};
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    w.isSmooth = smooth;
    return w;
}
} // namespace viewtest
