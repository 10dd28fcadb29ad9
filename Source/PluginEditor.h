#pragma once

#include "Components/FxChain.h"
#include "Components/InputDeviceSelector.h"
#include "Components/SampleEditor.h"
#include "Components/SampleNavigator.h"
#include "CustomChoiceButton.h"
#include "CustomHelpText.h"
#include "CustomLookAndFeel.h"
#include "CustomRotary.h"
#include "CustomShapeButton.h"
#include "CustomToggleableButton.h"
#include "DocumentViewer.h"
#include "EditorLayout.h"
#include "EditorOverlay.h"
#include "EditorRules.h"
#include "FileSelector.h"
#include "Palette.h"
#include "PluginProcessor.h"
#include "Prompt.h"
#include "SliderLookAndFeels.h"
#include "ToggleButtonAttachment.h"
#include "UIDummyParam.h"

#include <juce_opengl/juce_opengl.h>

#include <array>

/** The plug-in's window: the header with the tuning, envelope, playback, loop and master sections, the
    waveform editor with the file selector and transport floating over it, the navigator, the effects panel
    and the footer with the help line. Polls the processor at 60 Hz to stay in step with it. */
class TovrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public juce::FileDragAndDropTarget,
                                   public juce::FilenameComponentListener,
                                   public CustomHelpTextDisplay,
                                   public ThemeProvider
{
public:
    explicit TovrelAudioProcessorEditor(TovrelAudioProcessor&);
    ~TovrelAudioProcessorEditor() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void helpTextChanged(const juce::String& newText) override;
    void setTheme(Colors newTheme) override;
    Colors getTheme() const override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void filenameComponentChanged(juce::FilenameComponent*) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    /** A restore cancelled the load that asked for the whole sample in view: the next sample keeps its view.
     */
    void keepViewForNextSample() { resetViewOnNextSample = false; }

    /** The content rectangle: the window less the bands that keep the instrument's proportions. */
    juce::Rectangle<int> getConstrainedBounds() const;
    /** The layout of the last resize. */
    const EditorLayout& getLayout() const noexcept { return layout; }

    /** Sets the status text (when not empty) and centres the status label on the waveform editor. */
    void updateLabel(const juce::String& text);
    /** An effect was switched on or off: enablement and the dot on the effects button follow. */
    void fxEnablementChanged();

    // Files, recording and pitch detection.
    void loadSample();
    void toggleLinkSample();
    void handleActiveRecording();
    void startRecording(bool promptIfNoInput);
    void promptDeviceSettings(bool startRecordingOnClose);
    void promptPitchDetection();

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    /** Shows an embedded document (the read-me for the logo button, the feature page for the help button). */
    void showDocument(const juce::String& fileName, const char* text, int size);

    TovrelAudioProcessor& processor;
    PluginParameters::State& pluginState;
    UIDummyParam uiDummyParam;
    const VoicePool& samplerVoices;
    bool voicesPlaying = false;
    juce::String currentSampleHash{juce::String(0)};
    bool resetViewOnNextSample = false;
    juce::AudioBuffer<float> recordingBuffer;
    int recordedSamples = 0;
    /** State "viewStart" and "viewEnd" when the views switched to the recording, for going back to the
        loaded sample when the recording does not replace it. */
    std::pair<int, int> viewBeforeRecording{0, 0};

    juce::Label tuningLabel{{}, "Tuning"}, attackLabel{{}, "Attack"}, releaseLabel{{}, "Release"},
        playbackLabel{{}, "Playback"}, loopLabel{{}, "Loop"}, masterLabel{{}, "Master"};
    juce::Array<CustomRotary*> rotaries;
    CustomRotary semitoneRotary, centRotary, waveformSemitoneRotary, waveformCentRotary;
    CustomRotaryAttachment semitoneAttachment, centAttachment, waveformSemitoneAttachment,
        waveformCentAttachment;
    juce::Label detectLabel{{}, "Detect"};
    CustomShapeButton detectButton;
    CustomRotary attackRotary, attackCurveRotary, releaseRotary, releaseCurveRotary;
    CustomRotaryAttachment attackAttachment, attackCurveAttachment, releaseAttachment, releaseCurveAttachment;
    EnvelopeSliderLookAndFeel<ATTACK_CURVE> attackCurveLookAndFeel;
    EnvelopeSliderLookAndFeel<RELEASE_CURVE> releaseCurveLookAndFeel;
    CustomToggleableButton lofiButton;
    ButtonAttachment lofiAttachment;
    CustomChoiceButton playbackModeButton;
    juce::ParameterAttachment playbackModeAttachment;
    CustomRotary speedRotary;
    CustomRotaryAttachment speedAttachment;
    CustomToggleableButton loopButton, loopStartButton, loopEndButton;
    ButtonAttachment loopAttachment, loopStartAttachment, loopEndAttachment;
    CustomToggleableButton monoButton;
    ButtonAttachment monoAttachment;
    CustomRotary gainSlider;
    CustomRotaryAttachment gainAttachment;
    VolumeSliderLookAndFeel gainLookAndFeel;
    EditorOverlay editorOverlay;
    FileSelector fileSelector;
    CustomToggleableButton linkSampleButton;
    juce::Label waveformModeLabel{{}, "Waveform Mode"};
    CustomShapeButton playButton;
    juce::Path playShape, haltShape;
    juce::String playHelpText{"Play sample"}, haltHelpText{"Halt voices"};
    CustomShapeButton recordButton;
    CustomShapeButton deviceSettingsButton;
    InputDeviceSelector inputDeviceSelector;
    CustomShapeButton fitButton;
    CustomToggleableButton pinButton;
    ToggleButtonAttachment pinAttachment;
    SampleEditor sampleEditor;
    SampleNavigator sampleNavigator;
    FxChain fxChain;
    juce::Label statusLabel;
    juce::String welcomeText{"Welcome!"};
    bool fileDragActive = false;
    WheelUndoDebounce wheelDebounce;
    CustomShapeButton logoButton;
    CustomShapeButton helpButton;
    CustomToggleableButton darkModeButton;
    juce::Label helpLabel{{}, welcomeText};
    CustomToggleableButton preFxButton;
    ButtonAttachment preFxAttachment;
    CustomToggleableButton showFxButton;
    ToggleButtonAttachment showFxAttachment;
    ToggleButtonAttachment darkModeAttachment;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 4> fxEnabledAttachments;
    std::array<bool, 4> fxEnabled{}; // EQ, reverb, distortion, chorus
    Prompt prompt;
    CustomLookAndFeel* customLookAndFeel;
    Colors theme = defaultTheme;
    juce::OpenGLContext openGLContext;
    juce::PluginHostType::HostType hostType;
    /** Where the logo and help buttons show their documents. */
    std::unique_ptr<DocumentViewer> documentViewer = std::make_unique<SystemDocumentViewer>();

private:
    /** What the enablement rules read, gathered afresh. */
    EditorConditions currentConditions(bool askSelection) const;
    void applyPlates();
    /** The views draw the processor's sample (none: the empty view), at the State's view when it fits. */
    void showLoadedSample(bool resetView);
    /** The views stop drawing a recording that did not become the sample and show the loaded one again. */
    void leaveRecordingMode();
    void applyDarkMode();
    void showFxChanged();

    /** The controls that the enablement rules switch, with their groups. */
    std::vector<std::pair<juce::Component*, ControlGroups>> groupedControls();
    const std::vector<std::pair<juce::Component*, ControlGroups>> controlGroups = groupedControls();

    EditorLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TovrelAudioProcessorEditor)
};
