/*
 * Keeps the drawn waveform in an image until the key of the scene changes or invalidate is called.
 * update redraws, clearing only the rows the previous drawing reported, and paint copies just the
 * touched rows to the screen, scaled back from physical pixels.
 */
#include "WaveformPicture.h"

#include <cstring>

WaveformPicture::Key WaveformPicture::keyOf(const WaveformScene& scene) noexcept
{
    return {scene.viewStart,        scene.viewEnd, scene.gain,   scene.mono,  scene.primaryChannel,
            scene.colour.getARGB(), scene.width,   scene.height, scene.scale, scene.plan.pointsBudget};
}

bool WaveformPicture::update(const WaveformScene& scene)
{
    const auto key = keyOf(scene);
    if (valid && key == drawn)
        return false;

    const int width = juce::roundToInt(scene.width * scene.scale);
    const int height = juce::roundToInt(scene.height * scene.scale);
    // Recorded before the size check, so a zero-size scene also counts as drawn and is not retried
    // until the key changes.
    drawn = key;
    valid = true;
    ++drawCount;
    if (width <= 0 || height <= 0)
    {
        image = {};
        drawnRows = {};
        return true;
    }
    if (image.getWidth() != width || image.getHeight() != height)
    {
        // The new image starts cleared, so no old rows need erasing.
        image = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        drawnRows = {};
    }

    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int row = drawnRows.getStart(); row < drawnRows.getEnd(); ++row)
        std::memset(pixels.getLinePointer(row), 0, (size_t)(pixels.width * pixels.pixelStride));
    drawnRows = drawWaveform(pixels, scene, scratch);
    return true;
}

void WaveformPicture::paint(juce::Graphics& g, const WaveformScene& scene)
{
    update(scene);
    if (drawnRows.isEmpty() || image.isNull())
        return;
    const auto rows =
        image.getClippedImage({0, drawnRows.getStart(), image.getWidth(), drawnRows.getLength()});
    // At scale 1 image pixels are component units; otherwise the row offset is applied in pixels,
    // and then everything is shrunk by the scale.
    if (drawn.scale == 1.0f)
        g.drawImageAt(rows, 0, drawnRows.getStart());
    else
        g.drawImageTransformed(
            rows,
            juce::AffineTransform::translation(0.0f, (float)drawnRows.getStart()).scaled(1.0f / drawn.scale));
}
