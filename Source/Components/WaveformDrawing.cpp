/*
 * Renders a WaveformScene into an image through a WaveformRaster. drawWaveform checks the view
 * against the buffer, fills the centre line and picks a renderer. drawMinMax reduces each point to
 * its lowest and highest value and strokes a zigzag through them with bevelled joints.
 * drawSampleBySample strokes one curve per channel, or one for the average, with round joints and
 * optional dots. Each fill reports the rows it changed, and these are united into the result.
 */
#include "WaveformDrawing.h"

namespace
{
/** The rows two drawings touched together. */
juce::Range<int> unite(juce::Range<int> a, juce::Range<int> b) noexcept
{
    // An empty range still has a start that getUnionWith would stretch the result to, so an empty
    // side is dropped instead.
    return a.isEmpty() ? b : b.isEmpty() ? a : a.getUnionWith(b);
}

enum class Joints
{
    bevelled,
    round
};

/** Strokes the polyline through `vertices` with flat ends and the given joints. */
void strokePolyline(WaveformRaster& raster, const std::vector<juce::Point<float>>& vertices, float halfWidth,
                    Joints joints)
{
    for (size_t i = 0; i + 1 < vertices.size(); ++i)
        raster.addSegment(vertices[i], vertices[i + 1], halfWidth);

    for (size_t i = 1; i + 1 < vertices.size(); ++i)
    {
        const auto joint = vertices[i];
        if (joints == Joints::round)
        {
            raster.addDisc(joint, halfWidth, true);
            continue;
        }
        const auto in = joint - vertices[i - 1], out = vertices[i + 1] - joint;
        const float inLength = in.getDistanceFromOrigin(), outLength = out.getDistanceFromOrigin();
        // Zero-length or non-finite segments have no direction, and a straight continuation leaves
        // no gap, so neither gets a bevel.
        if (!(inLength > 0.0f) || !(outLength > 0.0f))
            continue;
        // The bevel closes the gap the two strokes leave on the outer side of the turn.
        const float cross = in.x * out.y - in.y * out.x;
        if (cross == 0.0f)
            continue;
        // The cross product's sign gives the direction of the turn, and both normals are taken on
        // the opposite side, so the triangle covers the wedge between the two strokes' outer
        // corners.
        const float outer = cross > 0.0f ? -halfWidth : halfWidth;
        const juce::Point<float> inNormal{-in.y / inLength * outer, in.x / inLength * outer};
        const juce::Point<float> outNormal{-out.y / outLength * outer, out.x / outLength * outer};
        raster.addTriangle(joint, joint + inNormal, joint + outNormal);
    }
}

/** y of a value that already carries the gain: +1 at the top edge, -1 at the bottom; not clipped, but kept
    finite. */
float yOf(float scaledValue, float height) noexcept
{
    // With height 200, +1 maps to 0, -1 to 200 and 0.5 to 200 - 1.5 * 100 = 50; NaN goes to the
    // middle and infinities are clamped.
    const float y = height - (scaledValue + 1.0f) * height * 0.5f;
    return std::isnan(y) ? height * 0.5f : std::clamp(y, -1.0e6f, 1.0e6f);
}

void fillMinMaxPoints(const WaveformScene& scene, juce::AudioBuffer<float>& points)
{
    const auto& plan = scene.plan;
    const double s = plan.samplesPerPoint;
    const bool fromSamples = s < WaveformCache::SMALL_BLOCK;
    const int perEntry = fromSamples                      ? 1
                         : s < WaveformCache::LARGE_BLOCK ? WaveformCache::SMALL_BLOCK
                                                          : WaveformCache::LARGE_BLOCK;
    const auto level = scene.cache.level(perEntry == WaveformCache::LARGE_BLOCK, scene.mono);
    const int numSamples = scene.buffer.getNumSamples();
    // base and step are in entries of the chosen level. For s = 250, viewStart = 1000 and the
    // 100-sample level, base is 10 and step 2.5, so truncation gives point 0 entries 10..11 and
    // point 1 entries 12..14.
    const double base = std::floor(scene.viewStart / s) * s / perEntry;
    const double step = s / perEntry;

    if (points.getNumSamples() != plan.numPoints)
        points.setSize(2, plan.numPoints, false, false, true);
    auto* lowest = points.getWritePointer(0);
    auto* highest = points.getWritePointer(1);
    // A first point with nothing in it lies on the centre line.
    Extremes previous{0.0f, 0.0f};

    for (int i = 0; i < plan.numPoints; ++i)
    {
        const int a = (int)(i * step + base), b = (int)((i + 1) * step + base);
        Extremes e;
        if (fromSamples)
        {
            // Clamping keeps reduceSamples inside the sample; a point wholly past the end gets a
            // count of 0 and empty extremes.
            const int first = std::clamp(a, 0, numSamples), last = std::clamp(b, 0, numSamples);
            e = reduceSamples(scene.buffer, scene.mono, first, last - first);
        }
        else
            e = WaveformCache::reduce(level, a, b);
        if (e.lowest > e.highest) // nothing there (only past the sample's end): carry the last point on
            e = previous;
        previous = e;
        lowest[i] = e.lowest * scene.gain;
        highest[i] = e.highest * scene.gain;
    }
}

juce::Range<int> drawMinMax(juce::Image::BitmapData& image, const WaveformScene& scene,
                            WaveformScratch& scratch)
{
    const auto& plan = scene.plan;
    // The points are spread as if two fewer were drawn; with two or fewer that spacing has no meaning.
    if (plan.numPoints <= 2)
        return {};
    fillMinMaxPoints(scene, scratch.points);

    const float k = scene.scale, width = scene.width * k, height = scene.height * k;
    const double s = plan.samplesPerPoint;
    const double length = (double)scene.viewEnd - scene.viewStart + 1.0;
    // Blocks stay aligned to multiples of s: the first point may start left of the view.
    const float x0 = (float)((std::floor(scene.viewStart / s) * s - scene.viewStart) / length * width);
    // Point numPoints - 2 lands at width + x0, and the last point a spacing further right.
    const float spacing = width / (float)(plan.numPoints - 2);
    const auto* lowest = scratch.points.getReadPointer(0);
    const auto* highest = scratch.points.getReadPointer(1);

    auto& vertices = scratch.vertices;
    vertices.clear();
    // Highest then lowest per point, so the polyline draws each point's vertical span and joins
    // its low end to the next point's high end.
    for (int i = 0; i < plan.numPoints; ++i)
    {
        const float x = (float)i * spacing + x0;
        vertices.push_back({x, yOf(highest[i], height)});
        vertices.push_back({x, yOf(lowest[i], height)});
    }
    auto& raster = scratch.raster;
    raster.begin(image.width, image.height);
    strokePolyline(raster, vertices, 0.5f * (scene.width / plan.pointsBudget) * 1.25f * k, Joints::bevelled);
    return raster.fill(image, scene.colour);
}

juce::Range<int> drawSampleBySample(juce::Image::BitmapData& image, const WaveformScene& scene,
                                    WaveformScratch& scratch)
{
    // drawWaveform guarantees n is at least 1, so the x division below is defined.
    const int n = scene.viewEnd - scene.viewStart;
    const int channels = scene.buffer.getNumChannels();
    const float k = scene.scale, width = scene.width * k, height = scene.height * k;
    const float halfWidth = 0.5f * (scene.width / scene.plan.pointsBudget) * 1.25f * k;
    const float dotRadius = 0.003125f * width;
    const bool withDots = n + 1 <= DOT_LIMIT;
    auto& vertices = scratch.vertices;
    auto& raster = scratch.raster;

    // The channels further from the primary one are fainter and drawn first, so the primary lies on top.
    const int passes = scene.mono ? 1 : channels;
    juce::Range<int> touched;
    for (int distance = passes - 1; distance >= 0; --distance)
    {
        // Walks back from the primary channel and wraps below 0: with three channels and primary 0
        // the passes draw channel 1, then 2, then 0.
        const int channel = ((scene.primaryChannel - distance) % channels + channels) % channels;
        vertices.clear();
        for (int i = 0; i <= n; ++i)
        {
            const int index = scene.viewStart + i;
            float value = 0.0f;
            if (scene.mono)
            {
                for (int c = 0; c < channels; ++c)
                    value += scene.buffer.getSample(c, index);
                value /= (float)channels;
            }
            else
                value = scene.buffer.getSample(channel, index);
            vertices.push_back({width * (float)i / (float)n, yOf(value * scene.gain, height)});
        }

        raster.begin(image.width, image.height);
        strokePolyline(raster, vertices, halfWidth, Joints::round);
        if (withDots)
            for (const auto& v : vertices)
                raster.addDisc(v, dotRadius, false);
        // Alphas for three channels are 0.36, 0.6 and 1, and each pass fills on its own, so
        // fainter channels lie beneath.
        const float alpha = scene.mono ? 1.0f : std::pow(0.6f, (float)distance);
        touched = unite(touched, raster.fill(image, scene.colour.withMultipliedAlpha(alpha)));
    }
    return touched;
}
} // namespace

juce::Range<int> drawWaveform(juce::Image::BitmapData& image, const WaveformScene& scene,
                              WaveformScratch& scratch)
{
    const auto& buffer = scene.buffer;
    // viewEnd is inclusive, so it must be below the sample count.
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() < 2 || scene.viewEnd <= scene.viewStart ||
        scene.viewStart < 0 || scene.viewEnd >= buffer.getNumSamples() || scene.plan.numPoints == 0 ||
        image.width <= 0 || image.height <= 0)
        return {};

    const float k = scene.scale;
    const float lineHeight = 0.0035f * scene.height * k;
    const float middle = 0.5f * scene.height * k;
    const auto line =
        WaveformRaster::fillBand(image, middle - 0.5f * lineHeight, middle + 0.5f * lineHeight, scene.colour);
    const auto wave = scene.plan.isSampleBySample() ? drawSampleBySample(image, scene, scratch)
                                                    : drawMinMax(image, scene, scratch);
    return unite(line, wave);
}
