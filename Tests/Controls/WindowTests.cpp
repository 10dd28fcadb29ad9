// What needs a real window (run on a virtual X display): the help line that follows the mouse, the
// prompt's keyboard focus, and a button's keyboard shortcut.

#include "ControlRigs.h"
#include "CustomShapeButton.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include <dlfcn.h>

namespace
{
/** Presses or releases a key through the X server as a keyboard does (the XTest extension), so that JUCE sees
    it held down in between, as its shortcuts ask. */
void sendKey(unsigned long keysym, bool down)
{
    using Display = void;
    static auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    static auto* xtest = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_GLOBAL);
    ASSERT_NE(x11, nullptr);
    ASSERT_NE(xtest, nullptr) << "no XTest library";
    const auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    const auto toKeycode =
        reinterpret_cast<unsigned char (*)(Display*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
    const auto fakeKey =
        reinterpret_cast<int (*)(Display*, unsigned, int, unsigned long)>(dlsym(xtest, "XTestFakeKeyEvent"));
    auto* display = openDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    fakeKey(display, toKeycode(display, keysym), down ? 1 : 0, 0);
    closeDisplay(display); // flushes the request
}

struct RecordingDisplay : public CustomHelpTextDisplay
{
    void helpTextChanged(const juce::String& text) override { shown.add(text); }
    juce::StringArray shown;
};

struct Probe : public CustomComponent
{
    using CustomComponent::CustomComponent;
};

/** A window on the desktop, into which mouse and keys are fed. */
struct Window : public testsupport::DesktopWindow
{
    Window() : DesktopWindow(400, 200) {}

    /** The mouse moves to `point` in the window, as the window system would report it. */
    void moveMouseTo(juce::Point<int> point) { mouseAt(point); }
};
} // namespace

TEST(HelpUnderTheMouse, ANewTextShowsOnceWhileTheMouseIsOverAndQuietlyOtherwise)
{
    ScopedDefaultLookAndFeel<> installed;
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no X display";

    Window window;
    RecordingDisplay display;
    Probe probe{&display};
    window.addAndMakeVisible(probe);
    probe.setBounds(50, 50, 100, 50);

    window.moveMouseTo({75, 75});
    ASSERT_TRUE(probe.isMouseOverOrDragging(false));
    probe.setCustomHelpText("Loop sample");
    probe.setCustomHelpText("Loop sample");
    EXPECT_EQ(display.shown, juce::StringArray{"Loop sample"});

    window.moveMouseTo({300, 150});
    probe.setCustomHelpText("Mix output to mono");
    EXPECT_EQ(display.shown.size(), 1);
    EXPECT_EQ(probe.getHelpText(), "Mix output to mono");
}

TEST(HelpUnderTheMouse, TheChoiceButtonTellsTheHostsChangeOnlyWhileTheMouseIsOverIt)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    auto* mode = processor.apvts.getParameter("Playback Mode");

    Window window;
    RecordingDisplay display;
    CustomChoiceButton choice(processor.apvts, juce::Identifier("Playback Mode"),
                              defaultTheme.secondaryAccent, defaultTheme.inverse, "Basic", "Bungee",
                              &display);
    choice.leftButton.setHelpText("Clear sound, higher pitches play quicker");
    choice.rightButton.setHelpText("High CPU, maintains speed");
    window.addAndMakeVisible(choice);
    choice.setBounds(50, 50, 200, 40);

    mode->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(display.shown.isEmpty()) << "the mouse is elsewhere";

    window.moveMouseTo({80, 70}); // over a side: the choice button counts its children
    mode->setValueNotifyingHost(0.0f);
    EXPECT_EQ(display.shown, juce::StringArray{"Clear sound, higher pitches play quicker"});
}

TEST(PromptFocus, TheOpenPromptTakesTheKeysAndGivesThemBackWhenClosed)
{
    ScopedDefaultLookAndFeel<> installed;
    Window window;
    juce::Component other;
    window.addAndMakeVisible(other);
    other.setBounds(0, 0, 100, 100);
    Prompt prompt;
    window.addAndMakeVisible(prompt);
    prompt.setBounds(window.getLocalBounds());
    prompt.closePrompt();

    int closed = 0;
    prompt.openPrompt({&other}, [&] { ++closed; });
    testsupport::pumpMessages(50);
    ASSERT_TRUE(window.getPeer()->isFocused()) << "no keyboard focus on this display";
    EXPECT_TRUE(prompt.hasKeyboardFocus(false));

    auto* peer = window.getPeer();
    EXPECT_FALSE(peer->handleKeyPress(juce::KeyPress('a')));
    EXPECT_TRUE(prompt.isPromptOpen());
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(prompt.isPromptOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(prompt.getWantsKeyboardFocus());

    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(closed, 1);
}

TEST(ShapeButtonShortcut, AKeyGivenBeforeTheButtonJoinsTheWindowClicksIt)
{
    ScopedDefaultLookAndFeel<> installed;
    Window window;
    CustomShapeButton button(defaultTheme.foreground, {}, nullptr);
    button.setWantsKeyboardFocus(false); // the window keeps the focus: the key reaches it, not the button
    button.addShortcut(juce::KeyPress('p'));
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    window.addAndMakeVisible(button);
    button.setBounds(10, 10, 40, 40);
    ASSERT_TRUE(window.getPeer()->isFocused()) << "no keyboard focus on this display";

    sendKey('p', true);
    testsupport::pumpMessages(100);
    sendKey('p', false);
    EXPECT_TRUE(testsupport::pumpUntil([&] { return clicks > 0; }, 3000));
    testsupport::pumpMessages(50);
    EXPECT_EQ(clicks, 1);
}
