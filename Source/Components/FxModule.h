#pragma once

#include "CustomComponent.h"
#include "CustomRotary.h"
#include "PluginParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** Told when a module's title bar is dragged: the effects panel, which moves the modules. */
class FxDragTarget
{
public:
    virtual ~FxDragTarget() = default;
    virtual void dragStarted(juce::Component* module, const juce::MouseEvent& event) = 0;
    virtual void dragEnded() = 0;
};

/** One effect of the effects panel: a title bar with the effect's name, an optional mix rotary and the on/off
    toggle; under it the effect's visualiser; under that a row of labelled rotaries at fixed places. Every
    control is bound to the parameter tree. Dragging the title bar is reported to the drag target; the module
    never moves itself.

    Every length is given in units of a module 499.75 units wide and scales with the module's width. */
class FxModule : public CustomComponent
{
public:
    /** A module without mix rotary. */
    FxModule(FxDragTarget* dragTarget, juce::AudioProcessorValueTreeState& apvts, const juce::String& name,
             PluginParameters::FxTypes type, const juce::String& enableParamId, juce::Component& visualizer);
    /** A module with a mix rotary in its title bar. */
    FxModule(FxDragTarget* dragTarget, juce::AudioProcessorValueTreeState& apvts, const juce::String& name,
             PluginParameters::FxTypes type, const juce::String& enableParamId,
             const juce::String& mixParamId, juce::Component& visualizer);
    ~FxModule() override;

    /** Adds a rotary bound to `paramId` with a label, at `position` (design units from the top left of the
        rotary area) with the design size `size`; `unit` follows its value in the help text. */
    CustomRotary* addRotary(const juce::String& paramId, const juce::String& labelText,
                            juce::Point<float> position, float size, const juce::String& unit);
    /** The settings every rotary of a module shares. */
    void setupRotary(CustomRotary& rotary, bool withTextBox);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

    PluginParameters::FxTypes getFxType() const noexcept { return fxType; }
    /** Whether the drag icon shows: the pointer is over the title bar. */
    bool isDragIconShown() const noexcept { return hoverTitleBar; }
    /** A length of the design space in pixels at the module's current width. */
    int px(float designUnits) const;
    /** The height of the title bar. */
    int getTitleBarHeight() const;

    juce::Label titleLabel;
    CustomRotary mixRotary;
    juce::ToggleButton enableButton;
    const std::vector<std::unique_ptr<CustomRotary>>& getRotaries() const noexcept { return rotaries; }
    const std::vector<std::unique_ptr<juce::Label>>& getLabels() const noexcept { return labels; }

private:
    bool isInTitleBar(juce::Point<float> position) const;
    /** Notes whether the pointer is over the title bar, where the drag icon shows. */
    void followPointer(const juce::MouseEvent& event);
    /** Hands a press, drag or release that began on a rotary's value text to the rotary itself. */
    template <typename Handler>
    void forwardToRotary(const juce::MouseEvent& event, Handler handler);

    FxDragTarget* dragTarget;
    juce::AudioProcessorValueTreeState& apvts;
    const PluginParameters::FxTypes fxType;
    std::unique_ptr<CustomRotaryAttachment> mixAttachment;
    juce::AudioProcessorValueTreeState::ButtonAttachment enableAttachment;
    juce::Component& visualizer;
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<CustomRotary>> rotaries;
    std::vector<std::unique_ptr<CustomRotaryAttachment>> attachments;
    std::vector<juce::Point<float>> positions;
    std::vector<float> sizes;
    std::vector<CustomRotary*> allRotaries;
    bool dragging = false;
    juce::Path dragIcon;
    bool hoverTitleBar = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FxModule)
};
