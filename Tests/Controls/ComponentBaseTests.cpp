// The component base: palette lookup, the look-and-feel binding, repaints from any thread, disabled
// colours, help text and the "UI Update" notifier.

#include "ControlsTestSupport.h"
#include "PluginProcessor.h"
#include "TestSupport.h"
#include "UIDummyParam.h"

#include <thread>

namespace
{
// Probe returns the base's lnf member by reference, so a test can compare that object's address
// with the installed default or the fallback.
struct Probe : public CustomComponent
{
    using CustomComponent::CustomComponent;
    CustomLookAndFeel& boundLookAndFeel() { return lnf; }
};

// The display records every string passed to helpTextChanged, so an empty list proves the
// component never notified it.
struct RecordingDisplay : public CustomHelpTextDisplay
{
    void helpTextChanged(const juce::String& text) override { shown.add(text); }
    juce::StringArray shown;
};
} // namespace

// Every palette colour except the veil must be opaque. The veil is one shared colour that only its
// alpha tells apart: about 0.3 in the light palette and 0.5 in the dark.
TEST(Palette, TheVeilIsTheOnlyTranslucentColour)
{
    for (const auto& [name, palette] : bothPalettes)
    {
        for (auto colour :
             {palette.background, palette.panel, palette.foreground, palette.accent, palette.loopAccent,
              palette.secondaryAccent, palette.foregroundMuted, palette.inverse})
            EXPECT_TRUE(colour.isOpaque()) << name;

        // Forcing the alpha to 1 compares only the veil's colour channels, so both palettes must
        // agree on the same fixed colour.
        EXPECT_EQ(palette.veil.withAlpha(1.0f), juce::Colour(0xFF171614)) << name;
    }
    EXPECT_NEAR(defaultTheme.veil.getFloatAlpha(), 0.3f, 0.005f);
    EXPECT_NEAR(darkTheme.veil.getFloatAlpha(), 0.5f, 0.005f);
    // In the dark palette the muted foreground is the foreground itself, while in the light
    // palette it differs.
    EXPECT_EQ(darkTheme.foregroundMuted, darkTheme.foreground);
    EXPECT_NE(defaultTheme.foregroundMuted, defaultTheme.foreground);
}

// With no provider among its ancestors the probe reports the light palette. Here the provider is
// two levels up, so the lookup has to climb past a plain parent.
TEST(ThemeLookup, WithoutAProviderTheLightPaletteUntilOneIsFound)
{
    ScopedDefaultLookAndFeel<> installed;
    Probe probe;
    EXPECT_EQ(probe.getTheme(), defaultTheme);

    // Found through an intermediate parent, then kept even when the component leaves the provider.
    ThemedParent provider{darkTheme};
    juce::Component middle;
    provider.addAndMakeVisible(middle);
    middle.addAndMakeVisible(probe);
    EXPECT_EQ(probe.getTheme(), darkTheme);

    // While the probe is inside the provider, a new palette set on the provider shows at the next
    // getTheme call.
    provider.setTheme(defaultTheme);
    EXPECT_EQ(probe.getTheme(), defaultTheme);
    provider.setTheme(darkTheme);

    // Once detached, the probe reports the dark palette it last found, not the light one it had
    // before it had any provider.
    middle.removeChildComponent(&probe);
    EXPECT_EQ(probe.getTheme(), darkTheme);
}

TEST(ThemeLookup, AComponentThatIsItselfAProviderUsesItsOwnPalette)
{
    struct ProvidingComponent : public CustomComponent, public ThemeProvider
    {
        Colors getTheme() const override { return darkTheme; }
        void setTheme(Colors) override {}
        // Calling CustomComponent::getTheme explicitly skips the override, so the result shows
        // that the base's lookup accepts the component itself as the provider.
        Colors themeSeenAsComponent() const { return CustomComponent::getTheme(); }
    };
    ScopedDefaultLookAndFeel<> installed;
    ProvidingComponent component;
    EXPECT_EQ(component.themeSeenAsComponent(), darkTheme);
}

TEST(LookAndFeelBinding, BindsTheInstalledLookAndFeel)
{
    ScopedDefaultLookAndFeel<> installed;
    Probe probe;
    EXPECT_EQ(&probe.boundLookAndFeel(), &installed.lookAndFeel);
}

// Another look-and-feel is the default while both probes are built. Neither constructor may throw;
// each must bind a fallback drawn in the light palette.
TEST(LookAndFeelBinding, WithAnotherLookAndFeelInForceFallsBackInsteadOfThrowing)
{
    juce::LookAndFeel_V4 foreign;
    juce::LookAndFeel::setDefaultLookAndFeel(&foreign);
    std::unique_ptr<Probe> first, second;
    EXPECT_NO_THROW(first = std::make_unique<Probe>());
    EXPECT_NO_THROW(second = std::make_unique<Probe>());
    // The default is cleared before the local look-and-feel is destroyed, so JUCE never keeps a
    // default that points to a dead object.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->boundLookAndFeel().getTheme(), defaultTheme);
    // Both share one private fallback, which outlives either of them.
    EXPECT_EQ(&first->boundLookAndFeel(), &second->boundLookAndFeel());
    // After the first probe is destroyed, the second still uses the shared fallback, so the
    // fallback does not belong to the first probe.
    first.reset();
    EXPECT_EQ(second->boundLookAndFeel().getTheme(), defaultTheme);
}

TEST(SafeRepaint, RepaintsOnTheMessageThreadMergingPendingRequests)
{
    ScopedDefaultLookAndFeel<> installed;
    Probe probe;
    probe.setVisible(true);
    probe.setSize(10, 10);
    // The component owns the cached image once it is attached, so the counter is never deleted
    // here. The raw pointer is kept only to read the count.
    RepaintCounter* counter = new RepaintCounter();
    probe.setCachedComponentImage(counter);
    // Attaching the image or setting the size may already have counted an invalidation, so the
    // count is cleared and only safeRepaint's requests are measured.
    counter->count = 0;

    // A hundred requests from a worker thread and one from this thread stay pending together until
    // the message loop runs.
    std::thread(
        [&]
        {
            for (int i = 0; i < 100; ++i)
                probe.safeRepaint();
        })
        .join();
    probe.safeRepaint();
    EXPECT_EQ(counter->count, 0) << "the repaint is posted, never run on the caller's thread";

    testsupport::pumpMessages(50);
    // All 101 requests merge into exactly one repaint.
    EXPECT_EQ(counter->count, 1);

    // Once the pending repaint has run, a new request posts again, so the count becomes 2, not 1.
    probe.safeRepaint();
    testsupport::pumpMessages(50);
    EXPECT_EQ(counter->count, 2);
}

TEST(SafeRepaint, ARepaintPostedForAComponentThatWentIsDropped)
{
    ScopedDefaultLookAndFeel<> installed;
    auto probe = std::make_unique<Probe>();
    // The repaint is posted from another thread, and the probe is deleted before any message is
    // delivered. Pumping must then drop the message instead of reaching the freed component.
    std::thread([&] { probe->safeRepaint(); }).join();
    probe.reset();
    testsupport::pumpMessages(50); // under the address sanitizer a touch of the deleted component fails here
    SUCCEED();
}

TEST(DisabledColour, HalfAlphaOnlyWhileDisabled)
{
    ScopedDefaultLookAndFeel<> installed;
    Probe probe;
    const auto opaque = juce::Colour(0xFF336699);

    // disabled keeps the colour unchanged while the component is enabled. While it is disabled the
    // alpha becomes about half, 128 of 255 within 1, and the RGB stays the same.
    EXPECT_EQ(probe.disabled(opaque), opaque);
    probe.setEnabled(false);
    EXPECT_NEAR(probe.disabled(opaque).getAlpha(), 128, 1);
    EXPECT_EQ(probe.disabled(opaque).withAlpha(1.0f), opaque);

    // Disabled through a parent counts too.
    Probe child;
    probe.addAndMakeVisible(child);
    // The child is enabled itself, but JUCE reports it disabled under a disabled parent. The test
    // only needs the alpha to be below full.
    EXPECT_LT(child.disabled(opaque).getAlpha(), 0xFF);
}

TEST(HelpText, ChangesAwayFromTheMouseAreSilent)
{
    ScopedDefaultLookAndFeel<> installed;
    RecordingDisplay display;
    Probe probe{&display};

    // The text is set twice, then changed. Since the mouse is not over the probe, neither the
    // repeat nor the change reaches the display, though both getters report the latest text.
    probe.setCustomHelpText("Loop sample");
    probe.setCustomHelpText("Loop sample");
    probe.setCustomHelpText("Mix output to mono");
    EXPECT_EQ(probe.getHelpText(), "Mix output to mono");
    EXPECT_EQ(probe.getCustomHelpText(), "Mix output to mono");
    EXPECT_TRUE(display.shown.isEmpty());
}

TEST(UIUpdate, FindsTheProcessorsUpdateParameter)
{
    TovrelAudioProcessor processor;
    // Built from the state tree alone, UIDummyParam must find the processor's "UI Update"
    // parameter.
    UIDummyParam update{processor.apvts};
    ASSERT_NE(update.param, nullptr);
    EXPECT_EQ(update.param, processor.apvts.getParameter("UI Update"));
}

TEST(UIUpdate, FlipsAsOneGestureExceptInHostsThatSkipIt)
{
    using Host = juce::PluginHostType;
    struct Case
    {
        Host::HostType host;
        bool flips;
    };
    // Apple's three hosts expect no flip; every other host listed, including an unknown one,
    // expects a flip.
    const Case cases[] = {{Host::AppleLogic, false},     {Host::AppleGarageBand, false},
                          {Host::AppleMainStage, false}, {Host::Reaper, true},
                          {Host::UnknownHost, true},     {Host::SteinbergCubase10, true},
                          {Host::AbletonLive11, true},   {Host::BitwigStudio, true}};

    struct GestureLog : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float value) override { events.add("value " + juce::String(value)); }
        void parameterGestureChanged(int, bool starting) override { events.add(starting ? "begin" : "end"); }
        juce::StringArray events;
    };

    for (const auto& c : cases)
    {
        TovrelAudioProcessor processor;
        auto* param = processor.apvts.getParameter("UI Update");
        // The initial value gives the expected flip: from 0 the value sent is 1.0, and a second
        // send returns to 0.
        const auto initial = param->getValue();
        GestureLog log;
        param->addListener(&log);

        // The host type is passed in directly, so each case's result does not depend on the host
        // the tests run in.
        const UIDummyParam update{param, c.host};
        update.sendUIUpdate();

        if (c.flips)
        {
            // One send is a single gesture: begin, the flipped value, then end, with nothing
            // between them.
            EXPECT_EQ(log.events,
                      (juce::StringArray{"begin", "value " + juce::String(1.0f - initial), "end"}))
                << c.host;
            // A second send flips the value back to where it started and adds another three
            // events, six in all.
            update.sendUIUpdate();
            EXPECT_EQ(param->getValue(), initial) << c.host;
            EXPECT_EQ(log.events.size(), 6) << c.host;
        }
        else
        {
            // In a skipped host the send raises no gesture or value event and leaves the parameter
            // untouched.
            EXPECT_TRUE(log.events.isEmpty()) << c.host;
            EXPECT_EQ(param->getValue(), initial) << c.host;
        }

        param->removeListener(&log);
    }
}

TEST(UIUpdate, WithoutAParameterNothingHappens)
{
    // With no parameter, sendUIUpdate has nothing to flip and must return without failing.
    const UIDummyParam update{nullptr, juce::PluginHostType::Reaper};
    EXPECT_NO_FATAL_FAILURE(update.sendUIUpdate());
}
