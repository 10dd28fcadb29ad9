#include "Playheads.h"

#include <algorithm>
#include <cmath>

PlayheadReading::PlayheadReading(const VoicePool& pool) : voices(pool) {}

bool PlayheadReading::read()
{
    const auto size = (size_t)voices.size();
    // Before the first reading the view drew what the voices published at each paint; after a change of
    // pool the readings no longer pair up. Either way what is on screen is not known.
    const bool unknown = !readOnce || current.size() != size;
    if (unknown)
    {
        current.assign(size, {});
        columns.reserve(2 * size);
    }
    previous.swap(current);
    current.resize(size);
    for (size_t i = 0; i < size; ++i)
        current[i] = voices.getUnchecked((int)i)->getPlayhead();
    readOnce = true;
    return unknown;
}

void PlayheadReading::addColumns(juce::Rectangle<float> area)
{
    // A pixel to each side, for edges that land between pixels.
    const int left = (int)std::floor(area.getX()) - 1, right = (int)std::ceil(area.getRight()) + 1;
    columns.push_back({left, right});
}

void PlayheadReading::repaintColumns(juce::Component& view)
{
    if (columns.empty())
        return;
    std::sort(columns.begin(), columns.end(),
              [](juce::Range<int> a, juce::Range<int> b) { return a.getStart() < b.getStart(); });
    // A window paints its invalid region in one pass, clipped to its rectangles, and every image and path
    // drawn is clipped to each of them: a few strips with narrow gaps filled cost less than many.
    const auto mergeCloserThan = [this](int gap)
    {
        size_t last = 0;
        for (size_t i = 1; i < columns.size(); ++i)
        {
            if (columns[i].getStart() - columns[last].getEnd() < gap)
                columns[last] = columns[last].getUnionWith(columns[i]);
            else
                columns[++last] = columns[i];
        }
        columns.resize(last + 1);
    };
    int gap = minGap;
    mergeCloserThan(gap);
    while (columns.size() > maxStrips)
        mergeCloserThan(gap *= 2);
    for (const auto strip : columns)
        view.repaint(strip.getStart(), 0, strip.getLength(), view.getHeight());
}
