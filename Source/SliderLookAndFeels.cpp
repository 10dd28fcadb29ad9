/*
 * Draws the sample gain slider as a level wedge over a thumb, and the envelope curve-shape
 * rotaries as exponential curves. For the gain slider, getSliderLayout sets aside a text box
 * across the top, and createSliderTextBox justifies its label bottom-right so the value sits above
 * the wedge's right end. For the rotaries, makeEnvelopeCurve builds the curve at unit height with
 * one point per pixel, and drawEnvelopeCurveSlider stretches it into an inset area.
 */
#include "SliderLookAndFeels.h"

#include "Fonts.h"

#include <cmath>

//==============================================================================
void VolumeSliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int, int, float sliderPos, float,
                                               float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto width = (float)slider.getWidth();
    // p is both the inset on every side and the outline's stroke width. w and h are the inner
    // size, and the thumb's width tw is 20.3% of w.
    const auto p = 0.02f * width;
    const auto w = juce::jmax(0.0f, width - 2.0f * p);
    const auto h = juce::jmax(0.0f, (float)slider.getHeight() - 2.0f * p);
    const auto tw = 0.203f * w;

    if (w > 0.0f)
    {
        // The thumb spans h - tw/2 to h, so this baseline, a quarter thumb-width above h, runs
        // through the middle of the thumb.
        const auto b = h - 0.25f * tw;
        const auto wedgeLength = 0.92f * w;

        // A right triangle with a flat base, its upright edge 0.4w high at 92% of the inner width.
        juce::Path triangle;
        triangle.startNewSubPath(p, b);
        triangle.lineTo(p + wedgeLength, b);
        triangle.lineTo(p + wedgeLength, b - 0.4f * w);
        triangle.closeSubPath();
        const auto wedge = triangle.createPathWithRoundedCorners(2.0f * p);

        // The level: the wedge shrunk towards its lower-left corner to the thumb's position.
        const auto sx = 0.985f * sliderPos / wedgeLength;
        // Scaling about (p, b) keeps the lower-left corner fixed. With the thumb at x =
        // wedgeLength, sx is 0.985, so a full level still sits just inside the outline.
        g.setColour(theme.accent);
        g.fillPath(wedge, juce::AffineTransform::scale(sx, 0.98f * sx, p, b));

        g.setColour(theme.foreground);
        g.strokePath(wedge,
                     juce::PathStrokeType(p, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // Centred horizontally on sliderPos, and sitting on the bottom of the inner area.
    const auto thumb = juce::Rectangle<float>(sliderPos - 0.5f * tw, h - 0.5f * tw, tw, 0.5f * tw);
    g.setColour(theme.secondaryAccent);
    g.fillRoundedRectangle(thumb, 0.032f * w);
    g.setColour(theme.foreground);
    g.drawRoundedRectangle(thumb, 0.032f * w, 0.016f * w);

    drawDisabledVeil(g, slider);
}

juce::Label* VolumeSliderLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = CustomLookAndFeel::createSliderTextBox(slider);
    label->setFont(getInriaSansBold().withHeight(0.225f * (float)slider.getWidth()));
    label->setJustificationType(juce::Justification::bottomRight);
    // The base class's handler is captured and called first, so this wrapper adds to it instead of
    // replacing it.
    label->onEditorShow = [label, inherited = label->onEditorShow]
    {
        if (inherited)
            inherited();

        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setBounds(editor->getBounds().translated(3, 0));
            editor->setJustification(juce::Justification::bottomRight);
        }
    };
    return label;
}

juce::Slider::SliderLayout VolumeSliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = slider.getHeight();

    juce::Slider::SliderLayout layout;
    // Both trims are clamped so they never exceed the width together. For a width of 200: left 24
    // and right 22, so the track runs from 24 to 178, and the text box is 150 by 42 (capped at the
    // height).
    const auto left = juce::jmin(w, juce::roundToInt(0.12f * (float)w));
    const auto right = juce::jmin(w - left, juce::roundToInt(0.11f * (float)w));
    layout.sliderBounds = slider.getLocalBounds().withTrimmedLeft(left).withTrimmedRight(right);
    layout.textBoxBounds = {0, 0, w - juce::roundToInt(0.25f * (float)w),
                            juce::jmin(juce::roundToInt(0.21f * (float)w), h)};
    return layout;
}

//==============================================================================
juce::Path makeEnvelopeCurve(EnvelopeSlider kind, float k, int width, float height)
{
    juce::Path curve;
    if (width <= 0)
        return curve;

    // For k near 0, expm1(k) nears 0 and the ratio is unstable, so a straight line is used
    // instead. Otherwise v = (e^(kt) - 1) / (e^k - 1). For example, k = 2 and t = 0.5 give 1.718 /
    // 6.389, about 0.27.
    const bool straight = std::abs(k) <= 0.001f;
    const auto denominator = std::expm1(k);

    for (int i = 0; i < width; ++i)
    {
        const auto t = (float)i / (float)width;
        const auto v = straight ? t : std::expm1(k * t) / denominator;
        // Screen y grows downwards, so the attack's 1 - v rises as it goes right and the release's
        // v falls.
        const auto point = juce::Point<float>((float)i, (kind == ATTACK_CURVE ? 1.0f - v : v) * height);

        if (i == 0)
            curve.startNewSubPath(point);
        else
            curve.lineTo(point);
    }

    return curve;
}

void drawEnvelopeCurveSlider(juce::Graphics& g, EnvelopeSlider kind, const Colors& theme, int x, int y,
                             int width, int height, juce::Slider& slider)
{
    const auto w = (float)width;
    const auto area =
        juce::Rectangle<float>((float)x + 0.09f * w, (float)y + 0.09f * w, juce::jmax(0.0f, w - 0.18f * w),
                               juce::jmax(0.0f, (float)height - 0.18f * w));

    const auto enabled = slider.isEnabled();
    // The cursor is updated on every paint, so it follows the enabled state.
    slider.setMouseCursor(enabled ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);

    const auto curve = makeEnvelopeCurve(kind, (float)slider.getValue(), width, 1.0f);
    const auto curveBounds = curve.getBounds();
    // A curve with no width or no height (for instance a single point) cannot be scaled to fit, so
    // nothing is drawn.
    if (area.isEmpty() || curveBounds.getWidth() <= 0.0f || curveBounds.getHeight() <= 0.0f)
        return;

    g.setColour(theme.foreground.withAlpha(enabled ? 1.0f : 0.5f));
    // Passing false stretches the curve to the area without keeping its proportions; the stroke is
    // 8% of the width.
    g.strokePath(curve,
                 juce::PathStrokeType(0.08f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 curve.getTransformToScaleToFit(area, false));
}
