#pragma once

#include "WaveformCache.h"
#include "WaveformPoints.h"
#include "WaveformRaster.h"

/** Everything one picture of a waveform depends on. Sizes are the component's; the picture is drawn at
    `scale` physical pixels per unit. */
struct WaveformScene
{
    WaveformScene(const juce::AudioBuffer<float>& samples, const WaveformCache& caches)
        : buffer(samples), cache(caches)
    {
    }

    const juce::AudioBuffer<float>& buffer;
    const WaveformCache& cache;
    int viewStart = 0, viewEnd = 0; // inclusive
    float gain = 1.0f;
    bool mono = false;
    PointPlan plan;
    int primaryChannel = 0; // drawn on top at full strength when every sample is drawn
    juce::Colour colour;
    float width = 0.0f, height = 0.0f;
    float scale = 1.0f;
};

/** Reusable memory for drawing, so that a repaint allocates nothing once the sizes settle. */
struct WaveformScratch
{
    WaveformRaster raster;
    juce::AudioBuffer<float> points{2,
                                    0}; // per point: lowest (channel 0) and highest (channel 1), gain applied
    std::vector<juce::Point<float>> vertices;
};

/** Draws the centre line and the waveform over `image`. Zoomed out, each point is a vertical stroke from
    its lowest to its highest value joined to the next point, read from the caches (or from the samples
    when each point stands for fewer than 100); zoomed in, each channel is a curve through its samples,
    with dots when at most 150 are visible. Returns the rows it touched. */
juce::Range<int> drawWaveform(juce::Image::BitmapData& image, const WaveformScene& scene,
                              WaveformScratch& scratch);

/** Samples visible at most for the dots to be drawn. */
inline constexpr int DOT_LIMIT = 150;
