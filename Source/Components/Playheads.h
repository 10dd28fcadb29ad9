#pragma once

#include "Sampler/CustomSamplerVoice.h"
#include "Sampler/VoicePool.h"

#include <vector>

/** Calls visit(playhead) for each voice of the pool that plays (has a sound and has not stopped), in pool
    order, with what the voice last published: the views read it on the message thread while the audio
    thread renders. */
template <typename Visit>
void forEachPlayhead(const VoicePool& voices, Visit&& visit)
{
    for (const auto* voice : voices)
        if (const auto playhead = voice->getPlayhead(); playhead.playing)
            visit(playhead);
}

/** How a view draws one playing voice: a filled area in a colour. */
struct PlayheadMark
{
    juce::Rectangle<float> area;
    juce::Colour colour;

    bool operator==(const PlayheadMark& other) const noexcept
    {
        return area == other.area && colour == other.colour;
    }
};

/** The voices' playheads as a view last read them. Read once per tick, they are what the view draws until the
    next tick, in every paint, so the tick knows exactly which strips of the view changed and repaints only
    those. Until its first reading the view reads the voices at each paint. */
class PlayheadReading
{
public:
    using Playhead = CustomSamplerVoice::Playhead;

    explicit PlayheadReading(const VoicePool& voices);

    /** Reads every voice of the pool again, keeping the previous reading. Returns true when the view must be
        repainted whole: at the first reading, and when the pool changed size. */
    bool read();

    /** Calls visit(playhead) for each playing voice, in pool order, from the last reading (before the first
        one, from what the voices publish now). */
    template <typename Visit>
    void forEachPlaying(Visit&& visit) const
    {
        if (!readOnce)
        {
            forEachPlayhead(voices, visit);
            return;
        }
        for (const auto& playhead : current)
            if (playhead.playing)
                visit(playhead);
    }

    /** Repaints, over the whole height of `view`, the columns of each voice whose mark differs between the
        last two readings; `mark(playhead)` is how `view` draws a playing voice. */
    template <typename Mark>
    void repaintChanged(juce::Component& view, Mark&& mark)
    {
        columns.clear();
        for (size_t i = 0; i < current.size(); ++i)
        {
            const auto& before = previous[i];
            const auto& now = current[i];
            if (!before.playing && !now.playing)
                continue;
            const auto newMark = now.playing ? mark(now) : PlayheadMark{};
            const auto oldMark = before.playing ? mark(before) : PlayheadMark{};
            if (before.playing == now.playing && oldMark == newMark)
                continue;
            if (before.playing)
                addColumns(oldMark.area);
            if (now.playing)
                addColumns(newMark.area);
        }
        repaintColumns(view);
    }

private:
    /** At most this many strips are repainted; strips closer than `minGap` pixels are joined. */
    static constexpr size_t maxStrips = 32;
    static constexpr int minGap = 16;

    void addColumns(juce::Rectangle<float> area);
    void repaintColumns(juce::Component& view);

    const VoicePool& voices;
    std::vector<Playhead> current, previous;
    std::vector<juce::Range<int>> columns; // the columns to repaint, kept to spare an allocation per tick
    bool readOnce = false;
};
