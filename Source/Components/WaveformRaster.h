#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Fills waveform strokes straight into an ARGB image, with anti-aliased edges, at a cost bounded by the
    pixels they cover.

    A shape is built from stroked segments (flat ends), triangles (bevelled joints), discs and rectangles, and
    then composited over the image in one colour. It relies on what a waveform stroke is: a thick line that
    runs from left to right, so that each vertical line through it cuts it in one interval. Its dots may leave
    that interval; each vertical line may cut one dot besides. Every pixel column is sampled along four
    vertical lines; along each line the edges are exact, so a pixel's coverage is the covered fraction of
   those four lines within it. Overlapping parts of one shape are covered once. */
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
    /** The disc of the given radius: part of the line when `joint` is set (a round joint), else a dot. */
    void addDisc(juce::Point<float> centre, float radius, bool joint);

    /** Composites the shape over `image` (the size given to `begin`) in `colour` (source over). Returns the
        rows it touched. */
    juce::Range<int> fill(juce::Image::BitmapData& image, juce::Colour colour) const;

    /** Composites a band across the whole width of `image`, from y0 to y1, in `colour`. Returns the rows it
        touched. */
    static juce::Range<int> fillBand(juce::Image::BitmapData& image, float y0, float y1, juce::Colour colour);

private:
    /** Per sampling line, where the shape (or its dots) starts and ends; empty while top >= bottom. */
    struct Cuts
    {
        std::vector<float> top, bottom;
    };

    /** The groups of four sampling lines (one pixel column each) that [x0, x1] reaches, and the lines
        themselves: first group, one past the last group, first line, one past the last line. */
    struct Reach
    {
        int firstGroup, endGroup, firstLine, endLine;
    };
    Reach reach(float x0, float x1) noexcept;

    /** Half heights of a disc along the sampling lines near its centre, for each of PHASES positions of the
        centre between two lines: the square roots are taken once per radius, not once per disc. */
    struct DiscProfile
    {
        static constexpr int PHASES = 64;
        float radius = -1.0f;
        int lines = 0;                  // lines on either side of the one just left of the centre
        std::vector<float> halfHeights; // PHASES rows of `stride` values; negative where a line misses it
        int stride = 0;
        void prepare(float newRadius);
    };

    int width = 0, height = 0;
    Cuts stroke, dots;
    int touchedFirst = 0, touchedEnd = 0; // pixel columns the shape may cover
    DiscProfile jointProfile, dotProfile;
};
