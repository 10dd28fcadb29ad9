// One effect module: its layout in design units, the switch that enables its controls, the title bar as
// drag handle, and drags on a rotary's value text.

#include "Components/FxModule.h"
#include "PluginProcessor.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

using fxpaneltest::mouseEvent;
using fxpaneltest::ThemedHost;

using fxpaneltest::setParameter;

namespace
{
// Counts the drag target's callbacks, so the tests can check that a title bar drag starts and ends
// exactly once and that no other gesture reaches the target.
struct DragRecorder : FxDragTarget
{
    void dragStarted(juce::Component*, const juce::MouseEvent&) override { ++started; }
    void dragEnded() override { ++ended; }
    int started = 0;
    int ended = 0;
};

/** A reverb module with two rotaries, 500 pixels wide (about the design width). */
struct ModuleRig
{
    // With `withMix`, this builds a reverb module that has a mix parameter; without it, an
    // equalizer module built without one. Both kinds get the same two rotaries on reverb
    // parameters.
    explicit ModuleRig(bool withMix = true)
        : module(withMix
                     ? std::make_unique<FxModule>(&target, processor.apvts, "Reverb",
                                                  PluginParameters::REVERB, PluginParameters::REVERB_ENABLED,
                                                  PluginParameters::REVERB_MIX, visualizer)
                     : std::make_unique<FxModule>(&target, processor.apvts, "Equalizer", PluginParameters::EQ,
                                                  PluginParameters::EQ_ENABLED, visualizer))
    {
        // Position and size are design units: the layout test expects this rotary at (11.4, 82)
        // with size 87.
        module->addRotary(PluginParameters::REVERB_SIZE, "Size", {11.4f, 82.0f}, 87.0f, "");
        module->addRotary(PluginParameters::REVERB_PREDELAY, "Delay", {208.0f, 82.0f}, 87.0f,
                          PluginParameters::TIME_UNIT);
        // The layout test's pixel numbers hold only for this 500 x 384 size.
        host.host(*module, {0, 0, 500, 384});
    }

    // Members are built in declaration order and destroyed in reverse. The module comes last, so
    // the processor's state, the drag target and the visualiser it is given exist before it and
    // outlive it.
    TovrelAudioProcessor processor;
    ThemedHost host;
    DragRecorder target;
    juce::Component visualizer;
    std::unique_ptr<FxModule> module;
};
} // namespace

TEST(FxModuleLayout, AtTheDesignWidth)
{
    ModuleRig rig;
    auto& module = *rig.module;
    // At this width the title bar is 73 pixels. The visualiser spans the full width from y 73 down
    // to 176 (73 + 103).
    EXPECT_EQ(module.getTitleBarHeight(), 73);
    EXPECT_EQ(rig.visualizer.getBounds(), juce::Rectangle<int>(0, 73, 500, 103));
    EXPECT_NEAR(module.enableButton.getWidth(), 43, 1);
    EXPECT_NEAR(module.enableButton.getHeight(), 43, 1);
    EXPECT_LT(module.mixRotary.getRight(), module.enableButton.getX());
    EXPECT_LT(module.titleLabel.getRight(), module.mixRotary.getX());

    // The first rotary: 87 units at (11.4, 82) below the visualiser and a 27.5 unit margin.
    const auto& rotary = *module.getRotaries()[0];
    const float size = 87.0f;
    // The rotary overhangs its 87-unit square by 9% on each side. Expected x is 11 - 7.83 = 3.17,
    // width 1.18 * 87 = 102.66, and y is 176 + 28 + 82 - 7.83 = 278.17, each within one pixel.
    EXPECT_NEAR(rotary.getX(), 11.0f - 0.09f * size, 1.0f);
    EXPECT_NEAR(rotary.getY(), 176.0f + 28.0f + 82.0f - 0.09f * size, 1.0f);
    EXPECT_NEAR(rotary.getWidth(), 1.18f * size, 1.0f);
    // The label is centred on its rotary.
    const auto& label = *module.getLabels()[0];
    // The label's centre is 11 + 87 / 2 = 54.5.
    EXPECT_NEAR(label.getBounds().getCentreX(), 11.0f + size / 2.0f, 1.0f);
}

TEST(FxModuleLayout, WithoutMixBothGapsAreStillTaken)
{
    ModuleRig withMix(true);
    ModuleRig withoutMix(false);
    const auto& m = *withoutMix.module;
    EXPECT_FALSE(m.mixRotary.isVisible());
    // The gap is 20 units less the switch's rounded 9% overhang. The switch must sit two gaps from
    // the title even though the mix rotary between them is hidden.
    const int gap = m.px(20.0f) - (int)std::round(0.09f * (float)m.px(43.0f));
    EXPECT_NEAR(m.enableButton.getX() - m.titleLabel.getRight(), 2 * gap, 2);
}

TEST(FxModuleLayout, AModuleShorterThanItsTitleBar)
{
    ModuleRig rig;
    // The module is shorter than the 73-pixel bar, so the bar shrinks to 50 and leaves the
    // visualiser no height. The first rotary must still not start above y 50.
    rig.module->setSize(500, 50);
    EXPECT_EQ(rig.module->getTitleBarHeight(), 50);
    EXPECT_EQ(rig.visualizer.getHeight(), 0);
    EXPECT_GE(rig.module->getRotaries()[0]->getY(), 50);
}

TEST(FxModuleSwitch, TheEnableParameterEnablesTheVisualiserRotariesAndLabels)
{
    ModuleRig rig;
    auto& module = *rig.module;
    // Checks that every component tied to the enable parameter matches `on`; the switch itself is
    // left out of the check.
    const auto allEnabled = [&](bool on)
    {
        bool all = rig.visualizer.isEnabled() == on && module.mixRotary.isEnabled() == on;
        for (auto& rotary : module.getRotaries())
            all = all && rotary->isEnabled() == on;
        for (auto& label : module.getLabels())
            all = all && label->isEnabled() == on;
        return all;
    };

    EXPECT_TRUE(allEnabled(false)); // "Reverb Enabled" is off by default
    setParameter(rig.processor.apvts, PluginParameters::REVERB_ENABLED, 1.0f);
    EXPECT_TRUE(allEnabled(true));
    setParameter(rig.processor.apvts, PluginParameters::REVERB_ENABLED, 0.0f);
    EXPECT_TRUE(allEnabled(false));
}

TEST(FxModuleDrag, OnlyTheTitleBarOfTheModuleItselfStartsADrag)
{
    ModuleRig rig;
    auto& module = *rig.module;

    // A press without moving: no drag, nothing ended.
    module.mouseDown(mouseEvent(module, {100.0f, 10.0f}));
    module.mouseUp(mouseEvent(module, {100.0f, 10.0f}));
    EXPECT_EQ(rig.target.started, 0);
    EXPECT_EQ(rig.target.ended, 0);

    // Drags that begin on the switch, the mix rotary or the visualiser are theirs.
    for (juce::Component* child :
         {(juce::Component*)&module.enableButton, (juce::Component*)&module.mixRotary, &rig.visualizer})
    {
        // Each event is built on a child component. The module must tell from the event's
        // component that the gesture did not start on its own title bar.
        const auto event = mouseEvent(*child, {5.0f, 5.0f}, {1.0f, 1.0f});
        module.mouseDrag(event);
        module.mouseUp(event);
    }
    EXPECT_EQ(rig.target.started, 0);

    // Below the title bar: no drag either.
    module.mouseDrag(mouseEvent(module, {100.0f, 120.0f}, {100.0f, 115.0f}));
    EXPECT_EQ(rig.target.started, 0);

    // The title bar: the first drag event starts it, the release ends it, once each.
    module.mouseDown(mouseEvent(module, {100.0f, 10.0f}));
    // Both drag events share the press point (100, 10). Only the first may call `dragStarted`; the
    // release calls `dragEnded`.
    module.mouseDrag(mouseEvent(module, {104.0f, 10.0f}, {100.0f, 10.0f}));
    module.mouseDrag(mouseEvent(module, {108.0f, 10.0f}, {100.0f, 10.0f}));
    module.mouseUp(mouseEvent(module, {108.0f, 10.0f}, {100.0f, 10.0f}));
    EXPECT_EQ(rig.target.started, 1);
    EXPECT_EQ(rig.target.ended, 1);
}

TEST(FxModuleDrag, ADragOnARotarysValueTextTurnsTheRotary)
{
    ModuleRig rig;
    // The module's rotaries are disabled until the reverb is switched on, so it is enabled first.
    setParameter(rig.processor.apvts, PluginParameters::REVERB_ENABLED, 1.0f);
    auto& module = *rig.module;
    auto& rotary = *module.getRotaries()[0];
    juce::Component* text = nullptr;
    // Keeps the last `juce::Label` child of the rotary, which is its value text.
    for (auto* child : rotary.getChildren())
        if (dynamic_cast<juce::Label*>(child) != nullptr)
            text = child;
    ASSERT_NE(text, nullptr);

    const double before = rotary.getValue();
    module.mouseDown(mouseEvent(*text, {5.0f, 5.0f}));
    // Dragging the text 60 pixels up must raise the rotary's value without reaching the drag
    // target.
    module.mouseDrag(mouseEvent(*text, {5.0f, -55.0f}, {5.0f, 5.0f}));
    module.mouseUp(mouseEvent(*text, {5.0f, -55.0f}, {5.0f, 5.0f}));
    EXPECT_GT(rotary.getValue(), before);
    EXPECT_EQ(rig.target.started, 0);
}

TEST(FxModuleDrag, TheDragIconShowsOnlyOverTheTitleBar)
{
    ModuleRig rig;
    auto& module = *rig.module;
    // The title bar is 73 pixels tall, so y 10 and y 70 lie inside it and y 200 lies below it.
    module.mouseEnter(mouseEvent(module, {100.0f, 10.0f}));
    EXPECT_TRUE(module.isDragIconShown());
    module.mouseMove(mouseEvent(module, {100.0f, 200.0f}));
    EXPECT_FALSE(module.isDragIconShown());
    module.mouseMove(mouseEvent(module, {100.0f, 70.0f}));
    EXPECT_TRUE(module.isDragIconShown());
    // Leaving the module hides the icon, even though the exit point is above it.
    module.mouseExit(mouseEvent(module, {100.0f, -5.0f}));
    EXPECT_FALSE(module.isDragIconShown());
}

TEST(FxModuleSwitch, ADisabledModuleIgnoresTheMouse)
{
    ModuleRig rig;
    rig.module->setEnabled(false);
    bool self = true, children = true;
    // Both flags start true, so the expected false values can only come from the call.
    rig.module->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}
