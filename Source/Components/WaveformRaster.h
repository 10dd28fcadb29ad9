#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Fills waveform strokes straight into an ARGB image, with anti-aliased edges, at a cost bounded by the
    pixels they cover.

    A shape is built from stroked segments (flat ends), bevel triangles, discs and rectangles, and then
    composited over the image in one colour. It relies on what a waveform stroke is: a thick line that runs
    from left to right, so that each vertical line through it cuts it in one interval. Its discs (the dots on
    the samples) may leave that interval; each vertical line may cut one disc besides. Every pixel column is
    sampled at four vertical lines; along each line the edges are exact, so a pixel's coverage is the
    covered fraction of those four lines within it. Overlapping parts of one shape are covered once. */
class WaveformRaster
{
public:
    static constexpr int LINES_PER_PIXEL = 4;

    /** Starts an empty shape over an image of the given size in pixels. */
    void begin(int width, int height);

    /** The segment from a to b stroked with the given half width, with flat ends. */
    void addSegment(juce::Point<float> a, juce::Point<float> b, float halfWidth);
    /** The triangle a, b, c (for bevelled joints). */
    void addTriangle(juce::Point<float> a, juce::Point<float> b, juce::Point<float> c);
    /** The disc of the given radius: a round joint when `joint` is set, else a dot apart from the line. */
    void addDisc(juce::Point<float> centre, float radius, bool joint);
    /** The rectangle [x0, x1] x [y0, y1]. */
    void addRectangle(float x0, float y0, float x1, float y1);

    /** Composites the shape over `image` (same size as given to `begin`) in `colour` (source over). */
    void fill(juce::Image::BitmapData& image, juce::Colour colour) const;

    /** Rows the shape touches, [first, last); empty when it covers nothing. */
    juce::Range<int> rowsTouched() const;

private:
    struct Interval
    {
        float top = std::numeric_limits<float>::max();
        float bottom = -std::numeric_limits<float>::max();

        bool isEmpty() const noexcept { return !(top < bottom); }
        void include(float t, float b) noexcept
        {
            top = std::min(top, t);
            bottom = std::max(bottom, b);
        }
    };

    /** The sampling lines whose x lies within [x0, x1]: first and one past the last. */
    std::pair<int, int> linesWithin(float x0, float x1) const noexcept;
    static float lineX(int line) noexcept { return ((float)line + 0.5f) / (float)LINES_PER_PIXEL; }

    int width = 0, height = 0;
    std::vector<Interval> stroke, dots; // one per sampling line
};
