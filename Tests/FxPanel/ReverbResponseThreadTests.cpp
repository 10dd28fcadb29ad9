// The reverb response renderer: what it renders for a parameter set, how it coalesces changes, and that it
// stops cleanly whatever it is doing.

#include "Components/ReverbResponseThread.h"
#include "PluginParameters.h"
#include "PluginProcessor.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using fxpaneltest::setParameter;

namespace
{
double energy(const juce::AudioBuffer<float>& buffer, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
    return sum;
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample(0, i) != b.getSample(0, i))
            return false;
    return true;
}

/** Takes every response the thread delivers until `done` holds for the newest one (10 s at most). */
template <typename Done>
int collectResponses(ReverbResponseThread& thread, juce::AudioBuffer<float>& newest, Done&& done)
{
    int count = 0;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUpAt)
    {
        while (thread.responseQueue.try_dequeue(newest))
            ++count;
        if (count > 0 && done(newest))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return count;
}

int drainResponses(ReverbResponseThread& thread)
{
    int count = 0;
    juce::AudioBuffer<float> response;
    while (thread.responseQueue.try_dequeue(response))
        ++count;
    return count;
}

/** What the renderer makes of the parameters as they are now, rendered without a thread. */
juce::AudioBuffer<float> referenceResponse(TovrelAudioProcessor& processor)
{
    ReverbResponseThread reference(processor.apvts);
    EXPECT_TRUE(reference.render());
    return reference.impulse;
}
} // namespace

TEST(ReverbResponseRender, AtFortyEightKilohertzTheChirpLastsFiftyMillisecondsOfTheRenderingRate)
{
    TovrelAudioProcessor processor;
    ReverbResponseThread thread(processor.apvts);
    EXPECT_EQ(thread.getRenderRate(), 4800);
    ASSERT_EQ(thread.impulse.getNumChannels(), 1);
    ASSERT_EQ(thread.impulse.getNumSamples(), 48000);

    // 240 samples of chirp (0.05 s at 4800 Hz), then silence.
    EXPECT_GT(energy(thread.impulse, 0, 240), 50.0);
    EXPECT_EQ(energy(thread.impulse, 240, 48000), 0.0);
    EXPECT_EQ(thread.responseQueue.size_approx(), 0u); // nothing renders before the thread starts
}

TEST(ReverbResponseRender, TheResponseFollowsSizeDampingPredelayAndMix)
{
    TovrelAudioProcessor processor;
    setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 60.0f);
    setParameter(processor.apvts, PluginParameters::REVERB_PREDELAY, 200.0f);

    // Mix 0: the dry chirp passes at unity and nothing follows it.
    setParameter(processor.apvts, PluginParameters::REVERB_MIX, 0.0f);
    const auto dry = referenceResponse(processor);
    ReverbResponseThread chirpOnly(processor.apvts);
    for (int i = 0; i < 240; ++i)
        EXPECT_NEAR(dry.getSample(0, i), chirpOnly.impulse.getSample(0, i), 1.0e-6f) << i;
    EXPECT_LT(energy(dry, 240, 48000), 1.0e-9);

    // Mix 1: no dry chirp; the wet tail starts after the 200 ms predelay (960 samples at 4800 Hz).
    setParameter(processor.apvts, PluginParameters::REVERB_MIX, 1.0f);
    setParameter(processor.apvts, PluginParameters::REVERB_DAMPING, 10.0f);
    const auto longTail = referenceResponse(processor);
    EXPECT_LT(energy(longTail, 0, 950), 1.0e-9);
    EXPECT_GT(energy(longTail, 960, 48000), 1.0);

    // More damping, shorter tail.
    setParameter(processor.apvts, PluginParameters::REVERB_DAMPING, 90.0f);
    const auto shortTail = referenceResponse(processor);
    EXPECT_LT(energy(shortTail, 9600, 48000), 0.01 * energy(longTail, 9600, 48000));

    // "Reverb Lows" and "Reverb Highs" only scale the drawing: the rendered response ignores them.
    setParameter(processor.apvts, PluginParameters::REVERB_LOWS, 0.0f);
    setParameter(processor.apvts, PluginParameters::REVERB_HIGHS, 0.0f);
    EXPECT_TRUE(sameSamples(referenceResponse(processor), shortTail));
}

TEST(ReverbResponseRender, AStopRequestAbandonsTheRender)
{
    TovrelAudioProcessor processor;
    ReverbResponseThread thread(processor.apvts);
    thread.signalThreadShouldExit();
    EXPECT_FALSE(thread.render());
}

TEST(ReverbResponseRender, ARateOfZeroRendersNothingAndDoesNotFail)
{
    TovrelAudioProcessor processor;
    ReverbResponseThread thread(processor.apvts, 0);
    EXPECT_EQ(thread.impulse.getNumSamples(), 0);
    EXPECT_EQ(thread.getRenderRate(), 1000);
    EXPECT_TRUE(thread.render());
}

TEST(ReverbResponseThreadTest, StartingRendersOnceWithTheCurrentValues)
{
    TovrelAudioProcessor processor;
    setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 30.0f);
    ReverbResponseThread thread(processor.apvts);
    // Changes before the start are all taken by the first render.
    for (int i = 0; i < 20; ++i)
        setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 40.0f + (float)i);
    const auto expected = referenceResponse(processor);

    thread.startThread();
    juce::AudioBuffer<float> newest;
    EXPECT_EQ(collectResponses(thread, newest, [&](auto& r) { return sameSamples(r, expected); }), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(drainResponses(thread), 0);
}

TEST(ReverbResponseThreadTest, TwentyQuickChangesCauseAtMostOneFurtherRenderWithTheLastValues)
{
    TovrelAudioProcessor processor;
    ReverbResponseThread thread(processor.apvts);
    thread.startThread();
    juce::AudioBuffer<float> newest;
    ASSERT_EQ(collectResponses(thread, newest, [](auto&) { return true; }), 1);

    for (int i = 0; i < 20; ++i)
        setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 20.0f + 3.0f * (float)i);
    const auto expected = referenceResponse(processor);

    // The first change may start a render while the others arrive; the others then make one more.
    const int renders = collectResponses(thread, newest, [&](auto& r) { return sameSamples(r, expected); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(renders, 1);
    EXPECT_LE(renders + drainResponses(thread), 2);
    EXPECT_TRUE(sameSamples(newest, expected));
}

TEST(ReverbResponseThreadTest, ChangesOfLowsAndHighsRenderNothing)
{
    TovrelAudioProcessor processor;
    ReverbResponseThread thread(processor.apvts);
    thread.startThread();
    juce::AudioBuffer<float> newest;
    ASSERT_EQ(collectResponses(thread, newest, [](auto&) { return true; }), 1);

    setParameter(processor.apvts, PluginParameters::REVERB_LOWS, 0.1f);
    setParameter(processor.apvts, PluginParameters::REVERB_HIGHS, 0.9f);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(drainResponses(thread), 0);
}

TEST(ReverbResponseThreadTest, StopsCleanlyWhateverItIsDoing)
{
    TovrelAudioProcessor processor;
    // Stopped while idle, while rendering (just started, or woken by a change) and while delivering.
    for (int round = 0; round < 40; ++round)
    {
        ReverbResponseThread thread(processor.apvts);
        thread.startThread();
        if (round % 2 == 1)
            setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 10.0f + (float)round);
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (round % 8)));
        ASSERT_TRUE(thread.stopThread(5000)) << round;
        EXPECT_FALSE(thread.isThreadRunning());
    }
    // And through the destructor alone.
    for (int round = 0; round < 20; ++round)
    {
        auto thread = std::make_unique<ReverbResponseThread>(processor.apvts);
        thread->startThread();
        std::this_thread::sleep_for(std::chrono::microseconds(300 * (round % 5)));
        thread.reset();
    }
}
