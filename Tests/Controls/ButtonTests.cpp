// The icon button, the icon toggles (their looks, the press preview and the loop toggles' dependency) and
// the two-sided choice button, bound to the processor's real parameters.

#include "ControlRigs.h"

#include <thread>

namespace
{
using testsupport::clickOn;
using testsupport::colourNear;
using testsupport::pixelAt;

// Fixed colours for both toggle colours, so rendered pixels can be compared against known values.
const auto mainColour = juce::Colour(0xFF403D37);
const auto secondColour = juce::Colour(0xFFFFDA22);

/** Presses the left button on a component and keeps it down. */
void press(juce::Component& c)
{
    // Only mouseDown is sent, so the button stays in its pressed state until release sends the
    // matching mouseUp.
    c.mouseDown(testsupport::mouseEventAt(c, c.getLocalBounds().toFloat().getCentre()));
}

void release(juce::Component& c)
{
    c.mouseUp(testsupport::mouseEventAt(c, c.getLocalBounds().toFloat().getCentre()));
}

/** Clicks wherever the parent's hit testing sends a click at `point` (in the parent), as a real click goes.
 */
juce::Component* clickThrough(juce::Component& parent, juce::Point<int> point)
{
    // getComponentAt returns the deepest child under the point that accepts clicks, or the parent
    // itself, and the click is sent there in that component's own coordinates; the target is
    // returned so tests can check which one took it.
    auto* target = parent.getComponentAt(point);
    if (target != nullptr)
        clickOn(*target, target->getLocalPoint(&parent, point).toFloat());
    return target;
}

bool takesClicks(const juce::Component& c)
{
    // Reports only whether the component itself intercepts clicks; the flag for its children is
    // ignored.
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self;
}

float parameterValue(TovrelAudioProcessor& processor, const juce::String& id)
{
    // Reads the raw, unnormalised value, so the choice and switch parameters compare against 0.0
    // and 1.0.
    return processor.apvts.getRawParameterValue(id)->load();
}

/** The loop toggles as the editor builds them: the two portions depend on the loop switch. */
struct LoopToggles
{
    // The attachments are built in the initialiser list and take the buttons by reference, which
    // is why the buttons are declared above them.
    explicit LoopToggles(TovrelAudioProcessor& processor)
        : loopAttachment(processor.apvts, "Loop", loop),
          startAttachment(processor.apvts, "Loop With Start", start),
          endAttachment(processor.apvts, "Loop With End", end)
    {
        for (auto* b : {&loop, &start, &end})
        {
            b->setSize(40, 30);
            b->setVisible(true);
        }
        // Both portions are linked to the loop switch after their attachments exist, so the
        // linkage starts from the parameters' current values.
        start.linkTo(loop);
        end.linkTo(loop);
    }

    // Declared before the attachments so they are built first and destroyed last, outliving the
    // attachments that refer to them.
    CustomToggleableButton loop{mainColour, secondColour, true, false, nullptr};
    CustomToggleableButton start{mainColour, secondColour, true, false, nullptr};
    CustomToggleableButton end{mainColour, secondColour, true, false, nullptr};
    juce::AudioProcessorValueTreeState::ButtonAttachment loopAttachment, startAttachment, endAttachment;
};

/** Writes what the processor's parameters have changed into its tree, where the undo manager records it. */
void flush(TovrelAudioProcessor& processor)
{
    processor.apvts.copyState();
}
} // namespace

TEST(ShapeButton, DisabledAtHalfAlphaWithTheNormalCursorAndItsOwnCursorBackWhenEnabled)
{
    ScopedDefaultLookAndFeel<> installed;
    CustomShapeButton button(defaultTheme.foreground, iconPath(BinaryData::IconPlay_svg), nullptr);
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    button.setVisible(true);

    // A point that lies on the play icon in a 30 by 30 render, so its colour is the icon's.
    const auto centre = juce::Point<float>(14.0f, 15.0f);
    EXPECT_TRUE(
        colourNear(pixelAt(testsupport::renderComponent(button, 30, 30), centre), defaultTheme.foreground));

    // The editor re-applies colours to enabled buttons; that must not lose the cursor.
    button.enablementChanged();
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    // Disabled twice (itself and through its parent) and enabled again: its own cursor comes back.
    juce::Component parent;
    parent.addAndMakeVisible(button);
    // Disabled both by itself and through its parent, to check that its own cursor is kept through
    // a double disable and restored afterwards.
    button.setEnabled(false);
    parent.setEnabled(false);
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    const auto dimmed = pixelAt(testsupport::renderComponent(button, 30, 30), centre);
    // Disabled, the icon is drawn at about half alpha (128, give or take 2) while keeping its
    // colour, checked at full alpha.
    EXPECT_NEAR(dimmed.getAlpha(), 128, 2);
    EXPECT_TRUE(colourNear(dimmed.withAlpha(1.0f), defaultTheme.foreground));

    // Re-enabled in the opposite order; only after both does it have its own cursor and full
    // opacity again.
    parent.setEnabled(true);
    button.setEnabled(true);
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ(pixelAt(testsupport::renderComponent(button, 30, 30), centre).getAlpha(), 255);

    // Changing the shape colour recolours the icon on the next paint.
    button.setShapeColour(defaultTheme.accent);
    EXPECT_TRUE(
        colourNear(pixelAt(testsupport::renderComponent(button, 30, 30), centre), defaultTheme.accent));
}

TEST(ToggleLooks, PlateOutlineAndIconColoursForEachStyle)
{
    ScopedDefaultLookAndFeel<> installed;

    struct Case
    {
        bool invert, flat, on;
        std::optional<juce::Colour> plate; // at the plate's inner corner
        std::optional<juce::Colour> edge;  // on the outline
        juce::Colour icon;
    };
    // Rows give invert, flat, on, then the expected plate, outline and icon colours; when on,
    // invert decides which colour fills the plate and the icon takes the other, off and not flat
    // draws only a main-colour outline, and off and flat draws neither.
    const Case cases[] = {
        {false, false, true, mainColour, {}, secondColour}, {true, false, true, secondColour, {}, mainColour},
        {false, false, false, {}, mainColour, mainColour},  {false, true, false, {}, {}, mainColour},
        {true, true, true, secondColour, {}, mainColour},
    };

    for (const auto& c : cases)
    {
        CustomToggleableButton button(mainColour, secondColour, c.invert, c.flat, nullptr);
        // A 10 by 10 icon inset by 20 on each side of a 60 by 60 render covers the middle, so
        // (30,30) is on the icon and (10,10) is inside the plate but off the icon.
        button.onIcon.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
        button.iconInsets = {20, 20, 20, 20};
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setVisible(true);
        const auto image = testsupport::renderComponent(button, 60, 60);
        const auto what = ::testing::Message()
                          << "invert " << c.invert << " flat " << c.flat << " on " << c.on;

        EXPECT_TRUE(colourNear(pixelAt(image, {30.0f, 30.0f}), c.icon)) << what;
        const auto inside = pixelAt(image, {10.0f, 10.0f});
        if (c.plate)
            EXPECT_TRUE(colourNear(inside, *c.plate, 40))
                << what; // the inner shadow darkens the plate a little
        else
            EXPECT_EQ(inside.getAlpha(), 0) << what;

        // Half a pixel in from the top edge at mid-width, where the outline is drawn.
        const auto edge = pixelAt(image, {30.0f, 0.5f});
        if (c.edge)
        {
            EXPECT_TRUE(colourNear(edge, *c.edge, 60)) << what;
        }
        else if (!c.plate)
        {
            // Only checked when neither plate nor outline is expected; when a plate fills the
            // button, this pixel is left unchecked.
            EXPECT_EQ(edge.getAlpha(), 0) << what;
        }
    }
}

TEST(ToggleLooks, TheOffIconWhileOffAndTheTextWithoutAnIcon)
{
    ScopedDefaultLookAndFeel<> installed;
    CustomToggleableButton button(mainColour, secondColour, false, true, nullptr);
    button.onIcon.addRectangle(0.0f, 0.0f, 10.0f, 10.0f); // fills the whole button
    button.offIcon.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);  // leaves the corners empty
    button.setVisible(true);

    const auto corner = juce::Point<float>(1.0f, 1.0f);
    // Off, the ellipse is drawn and the corner at (1,1) stays transparent; on, the rectangle fills
    // the corner in secondColour.
    EXPECT_EQ(pixelAt(testsupport::renderComponent(button, 40, 40), corner).getAlpha(), 0);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(colourNear(pixelAt(testsupport::renderComponent(button, 40, 40), corner), secondColour));

    CustomToggleableButton text(mainColour, secondColour, false, true, nullptr);
    text.setButtonText("Basic");
    text.setVisible(true);
    const auto image = testsupport::renderComponent(text, 120, 40);
    // Counts pixels within 60 of mainColour; more than 50 shows that the label was drawn in that
    // colour when there is no icon.
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += testsupport::coloursMatch(image.getPixelAt(x, y), mainColour, 60) ? 1 : 0;
    EXPECT_GT(inked, 50);
}

TEST(ToggleLooks, ThePressPreviewsTheStateAClickGives)
{
    ScopedDefaultLookAndFeel<> installed;
    for (const auto initiallyOn : {false, true})
    {
        CustomToggleableButton button(mainColour, secondColour, false, true, nullptr);
        button.setToggleState(initiallyOn, juce::dontSendNotification);
        button.setVisible(true);
        button.setSize(40, 40);

        // isShownOn gives the state being displayed, which differs from getToggleState only while
        // the button is held down.
        EXPECT_EQ(button.isShownOn(), initiallyOn);
        press(button);
        EXPECT_EQ(button.isShownOn(), !initiallyOn);
        const auto plate = pixelAt(testsupport::renderComponent(button, 40, 40), {20.0f, 20.0f});
        // This flat, non-inverted button has no icon, so the centre is opaque only when the plate
        // is drawn, that is when the coming state is on.
        EXPECT_EQ(plate.getAlpha() == 255, !initiallyOn) << "pressed, the plate shows the coming state";
        release(button);
        // On release the toggle state commits to the previewed value, so the display and the state
        // agree again.
        EXPECT_EQ(button.getToggleState(), !initiallyOn);
        EXPECT_EQ(button.isShownOn(), !initiallyOn);
    }
}

TEST(LinkedToggles, TheLoopPortionsFollowTheLoopSwitch)
{
    ScopedDefaultLookAndFeel<> installed;

    struct Case
    {
        const char* what;
        bool loopOn, startOn; // before the click
        bool clickStart;      // else the loop switch is clicked
        bool loopAfter, startAfter;
        bool startShownAfter;
    };
    // Row two, traced: loop off and start on, so start is shown off and a click does not toggle
    // it; the click turns loop on, start stays on and is shown on.
    const Case cases[] = {
        {"start clicked while both off turns both on", false, false, true, true, true, true},
        {"start on by itself looks off; clicked, both on", false, true, true, true, true, true},
        {"start clicked while looping turns it on", true, false, true, true, true, true},
        {"start clicked while both on turns only it off", true, true, true, true, false, false},
        {"loop switched off keeps the portion's own state", true, true, false, false, true, false},
        {"loop switched on shows the portion again", false, true, false, true, true, true},
    };

    for (const auto& c : cases)
    {
        // A fresh processor per row, so no parameter values or undo history carry over between
        // rows.
        TovrelAudioProcessor processor;
        LoopToggles toggles(processor);
        processor.setParameterAsUserEdit("Loop", c.loopOn ? 1.0f : 0.0f);
        processor.setParameterAsUserEdit("Loop With Start", c.startOn ? 1.0f : 0.0f);
        EXPECT_EQ(toggles.start.isShownOn(), c.loopOn && c.startOn) << c.what;
        // A portion toggles itself on click only while looping; otherwise the click goes to
        // turning the loop switch on.
        EXPECT_EQ(toggles.start.getClickingTogglesState(), c.loopOn) << c.what;

        // Cleared so that the single undo afterwards must revert this click alone.
        processor.undoManager.clearUndoHistory();
        clickOn(c.clickStart ? toggles.start : toggles.loop);

        EXPECT_EQ(parameterValue(processor, "Loop"), c.loopAfter ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(parameterValue(processor, "Loop With Start"), c.startAfter ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(toggles.loop.getToggleState(), c.loopAfter) << c.what;
        EXPECT_EQ(toggles.start.isShownOn(), c.startShownAfter) << c.what;
        EXPECT_EQ(toggles.start.getClickingTogglesState(), c.loopAfter) << c.what;
        EXPECT_EQ(parameterValue(processor, "Loop With End"), 0.0f)
            << c.what << ": the other portion stays off";

        // One click, one undo step, even when it turned two switches on.
        flush(processor);
        // Flushed before the undo so the click's changes are recorded, and again after it so
        // nothing is left pending; canUndo then being false proves the click was one step.
        EXPECT_TRUE(processor.undoManager.undo()) << c.what;
        flush(processor);
        EXPECT_EQ(parameterValue(processor, "Loop"), c.loopOn ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(parameterValue(processor, "Loop With Start"), c.startOn ? 1.0f : 0.0f) << c.what;
        EXPECT_FALSE(processor.undoManager.canUndo()) << c.what;
    }
}

TEST(LinkedToggles, HoveringAPortionWhileNotLoopingLightsTheLoopSwitchToo)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    LoopToggles toggles(processor);

    // Pressing a portion while not looping also puts the loop switch into its pressed state, since
    // the click would turn it on.
    press(toggles.start);
    EXPECT_EQ(toggles.loop.getState(), juce::Button::buttonDown);
    EXPECT_TRUE(toggles.loop.isShownOn()) << "the loop switch previews the click too";
    EXPECT_TRUE(toggles.start.isShownOn());
    release(toggles.start);
    EXPECT_NE(toggles.loop.getState(), juce::Button::buttonDown);

    // While looping, the portions copy the loop switch's state instead.
    toggles.loop.setState(juce::Button::buttonOver);
    EXPECT_EQ(toggles.start.getState(), juce::Button::buttonOver);
    EXPECT_EQ(toggles.end.getState(), juce::Button::buttonOver);
}

TEST(LinkedToggles, EitherMayGoFirst)
{
    ScopedDefaultLookAndFeel<> installed;
    {
        // Each block destroys one side of a link first; SUCCEED only marks that the end was
        // reached, so a fault shows as a crash or a sanitizer report.
        auto loop = std::make_unique<CustomToggleableButton>(mainColour, secondColour, true, false, nullptr);
        auto start = std::make_unique<CustomToggleableButton>(mainColour, secondColour, true, false, nullptr);
        start->linkTo(*loop);
        start.reset();
        loop->setToggleState(true, juce::sendNotificationSync); // tells nobody that has gone
    }
    {
        auto loop = std::make_unique<CustomToggleableButton>(mainColour, secondColour, true, false, nullptr);
        auto start = std::make_unique<CustomToggleableButton>(mainColour, secondColour, true, false, nullptr);
        start->linkTo(*loop);
        loop.reset();
        start.reset(); // does not reach for the gone switch
    }
    SUCCEED();
}

TEST(ChoiceButton, ClickingTheOtherSideSelectsItAsOneUndoStep)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    // Two sides named "Basic" and "Bungee", bound to "Playback Mode"; at 0 the left side is
    // selected.
    CustomChoiceButton choice(processor.apvts, juce::Identifier("Playback Mode"), mainColour, secondColour,
                              "Basic", "Bungee", nullptr);
    choice.leftButton.setHelpText("Clear sound, higher pitches play quicker");
    choice.rightButton.setHelpText("High CPU, maintains speed");
    choice.setVisible(true);
    choice.setSize(200, 40);
    // The middle of each half of the 200-wide button.
    const juce::Point<int> left{50, 20}, right{150, 20};

    EXPECT_TRUE(choice.leftButton.getToggleState());
    EXPECT_FALSE(choice.rightButton.getToggleState());
    // The help text is the selected side's.
    EXPECT_EQ(choice.getCustomHelpText(), "Clear sound, higher pitches play quicker");

    // The selected side takes no click: nothing changes and nothing is recorded.
    processor.undoManager.clearUndoHistory();
    // The selected side takes no clicks, so hit testing lands on the choice itself and the value
    // stays 0.
    EXPECT_EQ(clickThrough(choice, left), &choice);
    flush(processor);
    EXPECT_EQ(parameterValue(processor, "Playback Mode"), 0.0f);
    EXPECT_FALSE(processor.undoManager.canUndo());

    // The unselected side takes the click, selects itself, and the help text follows it.
    EXPECT_EQ(clickThrough(choice, right), &choice.rightButton);
    EXPECT_EQ(parameterValue(processor, "Playback Mode"), 1.0f);
    EXPECT_TRUE(choice.rightButton.getToggleState());
    EXPECT_FALSE(choice.leftButton.getToggleState());
    EXPECT_EQ(choice.getCustomHelpText(), "High CPU, maintains speed");

    flush(processor);
    // The undo reaches the sides through the parameter, so left is selected again.
    EXPECT_TRUE(processor.undoManager.undo());
    flush(processor);
    EXPECT_FALSE(processor.undoManager.canUndo());
    EXPECT_EQ(parameterValue(processor, "Playback Mode"), 0.0f);
    EXPECT_TRUE(choice.leftButton.getToggleState()) << "the undo reached the sides";

    // A click from the keyboard on the selected side leaves it selected and lit.
    choice.leftButton.triggerClick();
    testsupport::pumpMessages(50);
    EXPECT_EQ(parameterValue(processor, "Playback Mode"), 0.0f);
    EXPECT_TRUE(choice.leftButton.getToggleState());
    EXPECT_FALSE(choice.rightButton.getToggleState());
}

TEST(ChoiceButton, FollowsTheHostFromAnyThread)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    auto* mode = processor.apvts.getParameter("Playback Mode");
    CustomChoiceButton choice(processor.apvts, juce::Identifier("Playback Mode"), mainColour, secondColour,
                              "Basic", "Bungee", nullptr);

    // On the message thread the sides follow at once, and only the newly unselected side takes
    // clicks.
    mode->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(choice.rightButton.getToggleState());
    EXPECT_FALSE(takesClicks(choice.rightButton));
    EXPECT_TRUE(takesClicks(choice.leftButton));

    // From another thread the sides change only after pumping.
    std::thread([&] { mode->setValueNotifyingHost(0.0f); }).join();
    testsupport::pumpMessages(50);
    EXPECT_TRUE(choice.leftButton.getToggleState());
    EXPECT_FALSE(choice.rightButton.getToggleState());
}

TEST(ChoiceButton, NoSideTakesClicksWhileDisabled)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    CustomChoiceButton choice(processor.apvts, juce::Identifier("Playback Mode"), mainColour, secondColour,
                              "Basic", "Bungee", nullptr);
    choice.setEnabled(false);
    EXPECT_FALSE(takesClicks(choice.leftButton));
    EXPECT_FALSE(takesClicks(choice.rightButton));

    choice.setEnabled(true);
    // Enabling gives clicks back only to the unselected side, right, since left is selected at 0.
    EXPECT_FALSE(takesClicks(choice.leftButton));
    EXPECT_TRUE(takesClicks(choice.rightButton));
}

TEST(ChoiceButton, HoveringOneSideLightsBoth)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    CustomChoiceButton choice(processor.apvts, juce::Identifier("Playback Mode"), mainColour, secondColour,
                              "Basic", "Bungee", nullptr);
    // Hover is mirrored in both directions, so the two sides always light together.
    choice.rightButton.setState(juce::Button::buttonOver);
    EXPECT_EQ(choice.leftButton.getState(), juce::Button::buttonOver);
    choice.leftButton.setState(juce::Button::buttonNormal);
    EXPECT_EQ(choice.rightButton.getState(), juce::Button::buttonNormal);
}

TEST(ChoiceButton, TheSidesSplitTheWidth)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    CustomChoiceButton choice(processor.apvts, juce::Identifier("Playback Mode"), mainColour, secondColour,
                              "Basic", "Bungee", nullptr);
    // Left gets width/2 rounded down and right the rest: at 101, left is 50 and right runs from 50
    // to 101; at 0 and 1, left has no width.
    for (const auto width : {0, 1, 101, 300})
    {
        choice.setSize(width, 30);
        EXPECT_EQ(choice.leftButton.getWidth(), width / 2);
        EXPECT_EQ(choice.leftButton.getRight(), choice.rightButton.getX());
        EXPECT_EQ(choice.rightButton.getRight(), width);
    }
}

TEST(LinkedToggles, OnlyTheUsersClicksTurnTheLoopSwitchOn)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    LoopToggles toggles(processor);
    auto* start = processor.apvts.getParameter("Loop With Start");

    // Automation, a preset or a restore sets a portion on its own: the loop switch stays as it is.
    start->setValueNotifyingHost(1.0f);
    std::thread([&] { processor.apvts.getParameter("Loop With End")->setValueNotifyingHost(1.0f); }).join();
    testsupport::pumpMessages(50);
    EXPECT_TRUE(toggles.start.getToggleState());
    EXPECT_TRUE(toggles.end.getToggleState());
    EXPECT_EQ(parameterValue(processor, "Loop"), 0.0f);
    EXPECT_FALSE(toggles.start.isShownOn());

    // A click from the keyboard or an accessibility client counts as the user's.
    start->setValueNotifyingHost(0.0f);
    toggles.start.triggerClick();
    testsupport::pumpMessages(50);
    EXPECT_EQ(parameterValue(processor, "Loop"), 1.0f);
    EXPECT_EQ(parameterValue(processor, "Loop With Start"), 1.0f);
}
