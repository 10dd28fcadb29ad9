#pragma once

#include "LoopSwitchWatch.h"
#include "Playheads.h"
#include "SamplePainter.h"
#include "ViewNavigation.h"

/** The overview strip under the waveform editor: the whole sample with the bounds marked and the view as a
    translucent box that is dragged to pan and widened or narrowed by its edges to zoom. It turns wheel
    gestures (its own and the waveform editor's) into zoom and pan steps, fits the view to the played region,
    resets it to the whole sample on a double click, and keeps the bounds in their places in the view while
    "Pin View" is on. The only component that moves the view. */
class SampleNavigator : public CustomComponent, public ValueListener<int>, public ValueListener<bool>
{
public:
    enum NavigatorPart
    {
        NONE = 0,
        VIEW_START_EDGE = 1,
        VIEW_END_EDGE = 2,
        VIEW_BOX = 3
    };

    SampleNavigator(juce::AudioProcessorValueTreeState& apvts, PluginParameters::State& pluginState,
                    const VoicePool& voices);
    ~SampleNavigator() override;

    /** Shows all of `buffer` (kept alive by the caller); with `resetView`, or while recording, the view
        becomes the whole sample. */
    void setSample(const juce::AudioBuffer<float>& buffer, float sampleRate, bool resetView);
    /** While recording every mouse operation is ignored and the box shows the whole sample. */
    void setRecordingMode(bool recording);
    /** A recording grew from `start` to `end`. */
    void sampleUpdated(int start, int end);
    /** Shows the played region (with the loop portions in use), at least 60 samples wide. */
    void fitView();
    /** A wheel gesture over the navigator, or over the waveform editor (`fromEditor`) with the sample under
        the pointer. */
    void scrollView(const juce::MouseWheelDetails& wheel, int sampleUnderMouse, bool fromEditor);

    /** The part at (x, y) by the closest-part rule. */
    int getDraggingTarget(int x, int y) const;
    bool isWaveformMode() const;
    SamplePainter& getPainter() noexcept { return painter; }
    const PinnedPositions& getPinnedPositions() const noexcept { return pinned; }

    /** Reads where the voices play, once per tick, and repaints the strips the playheads left and entered. */
    void playheadsMoved();

    void valueChanged(ListenableValue<int>& source, int newValue) override;
    void valueChanged(ListenableValue<bool>& source, bool newValue) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

private:
    int numSamples() const noexcept { return sample != nullptr ? sample->getNumSamples() : 0; }
    bool canUseMouse() const noexcept { return sample != nullptr && isEnabled() && !recordingMode; }
    ViewNavigation::Portions portionsInUse() const;
    float xOf(float s) const;
    float painterWidth() const noexcept { return (float)painter.getWidth(); }
    bool drawsPlayheads() const { return !recordingMode && !isWaveformMode(); }
    PlayheadMark playheadMark(const CustomSamplerVoice::Playhead& playhead) const;

    /** Stores the change from the current bounds to `to`; while `own` is set the stores do not re-record the
        pinned places (the navigator moves the view, and with it the pinned bounds). */
    void store(const SampleBounds& to, bool own);
    /** The view moved by the navigator: the bounds follow it while "Pin View" is on. */
    SampleBounds followPin(const SampleBounds& moved) const;
    void recordPinnedPositions();
    /** "Pin View" was stored; `byUser` unless a restore stored it. Message thread. */
    void pinSwitched(bool pinOn, bool byUser);
    /** A loop switch changed; the switch rule runs unless a restore changed it. Message thread. */
    void loopSwitched(bool byRestore);

    PluginParameters::State& pluginState;
    UIDummyParam dummyParam;
    SamplePainter painter;
    juce::ParameterAttachment gainAttachment;
    juce::ParameterAttachment monoAttachment;
    const juce::AudioBuffer<float>* sample = nullptr;
    float sampleRate = 0.0f;
    PlayheadReading playheads;
    juce::AudioParameterBool* isLooping;
    juce::AudioParameterBool* loopingHasStart;
    juce::AudioParameterBool* loopingHasEnd;
    LoopSwitchWatch loopSwitches;
    bool dragging = false;
    int dragTarget = NONE;
    float dragOffset = 0.0f;
    int lastDragX = 0;
    bool recordingMode = false;
    PinnedPositions pinned;
    bool movingBounds = false;
    // The three loop switches as last seen, so that a switch turned on can be told from one turned off.
    bool wasLooping = false, hadStart = false, hadEnd = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleNavigator)
};
