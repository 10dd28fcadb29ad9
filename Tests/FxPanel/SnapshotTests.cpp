// Pictures of the effects panel and the input settings at their design sizes, in both palettes, written
// under the build directory for people to look at; the checks are on what matters in them.

#include "Components/FxChain.h"
#include "Components/InputDeviceSelector.h"
#include "DeviceRig.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using fxpaneltest::setParameter;
using fxpaneltest::ThemedHost;

namespace
{
// The name goes into snapshot file names and test names.
struct Palette
{
    const char* name;
    const Colors* colours;
};

class FxPanelSnapshot : public ::testing::TestWithParam<Palette>
{
};

/** The darkest (light palette) or lightest (dark palette) pixel of an area: where the curve is drawn. */
juce::Colour strongestInk(const juce::Image& image, juce::Rectangle<int> area, const Colors& colours)
{
    // Starts from the background and keeps any pixel whose perceived brightness is nearer the
    // foreground's. In the light palette that is the darkest pixel; an area without ink returns
    // the background.
    juce::Colour best = colours.background;
    const float target = colours.foreground.getPerceivedBrightness();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (std::abs(c.getPerceivedBrightness() - target) <
                std::abs(best.getPerceivedBrightness() - target))
                best = c;
        }
    return best;
}
} // namespace

TEST_P(FxPanelSnapshot, TheWholePanelWithTheChorusSwitchedOff)
{
    const auto& colours = *GetParam().colours;
    TovrelAudioProcessor processor;
    // The chorus switch is left off, so its module is drawn switched off.
    for (const auto& id : {PluginParameters::REVERB_ENABLED, PluginParameters::DISTORTION_ENABLED,
                           PluginParameters::EQ_ENABLED})
        setParameter(processor.apvts, id, 1.0f);
    setParameter(processor.apvts, PluginParameters::DISTORTION_DENSITY, 0.6f);
    setParameter(processor.apvts, PluginParameters::EQ_LOW_GAIN, -9.0f);
    setParameter(processor.apvts, PluginParameters::EQ_HIGH_GAIN, 6.0f);
    setParameter(processor.apvts, PluginParameters::REVERB_SIZE, 60.0f);

    ThemedHost host(colours);
    FxChain chain(processor);
    // This is the panel's design size, 1999 x 384.
    host.host(chain, {0, 0, 1999, 384});
    // Drives the reverb view's timer until a response is on display, or for at most 10 seconds, so
    // the picture includes its curve.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (chain.reverbResponse.getDisplayBuffer().hasBeenCleared() &&
           std::chrono::steady_clock::now() < giveUpAt)
    {
        chain.reverbResponse.timerCallback();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    const auto image = testsupport::renderComponent(chain, 1999, 384);
    testsupport::writeSnapshot(image, juce::String("fxpanel/panel-") + GetParam().name);
    // The two halves at full size, to look at the details.
    testsupport::writeSnapshot(image.getClippedImage({0, 0, 1000, 384}),
                               juce::String("fxpanel/panel-") + GetParam().name + "-left");
    // The halves overlap at column 999: 0 to 999 and 999 to 1998.
    testsupport::writeSnapshot(image.getClippedImage({999, 0, 1000, 384}),
                               juce::String("fxpanel/panel-") + GetParam().name + "-right");

    // The curves of the enabled effects are drawn in the foreground; the switched-off chorus is veiled.
    const auto visualiserArea = [&](FxModule& module)
    {
        // The module's bounds in chain coordinates, from the bottom of the title bar down 100
        // pixels, where its curve is drawn.
        return chain.getLocalArea(&module, module.getLocalBounds())
            .withTop(module.getTitleBarHeight())
            .withHeight(100);
    };
    // Enabled curves must come within 8 of the foreground. The chorus may not come within 30, a
    // looser bound so a veiled curve still counts as not matching.
    EXPECT_TRUE(testsupport::colourNear(strongestInk(image, visualiserArea(chain.distortionModule), colours),
                                        colours.foreground, 8));
    EXPECT_FALSE(testsupport::colourNear(strongestInk(image, visualiserArea(chain.chorusModule), colours),
                                         colours.foreground, 30));
    // The modules' backgrounds, and the gaps between them in the secondary accent.
    EXPECT_TRUE(testsupport::colourNear(image.getPixelAt(250, 5), colours.background, 8));
    // `getRight` is the first column past the first module in order, which lies in the gap after
    // it.
    EXPECT_TRUE(
        testsupport::colourNear(image.getPixelAt(chain.getModule(chain.getFxOrder()[0]).getRight(), 200),
                                colours.secondaryAccent, 40));
}

// The name generator makes the test names end in "light" or "dark".
INSTANTIATE_TEST_SUITE_P(Palettes, FxPanelSnapshot,
                         ::testing::Values(Palette{"light", &defaultTheme}, Palette{"dark", &darkTheme}),
                         [](const auto& info) { return std::string(info.param.name); });

class InputSettingsSnapshot : public ::testing::TestWithParam<Palette>
{
};

TEST_P(InputSettingsSnapshot, ThePanelWithAnOpenDevice)
{
    const auto& colours = *GetParam().colours;
    fxpaneltest::DeviceRig devices;
    // At 0.3, the wait below can finish once the meter passes 0.25. Its result is not checked, so
    // the picture is taken either way.
    devices.fake->setInputLevel(0.3f);
    ThemedHost host(colours);
    InputDeviceSelector selector(devices.manager(), 0, 2, true);
    host.host(selector, {0, 0, 1200, 700});
    devices.processor.initializeDeviceManager();
    fxpaneltest::DeviceRig::settle();
    testsupport::pumpUntil(
        [&]
        {
            selector.levelMeter.timerCallback();
            return selector.levelMeter.getLevel() > 0.25f;
        },
        3000);

    const auto image = testsupport::renderComponent(selector, 1200, 700);
    testsupport::writeSnapshot(image, juce::String("fxpanel/input-settings-") + GetParam().name);
    // A point near the bottom centre must show the panel colour, within 3.
    EXPECT_TRUE(testsupport::colourNear(image.getPixelAt(600, 690), colours.panel, 3));
    EXPECT_TRUE(selector.channelList.isVisible());
    EXPECT_FALSE(selector.noDeviceLabel.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Palettes, InputSettingsSnapshot,
                         ::testing::Values(Palette{"light", &defaultTheme}, Palette{"dark", &darkTheme}),
                         [](const auto& info) { return std::string(info.param.name); });
