// What needs a real window (run on a virtual X display): the help line that follows the mouse, and the
// prompt's keyboard focus.

#include "ControlRigs.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

namespace
{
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
