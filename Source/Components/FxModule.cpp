/*
 * Builds one effect module, lays it out, and turns pointer activity over it into title-bar drags
 * and rotary gestures. The constructor binds the title, on/off toggle and visualiser. addRotary
 * then appends rotaries whose attachment, label, design position and size sit at the same index in
 * parallel vectors, and resized walks those vectors to place each rotary using the width-based px
 * scale. The module listens to its children's mouse events too. A press on the title bar starts a
 * drag that is reported to the drag target until release, while presses on a rotary's value text
 * are passed on to that rotary. The toggle's handler keeps the visualiser, rotaries and labels
 * enabled in step with it.
 */
#include "FxModule.h"

#include "BinaryData.h"
#include "ComponentProps.h"
#include "Fonts.h"
#include "Icons.h"

#include <cmath>

namespace
{
/** The width of a module in design units. */
constexpr float designWidth = 499.75f;

/** Rounds a finished rectangle to whole pixels, each edge value to the nearest integer (halves to even);
    negative sizes become 0. */
juce::Rectangle<int> toPixels(juce::Rectangle<float> r)
{
    // std::nearbyint follows the current floating-point rounding mode, which is round-to-nearest
    // unless something changes it.
    const auto nearest = [](float v) { return (int)std::nearbyint(v); };
    return {nearest(r.getX()), nearest(r.getY()), std::max(0, nearest(r.getWidth())),
            std::max(0, nearest(r.getHeight()))};
}
} // namespace

FxModule::FxModule(FxDragTarget* target, juce::AudioProcessorValueTreeState& state, const juce::String& name,
                   PluginParameters::FxTypes type, const juce::String& enableParamId, juce::Component& view)
    : titleLabel({}, name), dragTarget(target), apvts(state), fxType(type),
      enableAttachment(apvts, enableParamId, enableButton), visualizer(view),
      dragIcon(getOutlineFromSVG(BinaryData::IconDrag_svg))
{
    // The label lets presses through, so a press on the title text lands on the module itself and
    // can start a drag.
    titleLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(titleLabel);

    // The switch enables the visualiser, every rotary and every label; rotaries added later take its state.
    enableButton.onStateChange = [this]
    {
        const bool on = enableButton.getToggleState();
        visualizer.setEnabled(on);
        for (auto* rotary : allRotaries)
            rotary->setEnabled(on);
        for (auto& label : labels)
            label->setEnabled(on);
    };
    // The button attachment has already set the toggle from the parameter before this handler
    // existed, so the handler is run once by hand to bring the visualiser in line.
    enableButton.onStateChange();

    enableButton.setHelpText("Toggle " + name.toLowerCase());
    addAndMakeVisible(enableButton);
    addAndMakeVisible(visualizer);

    // Presses and drags anywhere in the module reach the module: its title bar is the drag handle, and a
    // drag on a rotary's value text turns the rotary.
    setRepaintsOnMouseActivity(true);
    // Listening to nested children means mouse events on child components also arrive here, with
    // eventComponent set to that child; mouseDrag and forwardToRotary tell the two cases apart.
    addMouseListener(this, true);
    setHelpText(name + " module");
    setBufferedToImage(true);
}

FxModule::FxModule(FxDragTarget* target, juce::AudioProcessorValueTreeState& state, const juce::String& name,
                   PluginParameters::FxTypes type, const juce::String& enableParamId,
                   const juce::String& mixParamId, juce::Component& view)
    : FxModule(target, state, name, type, enableParamId, view)
{
    setupRotary(mixRotary, false);
    mixRotary.getProperties().set(ComponentProps::ROTARY_UNIT, "%");
    mixAttachment = std::make_unique<CustomRotaryAttachment>(apvts, mixParamId, mixRotary);
}

FxModule::~FxModule()
{
    // Removes the nested listener added in the constructor before the member children are
    // destroyed.
    removeMouseListener(this);
}

void FxModule::setupRotary(CustomRotary& rotary, bool withTextBox)
{
    rotary.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // A vertical drag of 150 pixels sweeps the rotary's whole range.
    rotary.setMouseDragSensitivity(150);
    // The look-and-feel places the value text from the rotary's own size.
    if (withTextBox)
        rotary.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 0, 0);
    else
        rotary.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // A rotary added while the effect is off starts disabled, since the toggle handler only acts
    // on later changes of the toggle.
    rotary.setEnabled(enableButton.getToggleState());
    addAndMakeVisible(rotary);
    // allRotaries holds the mix rotary and every added rotary alike, so the toggle handler and
    // forwardToRotary reach both; ownership stays with the member or with the rotaries vector.
    allRotaries.push_back(&rotary);
}

CustomRotary* FxModule::addRotary(const juce::String& paramId, const juce::String& labelText,
                                  juce::Point<float> position, float size, const juce::String& unit)
{
    auto rotary = std::make_unique<CustomRotary>();
    attachments.push_back(std::make_unique<CustomRotaryAttachment>(apvts, paramId, *rotary));
    setupRotary(*rotary, true);
    rotary->getProperties().set(ComponentProps::ROTARY_UNIT, unit);
    rotaries.push_back(std::move(rotary));

    auto label = std::make_unique<juce::Label>(juce::String(), labelText);
    label->setInterceptsMouseClicks(false, false);
    label->setJustificationType(juce::Justification::centredBottom);
    label->setEnabled(enableButton.getToggleState());
    addAndMakeVisible(*label);
    labels.push_back(std::move(label));

    // labels, rotaries, attachments, positions and sizes all grow together, so index i in each
    // belongs to the same rotary, and resized relies on that.
    positions.push_back(position);
    sizes.push_back(size);
    // The rotary lives on the heap under a unique_ptr, so the returned pointer stays valid as the
    // vector grows, for as long as the module lives.
    return rotaries.back().get();
}

int FxModule::px(float designUnits) const
{
    // Scales linearly with the width and rounds to nearest, halves away from zero; at a width of
    // 999.5, px(43.0f) is 86 and px(27.5f) is 55.
    return (int)std::round(designUnits * (float)getWidth() / designWidth);
}

int FxModule::getTitleBarHeight() const
{
    // Capped by the module's height, so a very short module has no area below the title bar rather
    // than a title bar taller than itself.
    return std::min(getHeight(), px(73.0f));
}

bool FxModule::isInTitleBar(juce::Point<float> position) const
{
    // position is in the module's own coordinates; the range is half-open, so the row at y equal
    // to the title bar height already belongs to the body.
    return position.x >= 0.0f && position.x < (float)getWidth() && position.y >= 0.0f &&
           position.y < (float)getTitleBarHeight();
}

void FxModule::resized()
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    // pad is 9% of the toggle's 43-unit width, 3.87 pixels at a width of 499.75. It thins the
    // vertical inset of the title row. The enable button and title label take it back off, while
    // the mix rotary keeps the extra height and gains pad on both sides of its width.
    const float pad = 0.09f * (float)px(43.0f);
    const float titleHeight = (float)getTitleBarHeight();

    auto body = juce::Rectangle<float>(0.0f, 0.0f, width, height);
    const auto titleBar = body.removeFromTop(titleHeight);
    auto inner = titleBar.reduced((float)px(21.0f), (float)px(15.0f) - pad);

    enableButton.setBounds(toPixels(inner.removeFromRight((float)px(43.0f)).reduced(0.0f, pad)));
    inner.removeFromRight((float)px(20.0f) - pad);
    if (mixAttachment != nullptr)
        mixRotary.setBounds(toPixels(inner.removeFromRight((float)px(43.0f) + 2.0f * pad)));
    // This second gap is taken whether or not a mix rotary exists, so without one the title label
    // ends two gaps left of the toggle.
    inner.removeFromRight((float)px(20.0f) - pad);
    titleLabel.setBounds(toPixels(inner.reduced(0.0f, pad)));
    // The font height scales straight from the width rather than through px, so it is not rounded
    // to whole pixels.
    titleLabel.setFont(getInriaSans().withHeight(width * 41.4f / designWidth));

    // The visualiser takes up to 103 design units of height, less if the module is too short to
    // hold them.
    const auto visualizerBounds = body.removeFromTop(std::min(height - titleHeight, (float)px(103.0f)));
    visualizer.setBounds(toPixels(visualizerBounds));

    // The rotaries sit at their design places below the visualiser.
    const float x0 = 0.0f;
    const float y0 = visualizerBounds.getBottom() + (float)px(27.5f);
    for (size_t i = 0; i < rotaries.size(); ++i)
    {
        const float designSize = sizes[i];
        const auto size = (float)px(designSize);
        const float x = x0 + (float)px(positions[i].x);
        const float y = y0 + (float)px(positions[i].y);
        // At a width of 499.75, a rotary of design size 60 gets a 60 by 57.9 box grown by 5.4 on
        // each side, giving (x - 5.4, y - 5.4, 70.8, 68.7) before rounding; its label spans from x
        // - 60 to x + 120 and starts 27 pixels above the rotary's top.
        rotaries[i]->setBounds(
            toPixels(juce::Rectangle<float>(x, y, size, 0.965f * size).expanded(0.09f * size)));
        // The label's margin is the design size taken as pixels, so the label stays centred on the rotary.
        labels[i]->setBounds(toPixels(
            {x - designSize, y - 0.45f * size, size + 2.0f * designSize, (float)px(0.356f * designSize)}));
        // The font height matches the label's box height, up to rounding, so the text fills it.
        labels[i]->setFont(getInriaSans().withHeight(0.356f * size));
    }

    // These are sent after every bound is set, so the look-and-feel places each value text for the
    // rotary's new size.
    if (mixAttachment != nullptr)
        mixRotary.sendLookAndFeelChange();
    for (auto& rotary : rotaries)
        rotary->sendLookAndFeelChange();
}

void FxModule::paint(juce::Graphics& g)
{
    const auto theme = getTheme();
    g.fillAll(theme.background);

    if (hoverTitleBar)
    {
        const int titleHeight = getTitleBarHeight();
        // The icon band starts 25 units down and is 28 units tall, both clipped to the title bar;
        // the icon is scaled to fit the band with its proportions kept.
        const int top = std::min(px(25.0f), titleHeight);
        const int iconHeight = std::min(px(28.0f), titleHeight - top);
        const auto area = juce::Rectangle<int>(0, top, getWidth(), iconHeight).toFloat();
        g.setColour(theme.foregroundMuted);
        g.fillPath(dragIcon, dragIcon.getTransformToScaleToFit(area, true));
    }
}

void FxModule::enablementChanged()
{
    // A disabled module stops taking presses for itself and all its children, so neither a drag
    // nor a rotary gesture can begin on it.
    setInterceptsMouseClicks(isEnabled(), isEnabled());
    repaint();
}

template <typename Handler>
void FxModule::forwardToRotary(const juce::MouseEvent& event, Handler handler)
{
    auto* origin = event.originalComponent;
    if (origin == nullptr)
        return;
    // originalComponent is the deepest component under the pointer. The event is passed on only
    // when that component's parent is a rotary, as with the rotary's value text; presses on the
    // rotary itself are left to its own handling.
    for (auto* rotary : allRotaries)
        if (origin->getParentComponent() == rotary)
        {
            (rotary->*handler)(event.getEventRelativeTo(rotary));
            return;
        }
}

void FxModule::mouseDown(const juce::MouseEvent& event)
{
    forwardToRotary(event, &juce::Slider::mouseDown);
}

void FxModule::mouseDrag(const juce::MouseEvent& event)
{
    // Hover state is refreshed first, so the icon reflects the pointer before a drag may begin.
    followPointer(event);
    // Only a press on the module's own surface can start a drag, since event.position is in the
    // module's coordinates only in that case; the dragging flag keeps dragStarted to one call per
    // gesture.
    if (!dragging && event.eventComponent == this && isInTitleBar(event.position))
    {
        dragging = true;
        dragTarget->dragStarted(this, event);
        repaint();
    }
    forwardToRotary(event, &juce::Slider::mouseDrag);
}

void FxModule::mouseUp(const juce::MouseEvent& event)
{
    // dragEnded is reported only for a gesture that started a drag, so the target sees matched
    // start and end calls.
    if (dragging)
    {
        dragging = false;
        dragTarget->dragEnded();
        repaint();
    }
    forwardToRotary(event, &juce::Slider::mouseUp);
}

void FxModule::followPointer(const juce::MouseEvent& event)
{
    const bool inTitleBar = isInTitleBar(event.getEventRelativeTo(this).position);
    // Repaints only when the pointer crosses the title bar's edge, not on every move.
    if (inTitleBar != hoverTitleBar)
    {
        hoverTitleBar = inTitleBar;
        repaint();
    }
}

void FxModule::mouseMove(const juce::MouseEvent& event)
{
    followPointer(event);
    // The hand cursor signals that the title bar can be dragged.
    setMouseCursor(hoverTitleBar ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void FxModule::mouseEnter(const juce::MouseEvent& event)
{
    followPointer(event);
    repaint();
}

void FxModule::mouseExit(const juce::MouseEvent&)
{
    // Into one of the module's own children, that child's entry follows at once.
    hoverTitleBar = false;
    repaint();
}
