#pragma once

#include "WaveformDrawing.h"

/** A waveform drawn once into an image of its own and then only copied to the screen, until something it
    shows changes. Redrawing clears only the rows the last drawing touched, and painting copies only the rows
    the current one touched. */
class WaveformPicture
{
public:
    /** The samples changed: the next paint draws the waveform again. */
    void invalidate() noexcept { valid = false; }

    /** Paints the picture at the origin of `g`, drawing it first when it was invalidated or when anything
        `scene` shows differs from the last drawing (view, gain, mono, primary channel, colour, size, scale).
     */
    void paint(juce::Graphics& g, const WaveformScene& scene);

    /** Drawing alone, into the picture's image, when it needs it. Returns whether it drew. */
    bool update(const WaveformScene& scene);

    /** How many times the waveform has been drawn. */
    int getDrawCount() const noexcept { return drawCount; }

private:
    /** What a drawing depends on besides the samples. */
    struct Key
    {
        int viewStart = 0, viewEnd = 0;
        float gain = 0.0f;
        bool mono = false;
        int primaryChannel = 0;
        juce::uint32 colour = 0;
        float width = 0.0f, height = 0.0f, scale = 0.0f, screenBudget = 0.0f;
        bool operator==(const Key&) const = default;
    };
    static Key keyOf(const WaveformScene& scene) noexcept;

    juce::Image image;
    Key drawn;
    juce::Range<int> drawnRows;
    WaveformScratch scratch;
    bool valid = false;
    int drawCount = 0;
};
