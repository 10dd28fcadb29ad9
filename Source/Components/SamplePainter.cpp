/*
 * Keeps a waveform view of a caller-owned buffer up to date and draws it. setSample and
 * appendToPath fill the min/max cache and mark the painter's image as stale. Any change to the
 * view, the component width or the screen width recomputes the point plan through
 * recalculateIntervals. paint gathers the buffer, cache, plan, gain, mono flag, primary channel
 * and colour into a scene and passes it to the picture. In sample-by-sample, non-mono mode, a
 * press focuses the nearest curve, and a release on that same curve stores it as the primary
 * channel.
 */
#include "SamplePainter.h"

SamplePainter::SamplePainter(ListenableAtomic<int>& primary, float pointsPerPixel, UIDummyParam* update)
    : resolution(pointsPerPixel), primaryChannel(primary), uiUpdate(update)
{
    // Paired with removeListener in the destructor, so the shared value stops calling this painter
    // once it is gone.
    primaryChannel.addListener(this);
    setOpaque(false);
}

SamplePainter::~SamplePainter()
{
    primaryChannel.removeListener(this);
}

void SamplePainter::setSample(const juce::AudioBuffer<float>& buffer)
{
    sample = &buffer;
    sampleSize = buffer.getNumSamples();
    viewStart = 0;
    // viewEnd is inclusive, so the last index is size - 1; the max keeps it at 0 rather than -1
    // for an empty buffer.
    viewEnd = std::max(0, sampleSize - 1);
    // Cleared first, so that blocks from a previous buffer of a different length cannot linger.
    cache.clear();
    cache.update(buffer, 0, sampleSize);
    picture.invalidate();
    recalculateIntervals();
    repaint();
}

void SamplePainter::setSample(const juce::AudioBuffer<float>& buffer, int start, int end)
{
    setSample(buffer);
    // The view is reset to the whole buffer and then narrowed; start and end are not checked here,
    // but hasDrawableSample refuses to paint a view outside the buffer.
    setSampleView(start, end);
}

void SamplePainter::setSampleView(int start, int end)
{
    viewStart = start;
    viewEnd = end;
    recalculateIntervals();
    repaint();
}

void SamplePainter::appendToPath(int start, int end)
{
    // Before any setSample there is nothing to extend.
    if (sample == nullptr)
        return;
    cache.update(*sample, start, end);
    picture.invalidate();
    recalculateIntervals();
    repaint();
}

void SamplePainter::setGain(float linearGain)
{
    gain = linearGain;
    repaint();
}

void SamplePainter::setMono(bool shouldBeMono)
{
    mono = shouldBeMono;
    // Turning mono off drops any channel that a press is holding as focused.
    if (!mono)
        focusedChannel = -1;
    repaint();
}

void SamplePainter::setScreenWidth(float pixels)
{
    screenWidth = pixels;
    recalculateIntervals();
    repaint();
}

void SamplePainter::recalculateIntervals()
{
    float width = screenWidth;
    // A zero or negative width falls back to the primary display's user area, and to the
    // component's own width without a display.
    if (width <= 0.0f)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        width = display != nullptr ? (float)display->userArea.getWidth() : (float)getWidth();
    }
    plan = planPoints(viewStart, viewEnd, width, resolution);
}

bool SamplePainter::hasDrawableSample() const noexcept
{
    // Comparing the length with sampleSize stops drawing from a buffer whose length changed
    // without setSample. The view must span at least two samples, and the plan must have points.
    return sample != nullptr && sample->getNumChannels() > 0 && sample->getNumSamples() >= 2 &&
           sample->getNumSamples() == sampleSize && viewStart >= 0 && viewEnd < sampleSize &&
           viewEnd > viewStart && plan.numPoints != 0;
}

juce::Colour SamplePainter::waveformColour() const
{
    // Set on this component or a parent (the navigator sets its own), else the look-and-feel's.
    for (auto* c = static_cast<const juce::Component*>(this); c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified(CustomLookAndFeel::waveformColourId))
            return c->findColour(CustomLookAndFeel::waveformColourId);
    // With no colour specified anywhere up the parent chain, the look-and-feel's colour is used.
    return lnf.findColour(CustomLookAndFeel::waveformColourId);
}

void SamplePainter::paint(juce::Graphics& g)
{
    if (!hasDrawableSample())
        return;
    WaveformScene scene{*sample, cache};
    scene.viewStart = viewStart;
    scene.viewEnd = viewEnd;
    scene.gain = gain;
    // Mono drawing is only used when there are at least two channels to merge.
    scene.mono = mono && sample->getNumChannels() >= 2;
    scene.plan = plan;
    const int channels = sample->getNumChannels();
    // A channel held by a press is drawn as primary until the release.
    const int primary = focusedChannel >= 0 ? focusedChannel : primaryChannel.load();
    // The double modulo maps any int into 0..channels-1, even a negative one. For example, -1 with
    // 2 channels gives (-1 + 2) % 2 = 1.
    scene.primaryChannel = (primary % channels + channels) % channels;
    scene.colour = waveformColour();
    scene.width = (float)getWidth();
    scene.height = (float)getHeight();
    // Passing the physical scale lets the image match the display's real pixel density.
    scene.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    picture.paint(g, scene);
}

void SamplePainter::resized()
{
    recalculateIntervals();
}

void SamplePainter::enablementChanged()
{
    repaint();
}

void SamplePainter::colourChanged()
{
    repaint();
}

void SamplePainter::lookAndFeelChanged()
{
    repaint();
}

void SamplePainter::valueChanged(ListenableValue<int>&, int)
{
    // A new primary channel, stored on any thread.
    safeRepaint();
}

float SamplePainter::yOfSample(int channel, int index) const
{
    const float h = (float)getHeight();
    // Maps value * gain from -1..1 onto height..0. For example, h = 100, value 0.5 and gain 1 give
    // 100 - 1.5 * 50 = 25.
    return h - (sample->getSample(channel, index) * gain + 1.0f) * h * 0.5f;
}

int SamplePainter::getChannel(int x, int y) const
{
    if (sample == nullptr || sample->getNumChannels() == 0 || !plan.isSampleBySample() || mono ||
        !hasDrawableSample() || getWidth() <= 0)
        return -1;
    const int n = viewEnd - viewStart;
    // Scales x over n = viewEnd - viewStart steps, clamped to 0..n. For example, width 200, view
    // 0..40 and x 100 give i = 20.
    const int i = std::clamp(juce::roundToInt((float)x / (float)getWidth() * (float)n), 0, n);
    int best = -1;
    // Starting at a sixth of the height means a point farther than that from every curve yields
    // -1. The strict < lets the lower channel win a tie.
    float bestDistance = (float)getHeight() / 6.0f;
    for (int c = 0; c < sample->getNumChannels(); ++c)
    {
        const float d = std::abs((float)y - yOfSample(c, viewStart + i));
        if (d < bestDistance)
        {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

juce::String SamplePainter::getCustomHelpText()
{
    const auto mouse = getMouseXYRelative();
    const int channel = getChannel(mouse.x, mouse.y);
    // Only multi-channel samples get help text: two channels are named left and right, and more
    // are numbered from 1.
    if (channel < 0 || sample == nullptr || sample->getNumChannels() < 2)
        return {};
    if (sample->getNumChannels() == 2)
        return juce::String("Focus ") + (channel == 0 ? "left" : "right") + " channel";
    return "Focus channel " + juce::String(channel + 1);
}

void SamplePainter::mouseDown(const juce::MouseEvent& event)
{
    if (!plan.isSampleBySample() || mono)
        return;
    focusedChannel = getChannel(event.x, event.y);
    repaint();
}

void SamplePainter::mouseUp(const juce::MouseEvent& event)
{
    if (!plan.isSampleBySample() || mono)
        return;
    // The channel is stored and the host notified only when the release lands on the curve that
    // was pressed. The focus is cleared either way.
    if (focusedChannel >= 0 && getChannel(event.x, event.y) == focusedChannel)
    {
        primaryChannel.store(focusedChannel);
        if (uiUpdate != nullptr)
            uiUpdate->sendUIUpdate();
    }
    focusedChannel = -1;
    repaint();
}
