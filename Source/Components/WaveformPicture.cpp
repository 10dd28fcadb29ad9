#include "WaveformPicture.h"

#include <cstring>

void WaveformPicture::update(const WaveformScene& scene)
{
    const int width = juce::roundToInt(scene.width * scene.scale);
    const int height = juce::roundToInt(scene.height * scene.scale);
    if (width <= 0 || height <= 0)
    {
        image = {};
        drawnRows = {};
        valid = true;
        return;
    }
    if (image.getWidth() != width || image.getHeight() != height || scale != scene.scale)
    {
        image = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        scale = scene.scale;
        drawnRows = {};
        valid = false;
    }
    if (valid)
        return;

    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int row = drawnRows.getStart(); row < drawnRows.getEnd(); ++row)
        std::memset(pixels.getLinePointer(row), 0, (size_t)(pixels.width * pixels.pixelStride));
    drawnRows = drawWaveform(pixels, scene, scratch);
    valid = true;
}

void WaveformPicture::paint(juce::Graphics& g, const WaveformScene& scene)
{
    update(scene);
    if (drawnRows.isEmpty() || image.isNull())
        return;
    const auto rows =
        image.getClippedImage({0, drawnRows.getStart(), image.getWidth(), drawnRows.getLength()});
    if (scale == 1.0f)
        g.drawImageAt(rows, 0, drawnRows.getStart());
    else
        g.drawImageTransformed(
            rows, juce::AffineTransform::translation(0.0f, (float)drawnRows.getStart()).scaled(1.0f / scale));
}
