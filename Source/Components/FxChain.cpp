/*
 * Lays four effect modules side by side in the order stored in the FX_PERM parameter, and lets the
 * user reorder them by dragging. `decodeOrder` turns the parameter's value into `fxOrder` and lays
 * the modules out again. `dragStarted`, `mouseDrag` and `dragEnded` keep the dragged module under
 * the mouse, swap it into whichever quarter holds its centre, and on release write the new order
 * back as one value. `FxChainShadows` covers the panel, drawing an inner shadow over it and a drop
 * shadow under the module being dragged.
 */
#include "FxChain.h"

#include "Components/ParameterFollow.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
// The shadow layers render from a path, so the bounds are wrapped in one.
juce::Path rectangle(juce::Rectangle<int> bounds)
{
    juce::Path path;
    path.addRectangle(bounds);
    return path;
}
} // namespace

//==============================================================================
FxChainShadows::FxChainShadows()
    : innerShadow{umbra::ShadowLayer(defaultTheme.secondaryAccent.withAlpha(0.25f), 3, {0, 2}, 0),
                  umbra::ShadowLayer(defaultTheme.secondaryAccent.withAlpha(0.25f), 3, {0, -2}, 0)},
      dropShadow(defaultTheme.secondaryAccent.withAlpha(0.125f), 3, {2, 2}, 0)
{
}

void FxChainShadows::resized()
{
    // The offset is 0.1% of the width, truncated. A 1500 px panel gives 1 px, and anything under
    // 1000 px gives no offset.
    const int offset = (int)((float)getWidth() * 0.001f);
    innerShadow.setOffset(0, {0, offset});
    innerShadow.setOffset(1, {0, -offset});
    dropShadow.setOffset(0, {offset, offset});
}

void FxChainShadows::paint(juce::Graphics& g)
{
    innerShadow.render(g, rectangle(getLocalBounds()));
    // The drop shadow is drawn only while the parent chain reports a dragged module. The cast
    // gives null when the parent is not an `FxChain`.
    if (auto* chain = dynamic_cast<FxChain*>(getParentComponent()))
        if (auto* dragged = chain->getDraggedModule())
            dropShadow.render(g, rectangle(dragged->getBounds()));
}

void FxChainShadows::lookAndFeelChanged()
{
    // The theme's accent replaces the default theme's colour that the constructor used, with the
    // same alphas.
    const auto colour = getTheme().secondaryAccent;
    innerShadow.setColour(0, colour.withAlpha(0.25f));
    innerShadow.setColour(1, colour.withAlpha(0.25f));
    dropShadow.setColour(0, colour.withAlpha(0.125f));
}

//==============================================================================
FxChain::FxChain(TovrelAudioProcessor& processor)
    : reverbResponse(processor.apvts), distortionVisualizer(processor.apvts, (int)processor.getSampleRate()),
      filterResponse(processor.apvts, (int)processor.getSampleRate()),
      chorusVisualizer(processor.apvts, (int)processor.getSampleRate()),
      reverbModule(this, processor.apvts, "Reverb", PluginParameters::REVERB,
                   PluginParameters::REVERB_ENABLED, PluginParameters::REVERB_MIX, reverbResponse),
      distortionModule(this, processor.apvts, "Distortion", PluginParameters::DISTORTION,
                       PluginParameters::DISTORTION_ENABLED, PluginParameters::DISTORTION_MIX,
                       distortionVisualizer),
      eqModule(this, processor.apvts, "Equalizer", PluginParameters::EQ, PluginParameters::EQ_ENABLED,
               filterResponse),
      chorusModule(this, processor.apvts, "Chorus", PluginParameters::CHORUS,
                   PluginParameters::CHORUS_ENABLED, PluginParameters::CHORUS_MIX, chorusVisualizer),
      fxPermAttachment(
          parameterOf(processor.apvts, PluginParameters::FX_PERM),
          [this](float value) { decodeOrder(value); }, &processor.undoManager)
{
    using namespace PluginParameters;
    reverbModule.addRotary(REVERB_SIZE, "Size", {11.4f, 82.0f}, 87.0f, "");
    reverbModule.addRotary(REVERB_DAMPING, "Damping", {108.4f, 52.0f}, 87.0f, "");
    reverbModule.addRotary(REVERB_PREDELAY, "Delay", {208.0f, 82.0f}, 87.0f, TIME_UNIT);
    reverbModule.addRotary(REVERB_LOWS, "Lows", {302.0f, 52.0f}, 87.0f, "");
    reverbModule.addRotary(REVERB_HIGHS, "Highs", {399.4f, 82.0f}, 87.0f, "");
    addAndMakeVisible(reverbModule);

    distortionModule.addRotary(DISTORTION_DENSITY, "Density", {99.0f, 46.0f}, 110.0f, "");
    distortionModule.addRotary(DISTORTION_HIGHPASS, "Highpass", {289.0f, 46.0f}, 110.0f, "");
    addAndMakeVisible(distortionModule);

    eqModule.addRotary(EQ_LOW_GAIN, "Lows", {44.5f, 46.0f}, 110.0f, VOLUME_UNIT);
    eqModule.addRotary(EQ_MID_GAIN, "Mids", {194.0f, 46.0f}, 110.0f, VOLUME_UNIT);
    eqModule.addRotary(EQ_HIGH_GAIN, "Highs", {344.0f, 46.0f}, 110.0f, VOLUME_UNIT);
    addAndMakeVisible(eqModule);

    chorusModule.addRotary(CHORUS_RATE, "Rate", {40.0f, 82.0f}, 87.0f, FREQUENCY_UNIT);
    chorusModule.addRotary(CHORUS_DEPTH, "Depth", {150.0f, 52.0f}, 87.0f, "");
    chorusModule.addRotary(CHORUS_CENTER_DELAY, "Delay", {260.6f, 82.0f}, 87.0f, TIME_UNIT);
    chorusModule.addRotary(CHORUS_FEEDBACK, "Feedback", {371.0f, 52.0f}, 87.0f, "");
    addAndMakeVisible(chorusModule);

    // The shadow layer lies over the modules, so it must let clicks through to them.
    shadows.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(shadows);

    // This runs `decodeOrder` with the stored value, so the modules are placed in the saved order
    // before the panel is first shown.
    fxPermAttachment.sendInitialUpdate();
    // Drags inside the modules reach the panel, which moves the dragged module.
    addMouseListener(this, true);
}

FxChain::~FxChain()
{
    // The panel listens to itself and all its children, so it removes itself before its members go
    // away.
    removeMouseListener(this);
}

FxModule& FxChain::getModule(PluginParameters::FxTypes type)
{
    // Any type not listed here maps to the chorus module.
    switch (type)
    {
    case PluginParameters::REVERB:
        return reverbModule;
    case PluginParameters::EQ:
        return eqModule;
    case PluginParameters::DISTORTION:
        return distortionModule;
    default:
        return chorusModule;
    }
}

void FxChain::decodeOrder(float value)
{
    // The value is truncated to an integer code. `fxPermValue` keeps that code so `dragEnded` can
    // tell whether a drag changed the order.
    const int code = (int)value;
    const auto order = PluginParameters::decodeFxPermutation(code);
    for (size_t i = 0; i < order.size(); ++i)
        fxOrder[i] = (PluginParameters::FxTypes)order[i];
    fxPermValue = code;

    // A change from elsewhere (the host, undo) in the middle of a drag: the dragged module keeps being
    // dragged from the slot it now has.
    if (dragging)
        for (int i = 0; i < 4; ++i)
            if (&getModule(fxOrder[(size_t)i]) == draggedModule)
                dragSlot = i;
    resized();
}

int FxChain::getGap(int width) const
{
    // Rounding up makes the gap at least 1 px on any panel wider than 0. A 1000 px panel gives 1
    // px, and a 1001 px panel gives 2 px.
    return (int)std::ceil((float)width * 0.001f);
}

void FxChain::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int gap = getGap(width);
    // The four modules share what the three gaps leave. For example, 1000 px gives round(997 / 4)
    // = 249 px each.
    const int moduleWidth = (int)std::round((float)(width - 3 * gap) * 0.25f);

    int x = 0;
    for (const auto type : fxOrder)
    {
        auto& module = getModule(type);
        // Widths are clamped to the space left, so on a very narrow panel the last slots shrink to
        // 0 rather than pass the right edge.
        const int w = std::max(0, std::min(moduleWidth, width - x));
        // The dragged module keeps its mouse-driven position. The others fill their slots around
        // it.
        if (!(dragging && &module == draggedModule))
            module.setBounds(x, 0, w, height);
        x += w + std::max(0, std::min(gap, width - x - w));
    }

    shadows.setBounds(getLocalBounds());

    if (dragging)
    {
        // The dragged module follows the mouse and never leaves the panel.
        const int wanted = dragMouseX + dragOffset;
        // For example, a 1000 px panel with a 249 px module puts a wanted x of 800 at 751.
        const int newX = wanted < 0 ? 0 : std::min(wanted, width - draggedModule->getWidth());
        draggedModule->setTopLeftPosition(newX, 0);
        repaint();
    }
}

void FxChain::paint(juce::Graphics& g)
{
    // The gaps between the slots.
    const int width = getWidth();
    const int gap = getGap(width);
    const int moduleWidth = (int)std::round((float)(width - 3 * gap) * 0.25f);
    // The gaps sit at the same x values the layout uses. All slots are equal in width, so the gaps
    // do not depend on the order.
    g.setColour(getTheme().secondaryAccent);
    int x = 0;
    for (int i = 0; i < 3; ++i)
    {
        x += std::max(0, std::min(moduleWidth, width - x));
        const int w = std::max(0, std::min(gap, width - x));
        g.fillRect(x, 0, w, getHeight());
        x += w;
    }
}

void FxChain::dragStarted(juce::Component* module, const juce::MouseEvent& event)
{
    dragging = true;
    draggedModule = module;
    // `dragSlot` is the dragged module's index in `fxOrder`, which `mouseDrag` compares against
    // the quarters.
    for (int i = 0; i < 4; ++i)
        if (&getModule(fxOrder[(size_t)i]) == module)
            dragSlot = i;

    // The dragged module above the shadow layer, the others below it.
    shadows.toFront(true);
    module->toFront(true);
    // `dragOffset` keeps the module's distance from the pointer, so the module does not jump to
    // centre on it.
    dragMouseX = module->getX();
    dragOffset = module->getX() - event.getEventRelativeTo(this).x;
}

void FxChain::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging)
        return;

    // Events can come from any child, so the x is converted to panel coordinates.
    dragMouseX = event.getEventRelativeTo(this).x;
    const int width = getWidth();
    const int moduleWidth = draggedModule->getWidth();
    const int wanted = dragMouseX + dragOffset;
    const int newX = wanted < 0 ? 0 : std::min(wanted, width - moduleWidth);
    // The drop slot is chosen from the centre of the clamped position, not from the pointer.
    const int centre = newX + moduleWidth / 2;

    // The drop slots are the panel's quarters; on a boundary both neighbours contain the centre.
    const int quarter = width / 4;
    // Each qualifying slot swaps in turn. For example, with quarters of 250 px a centre at 500 can
    // carry the module from slot 0 through slot 1 to slot 2 in one event.
    for (int i = 0; i < 4; ++i)
        if (i != dragSlot && i * quarter <= centre && centre <= (i + 1) * quarter)
        {
            // The module being passed over takes the dragged module's old slot.
            std::swap(fxOrder[(size_t)i], fxOrder[(size_t)dragSlot]);
            dragSlot = i;
        }
    // This moves the other modules into their new slots and the dragged one to the mouse.
    resized();
}

void FxChain::dragEnded()
{
    dragging = false;
    // The order is copied as plain integers for encoding.
    std::array<int, 4> order;
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = fxOrder[i];
    // One value and one undoable step per drag that changed the order; none for a module put back in place.
    const int code = PluginParameters::encodeFxPermutation(order);
    if (code != fxPermValue)
        fxPermAttachment.setValueAsCompleteGesture((float)code);
    // The dropped module goes back below the shadow layer, and the layout then snaps it into its
    // slot.
    draggedModule->toBehind(&shadows);
    resized();
    repaint();
}

void FxChain::enablementChanged()
{
    // The modules follow the panel's enablement.
    for (auto* module : {&reverbModule, &distortionModule, &eqModule, &chorusModule})
        module->setEnabled(isEnabled());
}
