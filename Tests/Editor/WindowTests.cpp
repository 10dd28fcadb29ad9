// The editor in a real window (on a virtual X display): a drag delivered by the window system through the
// component tree, as the host sees it.

#include "EditorRig.h"

namespace
{
/** Counts the change gestures the host is told of, per parameter index. */
struct GestureCounter : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begun[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++ended[index];
    }

    std::map<int, int> begun, ended;
};

/** The value text below a rotary knob. */
juce::Label* valueTextOf(juce::Slider& rotary)
{
    for (auto* child : rotary.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

struct GrabCase
{
    const char* where;
    bool onValueText; // else on the knob above it
};

TEST(RotaryGesture, OneDragIsOneGestureWhereverTheUserGrabsTheRotary)
{
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no X display";
    for (const auto& grab : {GrabCase{"value text", true}, GrabCase{"knob", false}})
    {
        SCOPED_TRACE(grab.where);
        EditorRig rig;
        ASSERT_TRUE(rig.loadTone());
        testsupport::DesktopWindow window(1600, 800);
        window.addAndMakeVisible(*rig.editor);
        rig.editor->setBounds(window.getLocalBounds());
        rig.tick();

        auto& rotary = rig.editor->attackRotary;
        ASSERT_TRUE(rotary.isEnabled());
        auto* text = valueTextOf(rotary);
        ASSERT_NE(text, nullptr);
        auto* parameter = rig.processor->apvts.getParameter(PluginParameters::ATTACK);
        const auto before = parameter->getValue();

        GestureCounter gestures;
        rig.processor->addListener(&gestures);
        const auto start = grab.onValueText
                               ? window.getLocalPoint(text, text->getLocalBounds().getCentre())
                               : window.getLocalPoint(&rotary, juce::Point<int>(rotary.getWidth() / 2, 10));
        ASSERT_EQ(window.getComponentAt(start), grab.onValueText ? static_cast<juce::Component*>(text)
                                                                 : static_cast<juce::Component*>(&rotary));
        const auto left = juce::ModifierKeys::leftButtonModifier;
        window.mouseAt(start);
        window.mouseAt(start, left);
        for (int step = 1; step <= 5; ++step)
            window.mouseAt(start - juce::Point<int>(0, 8 * step), left);
        window.mouseAt(start - juce::Point<int>(0, 40));
        testsupport::pumpMessages(50);
        rig.processor->removeListener(&gestures);

        EXPECT_GT(parameter->getValue(), before) << "the drag turned the knob";
        EXPECT_EQ(gestures.begun[parameter->getParameterIndex()], 1);
        EXPECT_EQ(gestures.ended[parameter->getParameterIndex()], 1);
        window.removeChildComponent(rig.editor.get());
    }
}
} // namespace
