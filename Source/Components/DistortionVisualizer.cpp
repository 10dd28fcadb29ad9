#include "DistortionVisualizer.h"

#include "Components/CurvePath.h"
#include "Components/ParameterFollow.h"
#include "PluginParameters.h"

#include <cmath>

DistortionVisualizer::DistortionVisualizer(juce::AudioProcessorValueTreeState& state, int rate)
    : apvts(state), sampleRate(rate),
      densityAttachment(parameterOf(apvts, PluginParameters::DISTORTION_DENSITY),
                        [this](float value)
                        {
                            density = value;
                            waveIsCurrent = false;
                            repaint();
                        }),
      mixAttachment(parameterOf(apvts, PluginParameters::DISTORTION_MIX),
                    [this](float value)
                    {
                        mix = value;
                        waveIsCurrent = false;
                        repaint();
                    })
{
    densityAttachment.sendInitialUpdate();
    mixAttachment.sendInitialUpdate();
    distortion.initialize(1, sampleRate);
}

void DistortionVisualizer::distortTestWave()
{
    if (waveIsCurrent)
        return;

    // 13 periods of a sine and 16.25 of a cosine, after a first sample of 1.
    auto* wave = testWave.getWritePointer(0);
    wave[0] = 1.0f;
    for (int j = 1; j < testWaveLength; ++j)
        wave[j] = std::sin(6.2831855f * (float)j * 13.0f / (float)testWaveLength) +
                  std::cos(7.853982f * (float)j * 13.0f / (float)testWaveLength);

    // A fresh distortion each time: no filter state is carried from one picture to the next.
    distortion.initialize(1, sampleRate);
    distortion.updateParams(density, 0.0f, mix);
    distortion.process(testWave, testWaveLength, 0);

    halfRange = 0.5f * testWave.findMinMax(0, 0, testWaveLength).getLength();
    waveIsCurrent = true;
}

std::vector<float> DistortionVisualizer::sampleCurve(float width, float height)
{
    distortTestWave();
    const auto* wave = testWave.getReadPointer(0);

    // The scale is centred on 0 and spans half the wave's peak-to-peak range each way, from 98% of the
    // height up to 2%; a flat wave (no range) sits in the middle.
    const float top = 0.02f * height;
    const float bottom = 0.98f * height;
    std::vector<float> ys((size_t)curvePointCount(width));
    for (size_t j = 0; j < ys.size(); ++j)
    {
        const float x = (float)j / curvePointsPerPixel;
        const int s = juce::jlimit(0, testWaveLength - 1, (int)((float)testWaveLength * x / width));
        const float proportion = halfRange > 0.0f ? (halfRange + wave[s]) / (2.0f * halfRange) : 0.5f;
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
