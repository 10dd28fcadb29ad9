// The distortion visualiser's curve against the plain way to draw it: the whole test wave through a fresh
// distortion, scaled to the distorted wave's full range, and the point of every tenth of a pixel taken from
// it.

#include "Components/CurvePath.h"
#include "Components/DistortionVisualizer.h"
#include "PluginProcessor.h"
#include "Sampler/Distortion.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using fxpaneltest::setParameter;

namespace
{
constexpr int sampleRate = 48000;
constexpr int waveLength = DistortionVisualizer::testWaveLength;

std::vector<float> wholeWaveCurve(float density, float mix, float width, float height)
{
    juce::AudioBuffer<float> wave(1, waveLength);
    auto* w = wave.getWritePointer(0);
    w[0] = 1.0f;
    for (int j = 1; j < waveLength; ++j)
        w[j] = std::sin(6.2831855f * (float)j * 13.0f / (float)waveLength) +
               std::cos(7.853982f * (float)j * 13.0f / (float)waveLength);

    Distortion distortion;
    distortion.initialize(1, sampleRate);
    distortion.updateParams(density, 0.0f, mix);
    distortion.process(wave, waveLength, 0);
    const float r = 0.5f * wave.findMinMax(0, 0, waveLength).getLength();

    std::vector<float> ys((size_t)curvePointCount(width));
    for (size_t j = 0; j < ys.size(); ++j)
    {
        const float x = (float)j / curvePointsPerPixel;
        const int s = juce::jlimit(0, waveLength - 1, (int)((float)waveLength * x / width));
        const float proportion = (r + w[s]) / (2.0f * r);
        ys[j] = 0.98f * height + (0.02f * height - 0.98f * height) * proportion;
    }
    return ys;
}

struct CurveCase
{
    float density;
    float mix;
};
} // namespace

class DistortionVisualizerCurve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(DistortionVisualizerCurve, IsTheWholeDistortedWaveScaledToItsRange)
{
    const auto c = GetParam();
    TovrelAudioProcessor processor;
    DistortionVisualizer view(processor.apvts, sampleRate);
    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, c.density);
    setParameter(processor.apvts, PluginParameters::DISTORTION_MIX, c.mix);
    // As the parameters hold them, after snapping to their steps.
    const float density = processor.apvts.getRawParameterValue(PluginParameters::DISTORTION_DENSITY)->load();
    const float mix = processor.apvts.getRawParameterValue(PluginParameters::DISTORTION_MIX)->load();
    // The design size, others, and one of more points than the wave has samples.
    for (const auto& [width, height] :
         {std::pair{498.0f, 103.0f}, {300.0f, 100.0f}, {1.0f, 50.0f}, {77.5f, 20.0f}, {3333.0f, 400.0f}})
        EXPECT_EQ(view.sampleCurve(width, height), wholeWaveCurve(density, mix, width, height))
            << c.density << " " << c.mix << " " << width;
}

INSTANTIATE_TEST_SUITE_P(Settings, DistortionVisualizerCurve,
                         ::testing::Values(CurveCase{-0.5f, 1.0f}, CurveCase{-0.2f, 0.5f},
                                           CurveCase{0.0f, 1.0f}, CurveCase{0.3f, 1.0f},
                                           CurveCase{0.6f, 0.35f}, CurveCase{0.8f, 1.0f},
                                           CurveCase{1.0f, 1.0f}, CurveCase{1.0f, 0.0f}));
