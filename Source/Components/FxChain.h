#pragma once

#include "Components/ChorusVisualizer.h"
#include "Components/DistortionVisualizer.h"
#include "Components/FilterResponse.h"
#include "Components/FxModule.h"
#include "Components/ReverbResponse.h"
#include "CustomComponent.h"

#include <umbra/Umbra.h>

#include <array>

class TovrelAudioProcessor;

/** The panel's inner shadow, and the drop shadow of the module being dragged; drawn over the modules. */
class FxChainShadows : public CustomComponent
{
public:
    FxChainShadows();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void lookAndFeelChanged() override;

private:
    umbra::InnerShadows innerShadow;
    umbra::DropShadows dropShadow;
};

/** The effects panel: the four effect modules side by side in the order the voices apply them. Dragging a
    module's title bar sideways moves it with the mouse while the others trade places; the release writes the
    new order into "FX Ordering" as one undoable change. Any change of "FX Ordering" from elsewhere (the host,
    undo, a restored state) re-arranges the modules. */
class FxChain : public CustomComponent, public FxDragTarget
{
public:
    explicit FxChain(TovrelAudioProcessor& processor);
    ~FxChain() override;

    /** The module that shows an effect. */
    FxModule& getModule(PluginParameters::FxTypes type);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void dragStarted(juce::Component* module, const juce::MouseEvent& event) override;
    void dragEnded() override;
    void enablementChanged() override;

    /** The effect shown in each slot, left to right. */
    const std::array<PluginParameters::FxTypes, 4>& getFxOrder() const noexcept { return fxOrder; }
    bool isDragging() const noexcept { return dragging; }
    juce::Component* getDraggedModule() const noexcept { return dragging ? draggedModule : nullptr; }

    ReverbResponse reverbResponse;
    DistortionVisualizer distortionVisualizer;
    FilterResponse filterResponse;
    ChorusVisualizer chorusVisualizer;
    FxModule reverbModule;
    FxModule distortionModule;
    FxModule eqModule;
    FxModule chorusModule;

private:
    /** The gap between two slots, and each slot's width, for a panel this wide. */
    int getGap(int width) const;
    /** Reads the order from an "FX Ordering" value. */
    void decodeOrder(float value);

    FxChainShadows shadows;
    juce::ParameterAttachment fxPermAttachment;
    int fxPermValue = 0;
    std::array<PluginParameters::FxTypes, 4> fxOrder{};
    bool dragging = false;
    juce::Component* draggedModule = nullptr;
    int dragSlot = 0;
    int dragMouseX = 0;
    int dragOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FxChain)
};
