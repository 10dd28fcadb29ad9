/*
 * Draws the reverb's response: the constructor reads the lows, highs and mix parameters through
 * attachments that store the value and repaint, then starts the render thread; the timer moves
 * finished responses from the thread's queue into displayBuffer, and paint draws the dry bar and
 * the mirrored envelope built from that buffer.
 */
#include "ReverbResponse.h"

#include "Components/ParameterFollow.h"
#include "PluginParameters.h"

#include <cmath>

ReverbResponse::ReverbResponse(juce::AudioProcessorValueTreeState& state)
    : apvts(state),
      lowsAttachment(parameterOf(apvts, PluginParameters::REVERB_LOWS), storeAndRepaint(lows, *this)),
      highsAttachment(parameterOf(apvts, PluginParameters::REVERB_HIGHS), storeAndRepaint(highs, *this)),
      mixAttachment(parameterOf(apvts, PluginParameters::REVERB_MIX), storeAndRepaint(mix, *this)),
      responseThread(apvts, 48000)
{
    // Each sendInitialUpdate stores the parameter's current value, so the first paint does not
    // draw with the zero defaults.
    lowsAttachment.sendInitialUpdate();
    highsAttachment.sendInitialUpdate();
    mixAttachment.sendInitialUpdate();
    displayBuffer.clear();
    responseThread.startThread();
    setBufferedToImage(true);
    startTimerHz(30);
}

void ReverbResponse::timerCallback()
{
    bool arrived = false;
    // Drains the queue, each response overwriting the one before, so only the newest is shown;
    // peek before pop keeps the queued buffer alive while it is copied.
    while (auto* response = responseThread.responseQueue.peek())
    {
        displayBuffer.makeCopyOf(*response);
        responseThread.responseQueue.pop();
        arrived = true;
    }
    if (arrived)
        repaint();
}

juce::Path ReverbResponse::createEnvelope(float width, float height) const
{
    juce::Path envelope;
    // One point every two pixels: 400 px give 200 points, and with 48000 samples each point
    // averages 240 of them.
    const int points = (int)(width * 0.5f);
    if (points < 1)
        return envelope;

    const int numSamples = displayBuffer.getNumSamples();
    const int perPoint = numSamples / points;
    const bool silent = displayBuffer.getNumChannels() < 1 || displayBuffer.hasBeenCleared();
    // Lows and highs scale the drawing from 0.2 (both at 0) to 1 (both at 1).
    const float scale = 0.4f * lows + 0.2f + 0.4f * highs;

    juce::Array<float> tops;
    tops.resize(points);
    for (int k = 0; k < points; ++k)
    {
        const int count = std::min(perPoint, numSamples - k * perPoint);
        double rms = 0.0;
        if (count >= 1 && !silent)
        {
            const auto* samples = displayBuffer.getReadPointer(0, k * perPoint);
            double sum = 0.0;
            for (int i = 0; i < count; ++i)
                sum += (double)samples[i] * samples[i];
            rms = std::sqrt(sum / count);
        }
        // A product of 0.7 reaches 2% of the height from the top.
        tops.set(k, 0.5f * height + (0.02f * height - 0.5f * height) * (scale * (float)rms) / 0.7f);
    }

    envelope.startNewSubPath(0.0f, tops[0]);
    for (int k = 1; k < points; ++k)
        envelope.lineTo(2.0f * (float)k, tops[k]);
    // Back along the lower edge, mirrored about the centre line, closing the shape.
    for (int k = points - 1; k >= 0; --k)
        envelope.lineTo(2.0f * (float)k, height - tops[k]);
    envelope.closeSubPath();
    return envelope;
}

juce::Rectangle<float> ReverbResponse::getDryBar(float width, float height) const
{
    // As tall as the dry share of the mix, centred vertically.
    return {0.0f, mix * height * 0.5f, width * 0.01f, (1.0f - mix) * height};
}

void ReverbResponse::paint(juce::Graphics& g)
{
    const auto theme = getTheme();
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    g.setColour(theme.foreground);
    g.fillRect(getDryBar(width, height));
    g.fillPath(createEnvelope(width, height));
    if (!isEnabled())
        g.fillAll(theme.background.withAlpha(0.5f));
}
