#include "FilterResponse.h"

#include "Components/HitPart.h"
#include "Components/ParameterFollow.h"
#include "PluginParameters.h"

#include <array>
#include <cmath>

namespace
{
/** ln(17500 / 20): the axis spans 20 Hz to 875 times that. */
constexpr float axisSpan = 6.7742238f;

/** A linear magnitude in dB, -100 dB and below (and anything that is not a number) being silence. */
float levelOf(double magnitude)
{
    const double db = magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -100.0;
    return db > -100.0 ? (float)db : -100.0f;
}

/** The axis's pixel span: the last pixel column of a view at least 2 pixels wide. */
float pixelSpan(juce::Rectangle<float> bounds)
{
    return std::max(1.0f, bounds.getWidth() - 1.0f);
}
} // namespace

FilterResponse::FilterResponse(juce::AudioProcessorValueTreeState& state, int sampleRate)
    : apvts(state), lowFreqAttachment(parameterOf(apvts, PluginParameters::EQ_LOW_FREQ),
                                      storeAndRepaint(lowFreq, *this), apvts.undoManager),
      highFreqAttachment(parameterOf(apvts, PluginParameters::EQ_HIGH_FREQ), storeAndRepaint(highFreq, *this),
                         apvts.undoManager),
      lowGainAttachment(parameterOf(apvts, PluginParameters::EQ_LOW_GAIN), storeAndRepaint(lowGain, *this)),
      midGainAttachment(parameterOf(apvts, PluginParameters::EQ_MID_GAIN), storeAndRepaint(midGain, *this)),
      highGainAttachment(parameterOf(apvts, PluginParameters::EQ_HIGH_GAIN), storeAndRepaint(highGain, *this))
{
    // A rate of 0 (the host has not prepared the plug-in yet) designs at the equaliser's fallback rate.
    eq.initialize(1, sampleRate);
    lowFreqAttachment.sendInitialUpdate();
    highFreqAttachment.sendInitialUpdate();
    lowGainAttachment.sendInitialUpdate();
    midGainAttachment.sendInitialUpdate();
    highGainAttachment.sendInitialUpdate();
}

float FilterResponse::freqToPos(juce::Rectangle<float> bounds, float freq) const
{
    return std::log(freq / 20.0f) * pixelSpan(bounds) / axisSpan;
}

float FilterResponse::posToFreq(juce::Rectangle<float> bounds, float pos) const
{
    return 20.0f * std::pow(875.0f, pos / pixelSpan(bounds));
}

int FilterResponse::getClosestPartInRange(int x, int y) const
{
    const auto bounds = getLocalBounds().toFloat();
    const std::array<HitPart, 2> parts{
        HitPart{LOW_CUTOFF_BAR, {freqToPos(bounds, lowFreq), bounds.getY(), 0.0f, bounds.getHeight()}, 1},
        HitPart{HIGH_CUTOFF_BAR, {freqToPos(bounds, highFreq), bounds.getY(), 0.0f, bounds.getHeight()}, 1}};
    return findClosestPart(parts, x, y);
}

juce::String FilterResponse::getCustomHelpText()
{
    const auto mouse = getMouseXYRelative();
    const int part = dragging ? dragTarget : getClosestPartInRange(mouse.x, mouse.y);
    const auto describe = [](const juce::String& id, float value)
    { return id + ": " + juce::String((int)value) + " " + PluginParameters::FREQUENCY_UNIT; };

    if (part == LOW_CUTOFF_BAR)
        return describe(PluginParameters::EQ_LOW_FREQ, lowFreq);
    if (part == HIGH_CUTOFF_BAR)
        return describe(PluginParameters::EQ_HIGH_FREQ, highFreq);
    return "Drag to adjust filter cutoffs";
}

juce::Array<double> FilterResponse::computeLevels(float width)
{
    const juce::Rectangle<float> bounds(width, 1.0f);
    juce::Array<double> frequencies;
    for (int i = 0; (float)i < width; ++i)
        frequencies.add((double)posToFreq(bounds, (float)i));

    eq.updateParams(lowFreq, highFreq, lowGain, midGain, highGain);
    auto levels = eq.getMagnitudeForFrequencyArray(frequencies);
    for (auto& level : levels)
        level = levelOf(level);
    return levels;
}

FilterResponse::Drawing FilterResponse::createDrawing(float width, float height)
{
    Drawing drawing;
    const auto levels = computeLevels(width);
    const auto& range = BandEQ::GAIN_RANGE;
    const auto levelAt = [&levels](int i)
    { return juce::isPositiveAndBelow(i, levels.size()) ? levels[i] : -100.0; };

    // The curve spans 1 dB beyond the gain range at both edges.
    const float bottom = range.start - 1.0f;
    const float top = range.end + 1.0f;
    for (int i = 0; (float)i < width; ++i)
    {
        const float y = height - height * ((float)levelAt(i) - bottom) / (top - bottom);
        if (i == 0)
            drawing.curve.startNewSubPath(0.0f, y);
        else
            drawing.curve.lineTo((float)i, y);
    }
    drawing.thickness = width * 0.004f * 1.5f;

    // Each bar is a line over the full height, open around the curve's level at its cutoff.
    const float gap = width * 0.004f * 6.0f;
    const juce::Rectangle<float> bounds(width, height);
    const float cutoffs[2] = {lowFreq, highFreq};
    for (int bar = 0; bar < 2; ++bar)
    {
        const int p = (int)freqToPos(bounds, cutoffs[bar]);
        const float level = (float)levelAt(p);
        const float centre =
            0.98f * height + (level - range.start) * (0.02f - 0.98f * height) / (range.end - range.start);
        const float left = (float)p - drawing.thickness / 2.0f;
        if (centre - gap > 0.0f)
            drawing.barRects[bar][0] = {left, 0.0f, drawing.thickness, centre - gap};
        if (height - centre - gap > 0.0f)
            drawing.barRects[bar][1] = {left, centre + gap, drawing.thickness, height - centre - gap};
    }
    return drawing;
}

void FilterResponse::paint(juce::Graphics& g)
{
    const auto theme = getTheme();
    const auto drawing = createDrawing((float)getWidth(), (float)getHeight());

    g.setColour(theme.foreground);
    g.strokePath(drawing.curve, juce::PathStrokeType(drawing.thickness, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::butt));

    for (int bar = 0; bar < 2; ++bar)
    {
        const bool held = dragging && dragTarget == bar + 1;
        g.setColour(held ? theme.secondaryAccent.withAlpha(0.5f) : theme.secondaryAccent);
        for (const auto& rect : drawing.barRects[bar])
            if (!rect.isEmpty())
                g.fillRect(rect);
    }

    if (!isEnabled())
        g.fillAll(theme.background.withAlpha(0.5f));
}

void FilterResponse::mouseMove(const juce::MouseEvent& event)
{
    const bool overBar = isEnabled() && getClosestPartInRange(event.x, event.y) != NONE;
    setMouseCursor(overBar ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void FilterResponse::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled() || dragging)
        return;
    const int part = getClosestPartInRange(event.getMouseDownX(), event.getMouseDownY());
    if (part == NONE)
        return;
    (part == LOW_CUTOFF_BAR ? lowFreqAttachment : highFreqAttachment).beginGesture();
    dragging = true;
    dragTarget = part;
    repaint();
}

void FilterResponse::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || !isEnabled())
        return;
    const int x = event.getMouseDownX() + event.getDistanceFromDragStartX();
    const float freq = posToFreq(getLocalBounds().toFloat(), (float)x);
    // Each cutoff stays inside its own range, so the bars never cross.
    if (dragTarget == LOW_CUTOFF_BAR)
        lowFreqAttachment.setValueAsPartOfGesture(BandEQ::LOW_FREQ_RANGE.getRange().clipValue(freq));
    else
        highFreqAttachment.setValueAsPartOfGesture(BandEQ::HIGH_FREQ_RANGE.getRange().clipValue(freq));
}

void FilterResponse::mouseUp(const juce::MouseEvent&)
{
    if (!dragging)
        return;
    (dragTarget == LOW_CUTOFF_BAR ? lowFreqAttachment : highFreqAttachment).endGesture();
    dragging = false;
    repaint();
}

void FilterResponse::mouseDoubleClick(const juce::MouseEvent& event)
{
    // Also while the equaliser is off: a reset needs no drag, and the cutoff is ready when it is switched on.
    const int part = getClosestPartInRange(event.getMouseDownX(), event.getMouseDownY());
    if (part == NONE)
        return;

    // Back to the parameter's default, as one undoable step. The second press of the double-click has
    // already begun a drag of this bar: the reset joins that gesture, which the release ends.
    const bool low = part == LOW_CUTOFF_BAR;
    auto& cutoff = parameterOf(apvts, low ? PluginParameters::EQ_LOW_FREQ : PluginParameters::EQ_HIGH_FREQ);
    auto& attachment = low ? lowFreqAttachment : highFreqAttachment;
    const float defaultValue = cutoff.convertFrom0to1(cutoff.getDefaultValue());
    if (dragging && dragTarget == part)
        attachment.setValueAsPartOfGesture(defaultValue);
    else if (!dragging)
        attachment.setValueAsCompleteGesture(defaultValue);
}
