#pragma once

#include "CustomComponent.h"
#include "ListenableValue.h"
#include "UIDummyParam.h"
#include "WaveformPicture.h"

/** Draws an audio buffer, or the visible part of it, as a waveform that stays fast at any zoom: from minutes
    of audio down to single samples. Zoomed out, every drawn point is read from minimum/maximum caches (one
    pair per 100 or per 5000 samples) or reduced from the samples; zoomed in, every sample of every channel is
    drawn, with dots when few are visible, and a click on a channel's curve makes it the primary channel.
    The number of points follows the screen's width, not the component's, and each point stands for a power
    of two (halved) of samples, so blocks stay aligned while scrolling.

    The painter keeps its drawing in an image of its own and redraws it only when something it shows changes.
    It never owns the buffer: whoever calls setSample keeps the buffer alive and calls setSample again after
    changing its length other than through appendToPath. */
class SamplePainter : public CustomComponent, public ValueListener<int>
{
public:
    /** `resolution`: drawn points per pixel of the screen's width. `uiUpdate` (may be null) is told when the
        user picks a primary channel, so that the host records an undo point. */
    SamplePainter(ListenableAtomic<int>& primaryChannel, float resolution, UIDummyParam* uiUpdate);
    ~SamplePainter() override;

    /** Shows all of `buffer`, rebuilding every cache. */
    void setSample(const juce::AudioBuffer<float>& buffer);
    /** Shows samples viewStart .. viewEnd (inclusive) of `buffer`, rebuilding every cache. */
    void setSample(const juce::AudioBuffer<float>& buffer, int viewStart, int viewEnd);
    /** Shows samples viewStart .. viewEnd (inclusive). */
    void setSampleView(int viewStart, int viewEnd);
    /** The buffer grew in place (a recording): extends the caches over the blocks from the one holding
        `start` to the last one starting before `end`. */
    void appendToPath(int start, int end);
    void setGain(float linearGain);
    void setMono(bool shouldBeMono);

    /** Few enough samples are visible to draw every one of them (and to pick a channel). */
    bool isSampleBySample() const noexcept { return plan.isSampleBySample(); }
    /** The channel whose curve passes within a sixth of the height of (x, y); -1 for none. */
    int getChannel(int x, int y) const;

    /** The width of the screen that sets the number of drawn points; 0 (the default) takes the primary
        display's, or the component's own width when there is no display. */
    void setScreenWidth(float pixels);

    const PointPlan& getPointPlan() const noexcept { return plan; }
    const WaveformCache& getCache() const noexcept { return cache; }
    /** How many times the waveform has been drawn into the painter's image. */
    int getDrawCount() const noexcept { return picture.getDrawCount(); }

    juce::String getCustomHelpText() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void valueChanged(ListenableValue<int>& source, int newValue) override;

private:
    void recalculateIntervals();
    bool hasDrawableSample() const noexcept;
    float yOfSample(int channel, int index) const;
    juce::Colour waveformColour() const;

    const juce::AudioBuffer<float>* sample = nullptr;
    int sampleSize = 0;
    int viewStart = 0, viewEnd = 0;
    float gain = 1.0f;
    bool mono = false;
    const float resolution;
    float screenWidth = 0.0f;
    PointPlan plan;
    WaveformCache cache;
    ListenableAtomic<int>& primaryChannel;
    UIDummyParam* uiUpdate;
    int focusedChannel = -1;
    WaveformPicture picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SamplePainter)
};
