/*
 * Builds the plug-in window and keeps its colours in step with the chosen theme. The constructor
 * wires the controls to their parameters or State values through attachments, and gives them
 * icons, help texts and cursors. It restores the saved window size and recent-file list, then
 * applies the dark-mode setting, listens to every nested child's mouse events, starts a 60 Hz
 * timer and works out enablement. A theme change runs in one direction: applyDarkMode picks a
 * palette from the State, and setTheme pushes it into the four look-and-feels.
 * sendLookAndFeelChange then makes lookAndFeelChanged recolour the toggles, shape buttons and
 * panel backdrops. The destructor stops the timer, detaches OpenGL, stops the recording queue and
 * clears look-and-feel pointers before the members go.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "ComponentProps.h"
#include "Icons.h"
#include "ReferenceCountedPath.h"

namespace
{
using namespace PluginParameters;

// The colour handed to the button constructors below; lookAndFeelChanged later gives these buttons
// their theme colours.
const juce::Colour clear = juce::Colours::transparentBlack;

juce::Path icon(const char* svg)
{
    // Turns the embedded SVG text into a single outline path, which the buttons draw as their
    // shape.
    return getOutlineFromSVG(svg);
}

/** The wordmark, scaled as its 340 x 32 view box rather than to the letters' own bounds: the letters leave
    the right of the box free, and fitting them alone would make them as tall as the footer. */
juce::Path wordmark()
{
    auto path = icon(BinaryData::Logo_svg);
    // The two bare sub-path starts, at opposite corners of the view box, draw nothing but stretch
    // the path's bounds to the full box.
    path.startNewSubPath(0.0f, 0.0f);
    path.startNewSubPath(340.0f, 32.0f);
    return path;
}

/** The look-and-feel in force while the editor's members were built, when it is one of ours; otherwise the
    processor's (the editor was built without the processor installing it first). */
CustomLookAndFeel* chooseLookAndFeel(juce::Component& editor, TovrelAudioProcessor& processor)
{
    // Runs in the initializer list, before the editor has set a look-and-feel of its own, so this
    // asks the parent or the process default.
    if (auto* custom = dynamic_cast<CustomLookAndFeel*>(&editor.getLookAndFeel()))
        return custom;
    return &processor.lookAndFeel;
}

/** Envelope times: whole milliseconds below a second, seconds with one decimal from there. */
juce::String envelopeTimeText(double value)
{
    // For example 1234.0 gives "1.2" and 87.6 gives "88"; the unit is not part of this text.
    if (value >= 1000.0)
        return juce::String(value / 1000.0, 1);
    return juce::String(juce::roundToInt(value));
}
} // namespace

// Members are built in their declaration order in the class, not in this list's order. The
// sampleEditor's wheel callback touches sampleNavigator, which is built after it, only when a
// wheel event arrives. customLookAndFeel is declared near the end, so it is chosen after the
// controls exist.
TovrelAudioProcessorEditor::TovrelAudioProcessorEditor(TovrelAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p), pluginState(p.pluginState),
      uiDummyParam(p.apvts.getParameter(State::UI_DUMMY_PARAM), juce::PluginHostType().type),
      samplerVoices(p.samplerVoices), semitoneAttachment(p.apvts, SEMITONE_TUNING, semitoneRotary),
      centAttachment(p.apvts, CENT_TUNING, centRotary),
      waveformSemitoneAttachment(p.apvts, WAVEFORM_SEMITONE_TUNING, waveformSemitoneRotary),
      waveformCentAttachment(p.apvts, WAVEFORM_CENT_TUNING, waveformCentRotary),
      detectButton(clear, icon(BinaryData::IconDetect_svg), nullptr),
      attackAttachment(p.apvts, ATTACK, attackRotary),
      attackCurveAttachment(p.apvts, ATTACK_SHAPE, attackCurveRotary),
      releaseAttachment(p.apvts, RELEASE, releaseRotary),
      releaseCurveAttachment(p.apvts, RELEASE_SHAPE, releaseCurveRotary),
      lofiButton(clear, clear, false, false, nullptr), lofiAttachment(p.apvts, SKIP_ANTIALIASING, lofiButton),
      playbackModeButton(p.apvts, PLAYBACK_MODE, clear, clear, PLAYBACK_MODE_LABELS[0],
                         PLAYBACK_MODE_LABELS[1], this),
      playbackModeAttachment(
          *p.apvts.getParameter(PLAYBACK_MODE), [this](float) { enablementChanged(); }, &p.undoManager),
      speedAttachment(p.apvts, SPEED_FACTOR, speedRotary), loopButton(clear, clear, true, false, nullptr),
      loopStartButton(clear, clear, true, false, nullptr), loopEndButton(clear, clear, true, false, nullptr),
      loopAttachment(p.apvts, IS_LOOPING, loopButton),
      loopStartAttachment(p.apvts, LOOPING_HAS_START, loopStartButton),
      loopEndAttachment(p.apvts, LOOPING_HAS_END, loopEndButton),
      monoButton(clear, clear, false, false, nullptr), monoAttachment(p.apvts, MONO_OUTPUT, monoButton),
      gainAttachment(p.apvts, SAMPLE_GAIN, gainSlider),
      fileSelector({}, {}, true, false, false, p.formatManager.getWildcardForAllFormats(), {},
                   "Select a file to load..."),
      linkSampleButton(clear, clear, true, true, nullptr), playButton(clear, {}, this),
      recordButton(clear, {}, nullptr),
      deviceSettingsButton(clear, icon(BinaryData::IconRecordSettings_svg), nullptr),
      inputDeviceSelector(p.deviceManager, 0, 2, true),
      fitButton(clear, icon(BinaryData::IconFit_svg), nullptr), pinButton(clear, clear, true, true, nullptr),
      pinAttachment(pinButton, p.pluginState.pinView, &uiDummyParam),
      sampleEditor(p.apvts, p.pluginState, p.samplerVoices,
                   [this](const juce::MouseWheelDetails& wheel, int sampleUnderMouse)
                   { sampleNavigator.scrollView(wheel, sampleUnderMouse, true); }),
      sampleNavigator(p.apvts, p.pluginState, p.samplerVoices), fxChain(p),
      logoButton(clear, wordmark(), nullptr), helpButton(clear, icon(BinaryData::IconHelp_svg), nullptr),
      darkModeButton(clear, clear, true, true, this), preFxButton(clear, clear, false, false, nullptr),
      preFxAttachment(p.apvts, PRE_FX, preFxButton), showFxButton(clear, clear, true, true, this),
      showFxAttachment(showFxButton, p.pluginState.showFx, &uiDummyParam),
      darkModeAttachment(darkModeButton, p.pluginState.darkMode, &uiDummyParam),
      customLookAndFeel(chooseLookAndFeel(*this, p)), hostType(juce::PluginHostType().type)
{
    // This window draws with its own look-and-feel whatever the process's default becomes later (another
    // instance's editor installs its own).
    setLookAndFeel(customLookAndFeel);

    // Window size: the saved one when it fits the screen.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no primary display, a 2000 x 1600 area stands in as the limit for both the saved size
    // and the resize range.
    const auto screen = display != nullptr ? display->totalArea : juce::Rectangle<int>(2000, 1600);
    const int savedWidth = pluginState.width.load(), savedHeight = pluginState.height.load();
    // A saved 1200 x 700 on a 1920 x 1080 screen is kept. A saved 3000 x 700, or a 0 x 0 never
    // saved, falls back to 800 x 400.
    if (savedWidth >= 250 && savedWidth <= screen.getWidth() && savedHeight >= 200 &&
        savedHeight <= screen.getHeight())
        setSize(savedWidth, savedHeight);
    else
        setSize(800, 400);
    setResizable(true, true);
    // The minimum matches the smallest saved size accepted above, so any size the user can drag to
    // is restored next time.
    setResizeLimits(250, 200, screen.getWidth(), screen.getHeight());

    for (auto* label :
         {&tuningLabel, &detectLabel, &attackLabel, &releaseLabel, &playbackLabel, &loopLabel, &masterLabel})
    {
        label->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(label);
    }

    // The sample and waveform rotaries of a kind share one unit: semitones for the first pair,
    // cents for the second.
    semitoneRotary.getProperties().set(ComponentProps::ROTARY_UNIT, SEMITONE_UNIT);
    waveformSemitoneRotary.getProperties().set(ComponentProps::ROTARY_UNIT, SEMITONE_UNIT);
    centRotary.getProperties().set(ComponentProps::ROTARY_UNIT, CENT_UNIT);
    waveformCentRotary.getProperties().set(ComponentProps::ROTARY_UNIT, CENT_UNIT);

    // Opens a prompt in which the user picks bounds on the waveform editor; the pitch is detected
    // over that range.
    detectButton.onClick = [this] { promptPitchDetection(); };
    detectButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    detectButton.setHelpText("Auto-tune to 440hz (experimental)");
    addAndMakeVisible(detectButton);

    // Sets up one envelope pair. The time rotary is one of the rotaries and gets its style in the
    // loop further down; the curve rotary is not, so its whole setup happens here.
    const auto setUpEnvelope = [this](CustomRotary& time, CustomRotary& curve, juce::LookAndFeel& curveLook)
    {
        time.getProperties().set(ComponentProps::ROTARY_UNIT, TIME_UNIT);
        time.getProperties().set(ComponentProps::ROTARY_GREATER_UNIT, TIME_UNIT_LONG);
        time.textFromValueFunction = envelopeTimeText;
        // Reformats the text box with envelopeTimeText now, rather than only after the next value
        // change.
        time.updateText();
        curve.setLookAndFeel(&curveLook);
        curve.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        // A curve turns over a shorter drag (100 pixels) than the main rotaries (150).
        curve.setMouseDragSensitivity(100);
        curve.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        addAndMakeVisible(curve);
    };
    setUpEnvelope(attackRotary, attackCurveRotary, attackCurveLookAndFeel);
    setUpEnvelope(releaseRotary, releaseCurveRotary, releaseCurveLookAndFeel);

    lofiButton.onIcon = icon(BinaryData::IconLofi_svg);
    lofiButton.setHelpText("\"Lo-fi\" resampling");
    addAndMakeVisible(lofiButton);

    playbackModeButton.leftButton.setHelpText("Clear sound, higher pitches play quicker");
    playbackModeButton.rightButton.setHelpText("High CPU, maintains speed");
    addAndMakeVisible(playbackModeButton);

    // The path goes into a reference-counted object because a juce::var holds such objects by
    // reference count. The rotary's properties therefore keep the icon alive after this local
    // pointer goes out of scope.
    auto speedIcon = juce::ReferenceCountedObjectPtr<ReferenceCountedPath>(new ReferenceCountedPath());
    speedIcon->path = icon(BinaryData::IconSpeed_svg);
    speedRotary.getProperties().set(ComponentProps::ROTARY_ICON, juce::var(speedIcon.get()));
    speedRotary.getProperties().set(ComponentProps::ROTARY_UNIT, SPEED_UNIT);

    loopButton.onIcon = icon(BinaryData::IconLoop_svg);
    loopButton.setHelpText("Loop sample");
    addAndMakeVisible(loopButton);
    loopStartButton.onIcon = icon(BinaryData::IconLoopStart_svg);
    loopStartButton.linkTo(loopButton);
    loopStartButton.setHelpText("Loop with start portion");
    addAndMakeVisible(loopStartButton);
    loopEndButton.onIcon = icon(BinaryData::IconLoopStart_svg);
    // The scale flips the path about x = 0.
    loopEndButton.onIcon.applyTransform(
        juce::AffineTransform::scale(-1.0f, 1.0f)); // the start's mirror image
    loopEndButton.linkTo(loopButton);
    loopEndButton.setHelpText("Loop with release portion");
    addAndMakeVisible(loopEndButton);

    monoButton.onIcon = icon(BinaryData::IconMono_svg);
    monoButton.setHelpText("Mix output to mono");
    addAndMakeVisible(monoButton);

    // The gain slider's look-and-feel is a member declared after it and destroyed before it, which
    // is why the destructor resets it.
    gainSlider.setLookAndFeel(&gainLookAndFeel);
    gainSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    gainSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 0, 0);
    gainSlider.setTextValueSuffix(" " + VOLUME_UNIT);
    gainSlider.setHelpText("Sample gain");
    addAndMakeVisible(gainSlider);

    // These seven share the drag style and text box below; the curve rotaries and the gain slider
    // are set up on their own.
    rotaries = {&semitoneRotary, &waveformSemitoneRotary, &centRotary, &waveformCentRotary,
                &attackRotary,   &releaseRotary,          &speedRotary};
    for (auto* rotary : rotaries)
    {
        rotary->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        rotary->setMouseDragSensitivity(150);
        // The editor hears the presses on the rotary's value text through its own listening to every
        // child, once: listening to the rotary as well would hand the rotary each press twice, and the host
        // an empty gesture before the real one.
        rotary->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 0, 0);
        addAndMakeVisible(rotary);
    }

    addAndMakeVisible(sampleEditor);
    sampleNavigator.setHelpText("Drag or scroll to navigate");
    addAndMakeVisible(sampleNavigator);
    statusLabel.setJustificationType(juce::Justification::centred);
    // Clicks pass through the status text to the waveform editor beneath it.
    statusLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(statusLabel);
    // Children added later sit above earlier ones, so the overlay covers the status label, and the
    // prompt added near the end covers most of the window.
    addAndMakeVisible(editorOverlay);

    {
        const auto recent = pluginState.recentFiles.load();
        // The list is walked from its end because each addition goes to the top of the recent
        // list. A saved a, b, c is added as c, b, a, which leaves a on top again.
        for (int i = recent.size(); --i >= 0;)
            fileSelector.addRecentlyUsedFile(juce::File(recent[i]));
    }
    // A choice in the selector arrives in filenameComponentChanged, which starts the load.
    fileSelector.addListener(this);
    fileSelector.setHelpText("Choose a file");
    addAndMakeVisible(fileSelector);

    waveformModeLabel.setJustificationType(juce::Justification::centred);
    waveformModeLabel.setHelpText("Uses sample bounds as a waveform");
    // Added hidden; nothing in this constructor shows it.
    addChildComponent(waveformModeLabel);

    linkSampleButton.onIcon = icon(BinaryData::IconLinkEnabled_svg);
    linkSampleButton.onClick = [this] { toggleLinkSample(); };
    linkSampleButton.setHelpText("Link preset to file");
    addAndMakeVisible(linkSampleButton);

    playShape = icon(BinaryData::IconPlay_svg);
    // A 10 x 10 rounded square, kept beside playShape as the button's other shape.
    haltShape.addRoundedRectangle(0.0f, 0.0f, 10.0f, 10.0f, 2.0f);
    playButton.setShape(playShape, false, true, false);
    playButton.onClick = [this]
    {
        // The same button halts all voices while any play and starts one otherwise, following the
        // voicesPlaying flag.
        if (voicesPlaying)
            processor.haltVoices();
        else
            processor.playVoice();
    };
    playButton.setHelpText(playHelpText);
    addAndMakeVisible(playButton);

    juce::Path dot;
    dot.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);
    recordButton.setShape(dot, false, true, false);
    // true: with no usable input, the device settings open first and recording starts when they
    // close.
    recordButton.onClick = [this] { startRecording(true); };
    recordButton.setHelpText("Record a sample");
    addAndMakeVisible(recordButton);
    // false: closing the settings from this button does not start a recording.
    deviceSettingsButton.onClick = [this] { promptDeviceSettings(false); };
    deviceSettingsButton.setHelpText("Open input device settings");
    addAndMakeVisible(deviceSettingsButton);
    fitButton.onClick = [this]
    {
        sampleNavigator.fitView();
        // The view change is followed by a UI update through the dummy parameter, as after the
        // device prompt closes.
        uiDummyParam.sendUIUpdate();
    };
    fitButton.setHelpText("Fit viewport to bounds");
    addAndMakeVisible(fitButton);

    pinButton.onIcon = icon(BinaryData::IconPin_svg);
    pinButton.setHelpText("Pin bounds to viewport");
    addAndMakeVisible(pinButton);
    // Added hidden; showFxChanged decides whether the effects panel shows.
    addChildComponent(fxChain);

    // The project's documents travel inside the module. They are Markdown, which reads well as the plain text
    // it is, and every system has a viewer for that.
    logoButton.onClick = [this]
    { showDocument("Tovrel README.txt", BinaryData::README_md, BinaryData::README_mdSize); };
    logoButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    logoButton.setHelpText("Tovrel v" + juce::String(TOVREL_VERSION_STRING));
    addAndMakeVisible(logoButton);
    helpButton.onClick = [this]
    { showDocument("Tovrel FEATURES.txt", BinaryData::FEATURES_md, BinaryData::FEATURES_mdSize); };
    helpButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    helpButton.setHelpText("More help");
    addAndMakeVisible(helpButton);

    // applyDarkMode reads darkMode from the State, not the button's state, and picks the palette
    // from it.
    darkModeButton.onClick = [this] { applyDarkMode(); };
    darkModeButton.onIcon = icon(BinaryData::IconLightMode_svg);
    darkModeButton.offIcon = icon(BinaryData::IconDarkMode_svg);
    darkModeButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(darkModeButton);

    helpLabel.setJustificationType(juce::Justification::centred);
    helpLabel.setHelpText("This is the help text ;)");
    addAndMakeVisible(helpLabel);

    preFxButton.onIcon = icon(BinaryData::IconPreFX_svg);
    preFxButton.setHelpText("Apply FX before Attack/Release");
    addAndMakeVisible(preFxButton);

    showFxButton.onClick = [this] { showFxChanged(); };
    showFxButton.onIcon = icon(BinaryData::IconHideFX_svg);
    showFxButton.offIcon = icon(BinaryData::IconShowFX_svg);
    showFxButton.iconPlacement = juce::Justification::centredRight;
    showFxButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // The first help text follows the saved showFx state; later ones are set elsewhere.
    showFxButton.setHelpText(pluginState.showFx.load() ? "Hide the effects chain" : "Show the effects chain");
    addAndMakeVisible(showFxButton);

    // The order here must match fxEnabled (EQ, reverb, distortion, chorus): index k ties each
    // parameter to its slot. The array holds four names for the four attachments.
    const juce::String fxSwitches[] = {EQ_ENABLED, REVERB_ENABLED, DISTORTION_ENABLED, CHORUS_ENABLED};
    for (size_t k = 0; k < fxEnabledAttachments.size(); ++k)
        fxEnabledAttachments[k] = std::make_unique<juce::ParameterAttachment>(
            *p.apvts.getParameter(fxSwitches[k]),
            [this, k](float value)
            {
                // Any nonzero parameter value counts as switched on.
                fxEnabled[k] = value != 0.0f;
                fxEnablementChanged();
            },
            &p.undoManager);
    // Initial updates run only once all four attachments exist, filling fxEnabled from the current
    // values; until then every slot is false.
    for (auto& attachment : fxEnabledAttachments)
        attachment->sendInitialUpdate();

    // Hidden until promptDeviceSettings shows it inside the prompt.
    addChildComponent(inputDeviceSelector);
    prompt.setHelpText("Click to close");
    addAndMakeVisible(prompt);

    // Runs after every child exists, so lookAndFeelChanged colours each one.
    applyDarkMode();

    // With nested children included, the mouse handlers also run for events over any child, as
    // well as over the editor itself.
    addMouseListener(this, true);
    // Drives timerCallback 60 times a second, which keeps the window in step with the processor.
    startTimerHz(60);
    // Last, so the enablement rules see every control built and coloured.
    enablementChanged();
}

TovrelAudioProcessorEditor::~TovrelAudioProcessorEditor()
{
    // Stopped first, so no timer callback runs while members are being torn down.
    stopTimer();
    // The OpenGL context is detached while the component it renders is still whole.
    openGLContext.detach();
    // Nobody drains the recording queue once the window is gone; a recording still running goes on, and a
    // window opened again shows it from then on.
    processor.deviceRecorder.sendToQueue = false;
    // Their look-and-feels are members built after them, and go first.
    attackCurveRotary.setLookAndFeel(nullptr);
    releaseCurveRotary.setLookAndFeel(nullptr);
    gainSlider.setLookAndFeel(nullptr);
    // Stops selector changes from reaching an editor that is being destroyed.
    fileSelector.removeListener(this);
    // The window's look-and-feel may be the processor's member, which outlives this editor, so the
    // pointer is cleared here.
    setLookAndFeel(nullptr);
}

void TovrelAudioProcessorEditor::showDocument(const juce::String& fileName, const char* text, int size)
{
    // The byte count bounds the decoding, so the embedded data need not end in a zero byte.
    documentViewer->show(fileName, juce::String::fromUTF8(text, size));
}

Colors TovrelAudioProcessorEditor::getTheme() const
{
    return theme;
}

void TovrelAudioProcessorEditor::setTheme(Colors newTheme)
{
    // The theme is stored first because the look-and-feels, enablementChanged and then
    // lookAndFeelChanged all read it. sendLookAndFeelChange comes last; it reaches this editor and
    // its children.
    theme = newTheme;
    customLookAndFeel->setTheme(theme);
    attackCurveLookAndFeel.setTheme(theme);
    releaseCurveLookAndFeel.setTheme(theme);
    gainLookAndFeel.setTheme(theme);
    enablementChanged();
    sendLookAndFeelChange();
}

void TovrelAudioProcessorEditor::applyDarkMode()
{
    const bool dark = pluginState.darkMode.load();
    // The help text names the mode the button switches to, not the current one.
    darkModeButton.setCustomHelpText(dark ? "Light mode" : "Dark mode");
    setTheme(dark ? darkTheme : defaultTheme);
}

void TovrelAudioProcessorEditor::lookAndFeelChanged()
{
    // A quarter-opaque foreground serves as the inner shadow of every themed toggle.
    const auto shadow = theme.foreground.withAlpha(0.25f);
    // Writes a toggle's two colours and shadow and repaints; setting the fields alone does not
    // trigger a redraw.
    const auto colourToggle =
        [&shadow](CustomToggleableButton& button, juce::Colour main, juce::Colour second)
    {
        button.mainColour = main;
        button.secondColour = second;
        button.innerShadow.setColour(0, shadow);
        button.repaint();
    };
    colourToggle(lofiButton, theme.foregroundMuted, theme.inverse);
    for (auto* loop : {&loopButton, &loopStartButton, &loopEndButton})
        colourToggle(*loop, theme.foregroundMuted, theme.loopAccent);
    colourToggle(monoButton, theme.foregroundMuted, theme.inverse);
    colourToggle(linkSampleButton, theme.foreground, theme.secondaryAccent.withAlpha(0.5f));
    colourToggle(pinButton, theme.foreground, theme.secondaryAccent.withAlpha(0.5f));
    // A fully transparent second colour: the dark-mode and show-effects toggles tint nothing when
    // on.
    colourToggle(darkModeButton, theme.foreground, theme.secondaryAccent.withAlpha(0.0f));
    colourToggle(preFxButton, theme.foregroundMuted, theme.inverse);
    colourToggle(showFxButton, theme.foreground, theme.secondaryAccent.withAlpha(0.0f));

    for (auto* button : {&detectButton, &playButton, &deviceSettingsButton, &fitButton})
        button->setShapeColour(theme.foreground);
    recordButton.setShapeColour(theme.accent);
    for (auto* button : {&logoButton, &helpButton})
    {
        button->setShapeColour(theme.foreground);
        button->enablementChanged();
    }

    // Both halves of the playback mode switch take the same pair of colours as the switch's
    // outline and fill.
    for (auto* side : {&playbackModeButton.leftButton, &playbackModeButton.rightButton})
        colourToggle(*side, theme.secondaryAccent, theme.inverse);
    playbackModeButton.outlineColour = theme.secondaryAccent;
    playbackModeButton.secondColour = theme.inverse;
    playbackModeButton.repaint();

    statusLabel.setColour(juce::Label::textColourId, theme.foreground);
    // The status text sits on an 85 % opaque background over the waveform.
    statusLabel.setColour(juce::Label::backgroundColourId, theme.background.withAlpha(0.85f));
    // The waveform-mode label is written in the panel's colour.
    waveformModeLabel.setColour(juce::Label::textColourId, theme.panel);
    sampleNavigator.setColour(CustomLookAndFeel::waveformColourId, theme.foregroundMuted);

    // Everything that sits on a panel is veiled in the panel's colour while disabled.
    juce::Component* onPanel[] = {&tuningLabel,
                                  &attackLabel,
                                  &releaseLabel,
                                  &playbackLabel,
                                  &loopLabel,
                                  &masterLabel,
                                  &semitoneRotary,
                                  &waveformSemitoneRotary,
                                  &centRotary,
                                  &waveformCentRotary,
                                  &detectLabel,
                                  &detectButton,
                                  &attackRotary,
                                  &attackCurveRotary,
                                  &releaseRotary,
                                  &releaseCurveRotary,
                                  &lofiButton,
                                  &playbackModeButton,
                                  &speedRotary,
                                  &loopStartButton,
                                  &loopButton,
                                  &loopEndButton,
                                  &monoButton,
                                  &gainSlider,
                                  &fileSelector,
                                  &linkSampleButton,
                                  &playButton,
                                  &recordButton,
                                  &deviceSettingsButton,
                                  &fitButton,
                                  &pinButton,
                                  &sampleNavigator,
                                  &preFxButton,
                                  &showFxButton};
    // Each listed control gets the panel colour as its backdrop colour.
    for (auto* component : onPanel)
        component->setColour(CustomLookAndFeel::backdropColourId, theme.panel);
}
