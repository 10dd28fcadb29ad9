#pragma once

#include "BoundDragRules.h"
#include "CustomComponent.h"
#include "HitPart.h"
#include "Playheads.h"
#include "PluginParameters.h"
#include "UIDummyParam.h"

#include <umbra/Umbra.h>

#include <array>

/** Lies over the waveform editor's painter: draws the sample and loop bounds as bars with their shadows, the
    regions outside the played one dimmed, the playing voices as playheads and, under the mouse, arrows on the
    bars; and lets the user drag the bars. A press that hits no bar goes to the painter below (channel
    focus). */
class SampleEditorOverlay : public CustomComponent, public ValueListener<int>
{
public:
    SampleEditorOverlay(juce::AudioProcessorValueTreeState& apvts, PluginParameters::State& pluginState,
                        const VoicePool& voices, UIDummyParam& dummyParam, CustomComponent& painter);
    ~SampleEditorOverlay() override;

    void setSample(const juce::AudioBuffer<float>& buffer, float sampleRate);

    /** The bar under (x, y) by the closest-part rule: an EditorPart, NONE when none is within reach. */
    int getClosestPartInRange(int x, int y) const;
    /** The sample at x pixels from the painter's left edge (not clamped). */
    int positionToSample(float x) const;
    /** x from the painter's left edge of sample s. */
    float sampleToPosition(float s) const;
    /** Width of a bound bar: 0.0045 of the width. */
    float getBoundsWidth() const noexcept { return 0.0045f * (float)getWidth(); }
    /** The bounds play as a single-cycle waveform: more than 20 repetitions a second. */
    bool isWaveformMode() const;

    bool isDragging() const noexcept { return dragging; }

    /** Reads where the voices play, once per tick, and repaints what that changed: the strips the playheads
        left and entered, or in waveform mode the played region when its tint changed. */
    void playheadsMoved();

    juce::String getCustomHelpText() override;
    void valueChanged(ListenableValue<int>& source, int newValue) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

private:
    struct Shown
    {
        bool looping = false;      // "Loop" on and not in waveform mode
        bool startPortion = false; // ... with "Loop With Start"
        bool endPortion = false;   // ... with "Loop With End"
        bool waveform = false;
    };
    Shown shown() const;
    static bool isOn(const juce::AudioParameterBool* parameter);

    PlayheadMark playheadMark(const CustomSamplerVoice::Playhead& playhead) const;
    /** The mean envelope gain over the whole pool. */
    float meanPlayingGain() const;
    juce::Colour waveformTint(float meanGain) const;
    /** Draws a bar's shadows and the bar; returns the colour it was filled with. */
    juce::Colour paintBar(juce::Graphics& g, int bar, float x, juce::Colour colour,
                          juce::Colour shadowColour);
    void paintArrow(juce::Graphics& g, const juce::Path& arrow, float x, juce::Colour colour,
                    bool rounded) const;

    const juce::AudioBuffer<float>* sample = nullptr;
    float sampleRate = 0.0f;
    const VoicePool& samplerVoices;
    UIDummyParam& dummyParam;
    PluginParameters::State& state;
    ListenableAtomic<bool>& pinView;
    juce::AudioParameterBool* isLooping;
    juce::AudioParameterBool* loopingHasStart;
    juce::AudioParameterBool* loopingHasEnd;
    juce::ParameterAttachment loopingAttachment, loopingHasStartAttachment, loopingHasEndAttachment;
    bool dragging = false;
    int dragTarget = NONE;
    bool pressHitBar = false;
    // One shadow cache per bar (sample start, sample end, loop start, loop end), so that bars that stay put
    // cost one image draw each while the playheads move.
    std::array<umbra::DropShadows, 4> barShadows;
    umbra::InnerShadows viewShadow;
    juce::Path leftArrow, rightArrow;
    CustomComponent& painter;
    PlayheadReading playheads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleEditorOverlay)
};
