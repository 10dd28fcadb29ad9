/*
 * Draws the chorus's delay modulation as a sine curve that is redrawn whenever one of three chorus
 * parameters moves. Each attachment hands its parameter's value to a member and repaints the view.
 * `paint` asks `sampleCurve` for one y per tenth of a pixel, thins the points with
 * `makeCurvePath`, strokes the curve over a faint centre band, and greys everything over when the
 * view is disabled.
 */
#include "ChorusVisualizer.h"

#include "Components/CurvePath.h"
#include "Components/ParameterFollow.h"
#include "PluginParameters.h"
#include "Sampler/Chorus.h"

#include <cmath>

ChorusVisualizer::ChorusVisualizer(juce::AudioProcessorValueTreeState& state, int)
    : apvts(state),
      rateAttachment(parameterOf(apvts, PluginParameters::CHORUS_RATE), storeAndRepaint(rate, *this)),
      depthAttachment(parameterOf(apvts, PluginParameters::CHORUS_DEPTH), storeAndRepaint(depth, *this)),
      centerDelayAttachment(parameterOf(apvts, PluginParameters::CHORUS_CENTER_DELAY),
                            storeAndRepaint(centerDelay, *this))
{
    // Each attachment passes its parameter's current value to its callback, so the three fields
    // are set before the first paint.
    rateAttachment.sendInitialUpdate();
    depthAttachment.sendInitialUpdate();
    centerDelayAttachment.sendInitialUpdate();
}

std::vector<float> ChorusVisualizer::sampleCurve(float width, float height) const
{
    // The height stands for 450 units: the curve swings (ln depth + 5) * 25 units about a centre line
    // 0.98 * delay + 225 units above the bottom, and the width shows 1.5 periods per Hz of rate. The values
    // are the ones the chorus itself is given.
    const auto chorus = Chorus::mapSettings(rate, depth, 0.0f, centerDelay, 0.0f);
    const float swing = (std::log(chorus.depth) + 5.0f) * 25.0f;
    const float centre = 0.98f * chorus.centreDelay + 225.0f;
    // The y values run from the top down. A value of 450 units reaches y = 0, and 0 units reaches
    // the bottom edge.
    std::vector<float> ys((size_t)curvePointCount(width));
    for (size_t j = 0; j < ys.size(); ++j)
    {
        const float x = (float)j / curvePointsPerPixel;
        // With a mapped rate of 1, point x = width gives sin(3π) = 0, which is one and a half
        // periods across the view.
        const float s = std::sin(1.5f * chorus.rate * x / width * 2.0f * juce::MathConstants<float>::pi);
        ys[j] = height - height * (swing * s + centre) / 450.0f;
    }
    return ys;
}

void ChorusVisualizer::paint(juce::Graphics& g)
{
    const auto theme = getTheme();
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    const float thickness = width * 0.004f;

    g.setColour(theme.foreground.withAlpha(0.2f));
    g.drawRect(juce::Rectangle<float>(0.0f, (height - thickness) * 0.5f, width, thickness), 1.0f);
    g.setColour(theme.foreground);
    g.strokePath(makeCurvePath(sampleCurve(width, height)), juce::PathStrokeType(thickness));
    // A translucent background wash marks the view as disabled without hiding the curve.
    if (!isEnabled())
        g.fillAll(theme.background.withAlpha(0.5f));
}
