#include "DistortionVisualizer.h"

#include "Components/CurvePath.h"
#include "Components/ParameterFollow.h"
#include "PluginParameters.h"

#include <algorithm>
#include <cmath>

DistortionVisualizer::DistortionVisualizer(juce::AudioProcessorValueTreeState& state, int rate)
    : apvts(state), sampleRate(rate),
      densityAttachment(parameterOf(apvts, PluginParameters::DISTORTION_DENSITY),
                        [this](float value)
                        {
                            density = value;
                            shownWidth = -1.0f;
                            repaint();
                        }),
      mixAttachment(parameterOf(apvts, PluginParameters::DISTORTION_MIX),
                    [this](float value)
                    {
                        mix = value;
                        shownWidth = -1.0f;
                        repaint();
                    })
{
    densityAttachment.sendInitialUpdate();
    mixAttachment.sendInitialUpdate();
    distortion.initialize(1, sampleRate);

    // 13 periods of a sine and 16.25 of a cosine, after a first sample of 1.
    auto* wave = testWave.getWritePointer(0);
    wave[0] = 1.0f;
    for (int j = 1; j < testWaveLength; ++j)
        wave[j] = std::sin(6.2831855f * (float)j * 13.0f / (float)testWaveLength) +
                  std::cos(7.853982f * (float)j * 13.0f / (float)testWaveLength);
    lowestSample = (int)(std::min_element(wave, wave + testWaveLength) - wave);
    highestSample = (int)(std::max_element(wave, wave + testWaveLength) - wave);
}

namespace
{
/** The test wave's sample that the curve's point j shows in a view this wide. */
int sampleShownAt(int j, float width)
{
    const float x = (float)j / curvePointsPerPixel;
    return juce::jlimit(0, DistortionVisualizer::testWaveLength - 1,
                        (int)((float)DistortionVisualizer::testWaveLength * x / width));
}
} // namespace

void DistortionVisualizer::distortShownSamples(float width)
{
    if (width == shownWidth)
        return;

    // With its high-pass off the distortion is a curve that never falls: the distorted wave is lowest where
    // the wave is lowest and highest where it is highest, so those two samples give its range, and the
    // others need distorting only where the curve shows them.
    const int points = curvePointCount(width);
    shownSamples.setSize(1, points + 2, false, false, true);
    auto* samples = shownSamples.getWritePointer(0);
    const auto* wave = testWave.getReadPointer(0);
    for (int j = 0; j < points; ++j)
        samples[j] = wave[sampleShownAt(j, width)];
    samples[points] = wave[lowestSample];
    samples[points + 1] = wave[highestSample];

    // A fresh distortion each time: no filter state is carried from one picture to the next.
    distortion.initialize(1, sampleRate);
    distortion.updateParams(density, 0.0f, mix);
    distortion.process(shownSamples, points + 2, 0);

    halfRange = 0.5f * (samples[points + 1] - samples[points]);
    shownWidth = width;
}

std::vector<float> DistortionVisualizer::sampleCurve(float width, float height)
{
    distortShownSamples(width);
    const auto* shown = shownSamples.getReadPointer(0);

    // The scale is centred on 0 and spans half the wave's peak-to-peak range each way, from 98% of the
    // height up to 2%; a flat wave (no range) sits in the middle.
    const float top = 0.02f * height;
    const float bottom = 0.98f * height;
    std::vector<float> ys((size_t)curvePointCount(width));
    for (size_t j = 0; j < ys.size(); ++j)
    {
        const float proportion = halfRange > 0.0f ? (halfRange + shown[j]) / (2.0f * halfRange) : 0.5f;
        ys[j] = bottom + (top - bottom) * (std::isfinite(proportion) ? proportion : 0.5f);
    }
    return ys;
}

void DistortionVisualizer::paint(juce::Graphics& g)
{
    const auto theme = getTheme();
    const auto width = (float)getWidth();
    g.setColour(theme.foreground);
    g.strokePath(makeCurvePath(sampleCurve(width, (float)getHeight())), juce::PathStrokeType(width * 0.004f));
    if (!isEnabled())
        g.fillAll(theme.background.withAlpha(0.5f));
}
