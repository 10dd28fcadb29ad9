// Binding controls to the model: the rotary's text and help line from its parameter, and toggles bound to
// State fields; both follow the host, undo and restores, from whichever thread they come.

#include "ControlRigs.h"
#include "TestSupport.h"
#include "ToggleButtonAttachment.h"
#include "UIDummyParam.h"

#include <thread>

namespace
{
/** The "UI Update" flips a host would see. */
struct UpdateCounter : public juce::AudioProcessorParameter::Listener
{
    // Registers itself on the parameter for its whole lifetime and removes itself in the
    // destructor, so it must be destroyed before the parameter it holds by reference.
    explicit UpdateCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~UpdateCounter() override { parameter.removeListener(this); }
    // Every value notification counts as one flip, whatever the index or the new value, so a test
    // can check that exactly one was sent per click.
    void parameterValueChanged(int, float) override { ++flips; }
    // Only gesture starts are counted, so a begin/end pair adds one and the counts of clicks and
    // gestures can be compared directly.
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }

    juce::AudioProcessorParameter& parameter;
    int flips = 0, gestures = 0;
};

/** A processor whose "UI Update" flips are counted as in a host that records them. */
struct StateRig
{
    // The "UI Update" parameter is looked up twice: once as a pointer for the UIDummyParam, built
    // with juce::PluginHostType::Reaper, and once as a reference for the counter that watches it.
    StateRig() : update(processor.apvts.getParameter("UI Update"), juce::PluginHostType::Reaper) {}

    // Declared first so it is built before the two members that reach into its apvts, and
    // destroyed after them, so the counter has removed its listener before the parameter goes.
    TovrelAudioProcessor processor;
    UIDummyParam update;
    UpdateCounter updates{*processor.apvts.getParameter("UI Update")};
};

// Captures the processor's whole state into a new block, which the tests later feed back through
// setStateInformation to act as a restore.
juce::MemoryBlock savedState(TovrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}
} // namespace

// Steps that are powers of ten give their number of decimals (0.01 gives 2), other steps such as
// 0.15 or 5.0 give 0, and a zero step gives -1.
TEST(RotaryText, DecimalsFromTheParametersStep)
{
    struct Case
    {
        float interval;
        int decimals;
    };
    // The interval is streamed into each failure so the failing row can be told apart.
    for (const auto& c :
         {Case{1.0f, 0}, {0.1f, 1}, {0.01f, 2}, {0.001f, 3}, {0.15f, 0}, {5.0f, 0}, {0.0f, -1}})
        EXPECT_EQ(CustomRotaryAttachment::decimalsForInterval(c.interval), c.decimals) << c.interval;
}

TEST(RotaryText, ValuesAndHelpTextOfRealParameters)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;

    struct Case
    {
        const char* parameter;
        double value;
        std::vector<std::pair<juce::Identifier, juce::var>> properties;
        const char* text;
        const char* help;
    };
    // Each row sets its properties on the rotary before the value; Attack Time with a greater unit
    // shows "sec" at 1500 but stays "ms" at 999, and the number itself is not rescaled ("1500",
    // not "1.5").
    const Case cases[] = {
        {"Reverb Mix", 0.5, {}, "0.50", "Reverb Mix: 0.50"},
        {"Attack Time", 250.0, {{ComponentProps::ROTARY_UNIT, "ms"}}, "250", "Attack Time: 250 ms"},
        {"Attack Time",
         1500.0,
         {{ComponentProps::ROTARY_UNIT, "ms"}, {ComponentProps::ROTARY_GREATER_UNIT, "sec"}},
         "1500",
         "Attack Time: 1500 sec"},
        {"Attack Time",
         999.0,
         {{ComponentProps::ROTARY_UNIT, "ms"}, {ComponentProps::ROTARY_GREATER_UNIT, "sec"}},
         "999",
         "Attack Time: 999 ms"},
        {"Semitone Tuning", -5.0, {{ComponentProps::ROTARY_UNIT, "sm"}}, "-5", "Semitone Tuning: -5 sm"},
        {"Sample Gain", -6.0, {}, "-6.0", "Sample Gain: -6.0"},
        {"Playback Speed", 1.25, {{ComponentProps::ROTARY_UNIT, "x"}}, "1.25", "Playback Speed: 1.25 x"},
    };

    for (const auto& c : cases)
    {
        // A fresh rig per row on one processor, so properties from an earlier row never carry over
        // to the next.
        RotaryRig rig(processor, c.parameter);
        for (const auto& [name, value] : c.properties)
            rig.rotary.getProperties().set(name, value);
        rig.setValue(c.value);

        // The rig stores the parameter's id on the rotary, and the help text begins with that
        // name.
        EXPECT_EQ(rig.rotary.getProperties()[ComponentProps::ROTARY_PARAMETER_NAME].toString(), c.parameter);
        EXPECT_EQ(rig.rotary.getTextFromValue(rig.rotary.getValue()), c.text) << c.parameter;
        EXPECT_EQ(rig.rotary.getCustomHelpText(), c.help) << c.parameter;
    }

    // Without a step, the parameter's own text.
    RotaryRig cutoff(processor, "EQ Low Cutoff");
    cutoff.setValue(200.0);
    auto* parameter = processor.apvts.getParameter("EQ Low Cutoff");
    // With no step to derive decimals from, the expected text is the parameter's own getText of
    // the normalised value, so both are computed the same way.
    EXPECT_EQ(cutoff.rotary.getTextFromValue(200.0), parameter->getText(parameter->convertTo0to1(200.0f), 0));

    // A plain rotary's help text is its value alone.
    CustomRotary plain;
    // An unbound rotary with step 1.0 prints no decimals, and with no name or unit its help text
    // is just "3".
    plain.setRange(0.0, 10.0, 1.0);
    plain.setValue(3.0);
    EXPECT_EQ(plain.getCustomHelpText(), "3");
}

TEST(RotaryBinding, FollowsTheHostUndoAndRestoresFromAnyThread)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    auto* mix = processor.apvts.getParameter("Reverb Mix");
    RotaryRig rig(processor, "Reverb Mix");

    // The user's change reaches the parameter as one undoable step.
    processor.undoManager.clearUndoHistory();
    // A synchronous notification, so the parameter holds 0.8 before the check runs, without
    // pumping messages.
    rig.rotary.setValue(0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("Reverb Mix")->load(), 0.8f);
    // Writes the parameter change into the tree, where the undo manager records it; otherwise
    // undo() would have no step to take.
    processor.apvts.copyState();
    EXPECT_TRUE(processor.undoManager.undo());
    // The undo brings the rotary back to 0.5, its value before the edit, which shows the change
    // was recorded as a single step.
    EXPECT_DOUBLE_EQ(rig.rotary.getValue(), 0.5);

    // A host change made on the message thread reaches the rotary at once, with no pumping.
    mix->setValueNotifyingHost(0.25f);
    EXPECT_DOUBLE_EQ(rig.rotary.getValue(), 0.25);

    // From another thread the rotary only follows after the message loop has run, so the queued
    // update is pumped before the check.
    std::thread([&] { mix->setValueNotifyingHost(0.75f); }).join();
    testsupport::pumpMessages(50);
    EXPECT_DOUBLE_EQ(rig.rotary.getValue(), 0.75);

    // The state is saved at 0.1 and then moved to 0.9, so the restore has to change the value.
    mix->setValueNotifyingHost(0.1f);
    const auto state = savedState(processor);
    mix->setValueNotifyingHost(0.9f);
    std::thread([&] { processor.setStateInformation(state.getData(), (int)state.getSize()); }).join();
    // Waits until the rotary reaches 0.1 (to within 1e-6) instead of for a fixed time, because the
    // restore's update arrives asynchronously.
    testsupport::pumpUntil([&] { return std::abs(rig.rotary.getValue() - 0.1) < 1e-6; });
    EXPECT_NEAR(rig.rotary.getValue(), 0.1, 1e-6);
}

TEST(RotaryBinding, AnUpdateForARotaryThatWentIsDropped)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    auto* mix = processor.apvts.getParameter("Reverb Mix");
    auto rig = std::make_unique<RotaryRig>(processor, "Reverb Mix");

    // Queues an update from another thread and destroys the rig before it is delivered; pumping
    // afterwards must drop the update rather than reach the freed slider.
    std::thread([&] { mix->setValueNotifyingHost(0.75f); }).join();
    rig.reset();
    testsupport::pumpMessages(50); // under the address sanitizer a touch of the deleted slider fails here
    SUCCEED();
}

TEST(ToggleBinding, AClickStoresTheStateAndSendsOneUndoPoint)
{
    ScopedDefaultLookAndFeel<> installed;
    StateRig rig;
    auto& darkMode = rig.processor.pluginState.darkMode;
    CustomToggleableButton button(defaultTheme.foreground, defaultTheme.secondaryAccent, true, true, nullptr);
    // Made visible and given a size so that the simulated click lands on the button.
    button.setVisible(true);
    button.setSize(30, 30);
    int actions = 0;
    // Counts the button's own action, to check that the attachment neither swallows it nor runs it
    // twice.
    button.onClick = [&] { ++actions; };
    // With the update parameter attached, each click sends one flip and starts one gesture, as a
    // host records an undo point.
    ToggleButtonAttachment attachment(button, darkMode, &rig.update);

    testsupport::clickOn(button);
    EXPECT_TRUE(darkMode.load());
    EXPECT_TRUE(button.getToggleState());
    EXPECT_EQ(rig.updates.flips, 1);
    EXPECT_EQ(rig.updates.gestures, 1);
    EXPECT_EQ(actions, 1) << "the button's own action ran once";

    testsupport::clickOn(button);
    EXPECT_FALSE(darkMode.load());
    EXPECT_EQ(rig.updates.flips, 2);

    // Without an update parameter the click still stores.
    ToggleButtonAttachment quiet(button, rig.processor.pluginState.pinView, nullptr);
    // Both attachments now hear the click; pinView is stored, and the flip count rises by exactly
    // one, coming from the darkMode attachment.
    testsupport::clickOn(button);
    EXPECT_TRUE(rig.processor.pluginState.pinView.load());
    EXPECT_EQ(rig.updates.flips, 3) << "only the attachment with the update parameter sends one";
}

TEST(ToggleBinding, StoresFromCodeChangeTheButtonWithoutAnUndoPoint)
{
    ScopedDefaultLookAndFeel<> installed;
    StateRig rig;
    auto& showFx = rig.processor.pluginState.showFx;
    // Stored before the attachment exists, so its constructor must read the current value into the
    // button.
    showFx.store(true);
    CustomToggleableButton button(defaultTheme.foreground, defaultTheme.secondaryAccent, true, true, nullptr);
    int actions = 0;
    button.onClick = [&] { ++actions; };
    ToggleButtonAttachment attachment(button, showFx, &rig.update);
    EXPECT_TRUE(button.getToggleState()) << "built showing the value";
    // Building the attachment shows the value without running the button's action.
    EXPECT_EQ(actions, 0);

    // A store on the message thread updates the button at once and runs onClick, but sends no
    // flip.
    showFx.store(false);
    EXPECT_FALSE(button.getToggleState());
    EXPECT_EQ(actions, 1) << "the button acts on the new state, as after a click";

    // A store from another thread is deferred: the button only changes once the message loop
    // delivers the update.
    std::thread([&] { showFx.store(true); }).join();
    EXPECT_FALSE(button.getToggleState()) << "never touched from the storing thread";
    testsupport::pumpMessages(50);
    EXPECT_TRUE(button.getToggleState());
    // None of the three stores from code sent a flip, so none of them made an undo point.
    EXPECT_EQ(rig.updates.flips, 0);
}

TEST(ToggleBinding, ALateUpdateFromAnotherThreadNeverBringsBackAnOlderState)
{
    ScopedDefaultLookAndFeel<> installed;
    StateRig rig;
    auto& pinView = rig.processor.pluginState.pinView;
    CustomToggleableButton button(defaultTheme.foreground, defaultTheme.secondaryAccent, true, true, nullptr);
    ToggleButtonAttachment attachment(button, pinView, &rig.update);

    // The other thread's update is still queued when the message thread stores false; delivering
    // that update later must not set the button back to true.
    std::thread([&] { pinView.store(true); }).join();
    pinView.store(false); // a later store on the message thread, before the first update arrives
    testsupport::pumpMessages(50);
    EXPECT_FALSE(button.getToggleState());
    // The final check ties the button to the stored value rather than to whichever update arrived
    // last.
    EXPECT_EQ(button.getToggleState(), pinView.load());
}

TEST(ToggleBinding, FollowsARestoreOnTheHostsThread)
{
    ScopedDefaultLookAndFeel<> installed;
    StateRig rig;
    auto& darkMode = rig.processor.pluginState.darkMode;
    // Saved with darkMode on and then turned off, so the restore has to turn it back on.
    darkMode.store(true);
    const auto state = savedState(rig.processor);
    darkMode.store(false);

    CustomToggleableButton button(defaultTheme.foreground, defaultTheme.secondaryAccent, true, true, nullptr);
    ToggleButtonAttachment attachment(button, darkMode, &rig.update);
    // The restore runs on a separate thread, as a host may do; pumpUntil waits until the button
    // shows the restored value.
    std::thread([&] { rig.processor.setStateInformation(state.getData(), (int)state.getSize()); }).join();
    testsupport::pumpUntil([&] { return button.getToggleState(); });
    EXPECT_TRUE(button.getToggleState());
    EXPECT_TRUE(darkMode.load());
}

TEST(ToggleBinding, UpdatesForAButtonThatWentAreDroppedAndTheValueForgetsIt)
{
    ScopedDefaultLookAndFeel<> installed;
    StateRig rig;
    auto& showFx = rig.processor.pluginState.showFx;
    auto button = std::make_unique<CustomToggleableButton>(defaultTheme.foreground,
                                                           defaultTheme.secondaryAccent, true, true, nullptr);
    auto attachment = std::make_unique<ToggleButtonAttachment>(*button, showFx, &rig.update);

    std::thread([&] { showFx.store(true); }).join();
    // The attachment goes before the button while an update is still queued, so delivering it must
    // touch neither.
    attachment.reset();
    button.reset();
    testsupport::pumpMessages(50); // under the address sanitizer a touch of the deleted button fails here

    showFx.store(false); // nobody listens any more
    // The later store reaches no listener and sends no flip.
    EXPECT_EQ(rig.updates.flips, 0);
}
