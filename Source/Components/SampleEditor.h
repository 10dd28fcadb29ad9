#pragma once

#include "RangeSelector.h"
#include "SampleEditorOverlay.h"
#include "SamplePainter.h"

/** The large waveform in the middle of the editor window: the part of the sample in the view, with the
    sample and loop bounds dragged in place, the playing voices drawn, and a region picked with the mouse when
    the editor asks for one. Three layers, bottom to top: the painter, the overlay and the range selector.
    Its wheel gestures go to the editor's callback (which zooms and pans through the navigator). */
class SampleEditor : public CustomComponent, public ValueListener<int>
{
public:
    using WheelCallback = std::function<void(const juce::MouseWheelDetails&, int sampleUnderMouse)>;

    SampleEditor(juce::AudioProcessorValueTreeState& apvts, PluginParameters::State& pluginState,
                 const VoicePool& voices, const WheelCallback& onMouseWheel);
    ~SampleEditor() override;

    /** Shows `buffer` (kept alive by the caller): all of it when `resetView` or while recording, else the
        State's view. */
    void setSample(const juce::AudioBuffer<float>& buffer, float sampleRate, bool resetView);
    void setRecordingMode(bool recording);
    bool isRecordingMode() const noexcept { return recordingMode; }
    /** A recording grew from `start` to `end`: the caches are extended over the new samples. */
    void sampleUpdated(int start, int end);

    /** Reads where the voices play and repaints the playheads that moved (once per tick). */
    void playheadsMoved() { overlay.playheadsMoved(); }

    /** Lets the user pick a region; `callback` gets its first and last sample. */
    void promptBoundsSelection(const std::function<void(int, int)>& callback);
    void cancelBoundsSelection();
    bool isInBoundsSelection() const noexcept { return boundsSelector.active; }

    /** The sample under x (in this view), within the sample; 0 without one. */
    int positionToSample(float x) const;

    SamplePainter& getPainter() noexcept { return painter; }
    SampleEditorOverlay& getOverlay() noexcept { return overlay; }
    RangeSelector& getRangeSelector() noexcept { return boundsSelector; }

    void valueChanged(ListenableValue<int>& source, int newValue) override;
    void resized() override;
    void enablementChanged() override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    void showViewOnPainter();

    PluginParameters::State& pluginState;
    UIDummyParam dummyParam;
    const juce::AudioBuffer<float>* sample = nullptr;
    float sampleRate = 0.0f;
    SamplePainter painter;
    juce::ParameterAttachment gainAttachment;
    juce::ParameterAttachment monoAttachment;
    SampleEditorOverlay overlay;
    RangeSelector boundsSelector;
    bool recordingMode = false;
    WheelCallback onMouseWheel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleEditor)
};
