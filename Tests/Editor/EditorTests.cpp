// The editor built from the processor without a display: its size rules, its look-and-feel and palette (also
// with a second instance open), its bindings to the parameters, and snapshots of the whole window.

#include "BinaryData.h"
#include "EditorRig.h"

#include <thread>

namespace
{
using testsupport::colourNear;
using testsupport::pixelAt;

// A saved window size written into the plugin state, and the size the editor is expected to open
// at.
struct SizeCase
{
    int savedWidth, savedHeight;
    int width, height;
};

// Without a display the screen counts as 2000 x 1600.
const SizeCase sizeCases[] = {
    {0, 0, 800, 400},         {249, 300, 800, 400},  {250, 200, 250, 200},   {1600, 800, 1600, 800},
    {2000, 1600, 2000, 1600}, {2001, 800, 800, 400}, {1000, 1601, 800, 400}, {300, 199, 800, 400},
};

class SavedSize : public ::testing::TestWithParam<SizeCase>
{
};

// From the table, {249, 300} opens at the default 800 x 400 because its width is under the 250
// minimum, though its height fits. {300, 199} fails the same way on height. {2001, 800} and {1000,
// 1601} each pass the 2000 x 1600 screen by one pixel. {250, 200} and {2000, 1600} sit exactly on
// the limits and are kept. {0, 0} falls back to the default.
TEST_P(SavedSize, OpensAtTheSavedSizeWhenItFitsTheScreen)
{
    const auto& c = GetParam();
    EditorRig rig(
        [&](TovrelAudioProcessor& p)
        {
            p.pluginState.width.store(c.savedWidth);
            p.pluginState.height.store(c.savedHeight);
        });
    EXPECT_EQ(rig.editor->getWidth(), c.width);
    EXPECT_EQ(rig.editor->getHeight(), c.height);
    // The size it opened at is what the next window opens with.
    EXPECT_EQ(rig.processor->pluginState.width.load(), c.width);
    EXPECT_EQ(rig.processor->pluginState.height.load(), c.height);

    // The resize limits match the rule above: the minimum is the smallest saved size that is kept
    // and the maximum is the headless screen, so a drag cannot reach a size that the next opening
    // would throw away.
    auto* constrainer = rig.editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 250);
    EXPECT_EQ(constrainer->getMinimumHeight(), 200);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1600);
    EXPECT_TRUE(rig.editor->isResizable());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SavedSize, ::testing::ValuesIn(sizeCases));

/** A point of the content that nothing covers: between the header and the waveform panels. */
juce::Point<float> bareBackground(const TovrelAudioProcessorEditor& editor)
{
    // The point is taken from the layout, three pixels down from the waveform editor's top edge at
    // its centre, so it follows the parts whatever size the editor is drawn at.
    const auto& L = editor.getLayout();
    return {(float)L.sampleEditor.getCentreX(), (float)L.sampleEditor.getY() + 3.0f};
}

// Each palette gets a fresh rig, so the window has never had setTheme called and can only have
// taken its colours from the saved darkMode flag.
TEST(Palette, TheSavedPaletteShowsFromTheFirstFrame)
{
    for (const bool dark : {false, true})
    {
        EditorRig rig([&](TovrelAudioProcessor& p) { p.pluginState.darkMode.store(dark); });
        const auto expected = dark ? darkTheme : defaultTheme;
        EXPECT_EQ(rig.editor->getTheme(), expected);
        const auto image = rig.render(1200, 600);
        EXPECT_TRUE(colourNear(pixelAt(image, bareBackground(*rig.editor)), expected.background));
        EXPECT_TRUE(colourNear(pixelAt(image, {600.0f, 2.0f}), expected.panel)); // the header
    }
}

// setTheme on the editor reaches the processor's look-and-feel, and switching back shows the
// change works in both directions.
TEST(Palette, SwitchingRecoloursTheWindow)
{
    EditorRig rig;
    rig.editor->setTheme(darkTheme);
    EXPECT_EQ(rig.processor->lookAndFeel.getTheme(), darkTheme);
    const auto image = rig.render(1200, 600);
    EXPECT_TRUE(colourNear(pixelAt(image, bareBackground(*rig.editor)), darkTheme.background));
    rig.editor->setTheme(defaultTheme);
    const auto light = rig.render(1200, 600);
    EXPECT_TRUE(colourNear(pixelAt(light, bareBackground(*rig.editor)), defaultTheme.background));
}

TEST(Palette, TwoInstancesKeepTheirOwnLookAndFeelAndPalette)
{
    EditorRig dark([](TovrelAudioProcessor& p) { p.pluginState.darkMode.store(true); });
    {
        // A second instance opens its window: the process's default look-and-feel becomes its own.
        EditorRig light;
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &light.processor->lookAndFeel);
        // The dark editor and its file selector must point at their own look-and-feel; if they
        // used the process default they would now take the light instance's palette.
        EXPECT_EQ(&dark.editor->getLookAndFeel(), &dark.processor->lookAndFeel);
        EXPECT_EQ(&dark.editor->fileSelector.getLookAndFeel(), &dark.processor->lookAndFeel);

        const auto image = dark.render(1200, 600);
        EXPECT_TRUE(colourNear(pixelAt(image, bareBackground(*dark.editor)), darkTheme.background));
        EXPECT_EQ(dark.processor->lookAndFeel.getTheme(), darkTheme);
        EXPECT_EQ(light.processor->lookAndFeel.getTheme(), defaultTheme);
    }
    // The other instance is gone, with its look-and-feel: the default is JUCE's own again, and this window
    // still draws with its own.
    EXPECT_NE(dynamic_cast<CustomLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()),
              &dark.processor->lookAndFeel);
    EXPECT_EQ(&dark.editor->fileSelector.getLookAndFeel(), &dark.processor->lookAndFeel);
    const auto image = dark.render(1200, 600);
    EXPECT_TRUE(colourNear(pixelAt(image, bareBackground(*dark.editor)), darkTheme.background));
    // The status label's text colour must also come from the dark palette, not only the painted
    // background.
    EXPECT_TRUE(
        colourNear(dark.editor->statusLabel.findColour(juce::Label::textColourId), darkTheme.foreground));
}

/** Counts the gestures a parameter's host sees. */
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    // Registers on construction and deregisters on destruction, so it counts only while in scope
    // and must not outlive the parameter it listens to.
    explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
    juce::AudioProcessorParameter& parameter;
    int changes = 0, begun = 0, ended = 0;
};

// Pairs a parameter ID with a pointer to the editor member that shows it, so one loop can test
// every binding; the member is reached with .* on the editor.
struct RotaryBinding
{
    const char* parameter;
    CustomRotary TovrelAudioProcessorEditor::*rotary;
};

const RotaryBinding rotaryBindings[] = {
    {"Semitone Tuning", &TovrelAudioProcessorEditor::semitoneRotary},
    {"Cent Tuning", &TovrelAudioProcessorEditor::centRotary},
    {"Waveform Semitone Tuning", &TovrelAudioProcessorEditor::waveformSemitoneRotary},
    {"Waveform Cent Tuning", &TovrelAudioProcessorEditor::waveformCentRotary},
    {"Attack Time", &TovrelAudioProcessorEditor::attackRotary},
    {"Attack Curve Shape", &TovrelAudioProcessorEditor::attackCurveRotary},
    {"Release Time", &TovrelAudioProcessorEditor::releaseRotary},
    {"Release Curve Shape", &TovrelAudioProcessorEditor::releaseCurveRotary},
    {"Playback Speed", &TovrelAudioProcessorEditor::speedRotary},
    {"Sample Gain", &TovrelAudioProcessorEditor::gainSlider},
};

TEST(Bindings, EveryRotaryShowsTheHostsChangeAndSendsADragAsOneGesture)
{
    EditorRig rig;
    rig.editor->setSize(1600, 800);
    ASSERT_TRUE(rig.loadSignal(2, 48000));
    // The speed only counts in Bungee playback.
    rig.processor->apvts.getParameter("Playback Mode")->setValueNotifyingHost(1.0f);
    // The mode change reaches the controls on the message thread, so messages are pumped before
    // the rig ticks and the enabled checks run.
    testsupport::pumpMessages(20);
    rig.tick();
    for (const auto& binding : rotaryBindings)
    {
        SCOPED_TRACE(binding.parameter);
        auto& rotary = (*rig.editor).*binding.rotary;
        ASSERT_TRUE(rotary.isEnabled());
        auto* parameter = rig.processor->apvts.getParameter(binding.parameter);
        ASSERT_NE(parameter, nullptr);

        // The host moves the parameter: the control follows (the attachment updates on the message thread).
        parameter->setValueNotifyingHost(0.8f);
        testsupport::pumpMessages(20);
        // 0.8 is on the parameter's 0-to-1 scale, so the rotary's value is turned into a
        // proportion of its own range before comparing; 0.02 leaves room for rounding.
        EXPECT_NEAR(rotary.valueToProportionOfLength(rotary.getValue()), 0.8, 0.02);

        // The user drags the control: the host sees one gesture.
        GestureCounter counter(*parameter);
        const auto centre = rotary.getLocalBounds().getCentre().toFloat();
        // The drag steps 8 pixels left and 8 down five times, ending 40 x 40 from the centre where
        // the button is released; all of it must arrive as one begin and one end.
        rotary.mouseDown(testsupport::mouseEventAt(rotary, centre));
        for (int step = 1; step <= 5; ++step)
            rotary.mouseDrag(testsupport::mouseEventAt(rotary,
                                                       centre + juce::Point<float>(-8.0f * step, 8.0f * step),
                                                       juce::ModifierKeys::leftButtonModifier, 1, true));
        rotary.mouseUp(testsupport::mouseEventAt(rotary, centre + juce::Point<float>(-40.0f, 40.0f),
                                                 juce::ModifierKeys::noModifiers, 1, true));
        EXPECT_EQ(counter.begun, 1);
        EXPECT_EQ(counter.ended, 1);
        EXPECT_GT(counter.changes, 0);
        // Moving down and left lowers the value, so it must finish below the 0.8 the host set.
        EXPECT_LT(parameter->getValue(), 0.8f);
    }
}

TEST(Bindings, TogglesSendOneGestureAndStateSwitchesOneUndoPoint)
{
    EditorRig rig;
    rig.editor->setSize(1600, 800);
    ASSERT_TRUE(rig.loadTone());
    struct Case
    {
        const char* parameter;
        CustomToggleableButton TovrelAudioProcessorEditor::*button;
    };
    for (const auto& [parameter, button] : {Case{"Lo-fi Resampling", &TovrelAudioProcessorEditor::lofiButton},
                                            Case{"Loop", &TovrelAudioProcessorEditor::loopButton},
                                            Case{"Mono Output", &TovrelAudioProcessorEditor::monoButton}})
    {
        SCOPED_TRACE(parameter);
        // A new counter for each toggle, so each click's one begun and one ended gesture are
        // counted apart.
        GestureCounter counter(*rig.processor->apvts.getParameter(parameter));
        EditorRig::click((*rig.editor).*button);
        EXPECT_EQ(counter.begun, 1);
        EXPECT_EQ(counter.ended, 1);
        EXPECT_EQ(rig.processor->apvts.getParameter(parameter)->getValue(), 1.0f);
    }

    // The palette switch: the State field, one undo point, the help text and the colours.
    GestureCounter update(*rig.processor->apvts.getParameter("UI Update"));
    // The click stores darkMode in the state and starts one gesture on the "UI Update" parameter;
    // only begun is checked here.
    EditorRig::click(rig.editor->darkModeButton);
    EXPECT_TRUE(rig.processor->pluginState.darkMode.load());
    EXPECT_EQ(update.begun, 1);
    EXPECT_EQ(rig.editor->getTheme(), darkTheme);
    // The help text names what the next click would do, here going back to the light palette.
    EXPECT_EQ(rig.editor->darkModeButton.getHelpText(), "Light mode");
}

TEST(Bindings, ShowingTheEffectsGrowsAWindowWhoseContentFillsItsHeight)
{
    EditorRig rig;
    rig.editor->setSize(1600, 800);
    ASSERT_TRUE(rig.loadTone());
    // R scales a figure drawn for a content width of 1999 to the current one, so at 1600 wide the
    // panel's 384 becomes roughly 384 x 1600 / 1999, about 307 pixels.
    const int panel = rig.editor->getLayout().R(384);
    EditorRig::click(rig.editor->showFxButton);
    EXPECT_TRUE(rig.processor->pluginState.showFx.load());
    // Showing the effects adds the panel's height to the window instead of squeezing the content;
    // hiding them takes exactly that height away again.
    EXPECT_EQ(rig.editor->getHeight(), 800 + panel);
    EXPECT_TRUE(rig.editor->fxChain.isVisible());
    EXPECT_EQ(rig.editor->showFxButton.getHelpText(), "Hide the effects chain");
    EditorRig::click(rig.editor->showFxButton);
    EXPECT_EQ(rig.editor->getHeight(), 800);
    EXPECT_FALSE(rig.editor->fxChain.isVisible());

    // A window with bands above and below keeps its size and makes room inside.
    rig.editor->setSize(800, 1200);
    EditorRig::click(rig.editor->showFxButton);
    // At 800 x 1200 the content is letterboxed with spare height, so the panel takes room from the
    // bands and the window keeps its 1200.
    EXPECT_EQ(rig.editor->getHeight(), 1200);
    EXPECT_TRUE(rig.editor->fxChain.isVisible());
}

TEST(Bindings, TheEffectsButtonsHelpFollowsTheStateFromTheFirstFrame)
{
    for (const bool shown : {false, true})
    {
        EditorRig rig([&](TovrelAudioProcessor& p) { p.pluginState.showFx.store(shown); });
        auto& editor = *rig.editor;
        // The text names the action a click would take, so it is the opposite of the state shown.
        const auto expected = shown ? "Hide the effects chain" : "Show the effects chain";
        // What the help line shows with the mouse over the button, before any tick or click.
        editor.mouseMove(testsupport::mouseEventAt(editor.showFxButton, {5.0f, 5.0f}, {}));
        EXPECT_EQ(editor.helpLabel.getText(), expected) << shown;

        // The host restores the other setting (from a thread of its own): the text follows.
        std::thread([&] { rig.processor->pluginState.showFx.store(!shown); }).join();
        // The join only ensures the store finished; the button follows on the message thread, so
        // messages are pumped until its toggle flips, and the assertion stops the test before
        // stale text is read.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return editor.showFxButton.getToggleState() != shown; }));
        editor.mouseMove(testsupport::mouseEventAt(editor.showFxButton, {5.0f, 5.0f}, {}));
        EXPECT_EQ(editor.helpLabel.getText(), shown ? "Show the effects chain" : "Hide the effects chain");
    }
}

/** Records the documents the window would show. */
struct RecordedDocuments : public DocumentViewer
{
    // Records instead of opening anything and reports success, keeping the call order so the first
    // entry comes from the first click.
    bool show(const juce::String& fileName, const juce::String& text) override
    {
        shown.emplace_back(fileName, text);
        return true;
    }
    std::vector<std::pair<juce::String, juce::String>> shown;
};

TEST(Documents, TheLogoShowsTheReadMeAndHelpTheFeaturePageFromTheModule)
{
    EditorRig rig;
    auto recorded = std::make_unique<RecordedDocuments>();
    // The reference is taken before the move; the recorder itself lives on inside the editor, so
    // the vector stays valid for as long as the editor does.
    auto& shown = recorded->shown;
    rig.editor->documentViewer = std::move(recorded);

    EditorRig::click(rig.editor->logoButton);
    EditorRig::click(rig.editor->helpButton);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "Tovrel README.txt");
    // The shown text must be the module's embedded README decoded as UTF-8, while the name it is
    // shown under ends in .txt.
    EXPECT_EQ(shown[0].second, juce::String::fromUTF8(BinaryData::README_md, BinaryData::README_mdSize));
    EXPECT_TRUE(shown[0].second.startsWith("# Tovrel"));
    EXPECT_EQ(shown[1].first, "Tovrel FEATURES.txt");
    EXPECT_EQ(shown[1].second, juce::String::fromUTF8(BinaryData::FEATURES_md, BinaryData::FEATURES_mdSize));
}

TEST(Documents, WithoutADisplayNothingIsWrittenOrOpened)
{
    // The check only means something without a display, so it is skipped when a primary display
    // exists.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        GTEST_SKIP() << "a display is attached";
    const auto file = SystemDocumentViewer::folder().getChildFile("Tovrel headless check.txt");
    file.deleteFile();
    // Headless, show must report failure and write nothing into the viewer's folder.
    EXPECT_FALSE(SystemDocumentViewer().show(file.getFileName(), "text"));
    EXPECT_FALSE(file.exists());
}

TEST(Palette, EveryControlOnAPanelIsVeiledInThePanelsColour)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const juce::Component* onPanel[] = {&e.tuningLabel,
                                        &e.attackLabel,
                                        &e.releaseLabel,
                                        &e.playbackLabel,
                                        &e.loopLabel,
                                        &e.masterLabel,
                                        &e.semitoneRotary,
                                        &e.waveformSemitoneRotary,
                                        &e.centRotary,
                                        &e.waveformCentRotary,
                                        &e.detectLabel,
                                        &e.detectButton,
                                        &e.attackRotary,
                                        &e.attackCurveRotary,
                                        &e.releaseRotary,
                                        &e.releaseCurveRotary,
                                        &e.lofiButton,
                                        &e.playbackModeButton,
                                        &e.speedRotary,
                                        &e.loopStartButton,
                                        &e.loopButton,
                                        &e.loopEndButton,
                                        &e.monoButton,
                                        &e.gainSlider,
                                        &e.fileSelector,
                                        &e.linkSampleButton,
                                        &e.playButton,
                                        &e.recordButton,
                                        &e.deviceSettingsButton,
                                        &e.fitButton,
                                        &e.pinButton,
                                        &e.sampleNavigator,
                                        &e.preFxButton,
                                        &e.showFxButton};
    // The count pins the list at 34, so adding or dropping an entry fails here before any colour
    // check.
    ASSERT_EQ(std::size(onPanel), 34u);
    // The dark palette is applied first, so the light pass shows that each colour is replaced on a
    // switch and not only set once.
    for (const auto& palette : {darkTheme, defaultTheme})
    {
        e.setTheme(palette);
        for (const auto* component : onPanel)
        {
            // The backdrop colour must be set on the component itself, not only found through its
            // parents or look-and-feel.
            EXPECT_TRUE(component->isColourSpecified(CustomLookAndFeel::backdropColourId));
            EXPECT_EQ(component->findColour(CustomLookAndFeel::backdropColourId), palette.panel);
        }
    }
}

TEST(Bindings, TheEnvelopeTimesReadAsMillisecondsThenSeconds)
{
    EditorRig rig;
    auto& attack = rig.editor->attackRotary;
    // 249.6 and 999.4 round to whole milliseconds, giving "250" and "999". 999.6 rounds up to
    // "1000" yet stays in milliseconds, so the switch to seconds depends on the value being at
    // least 1000 before rounding. 1000 and 1500 read "1.0" and "1.5", with one decimal.
    const std::pair<double, const char*> cases[] = {
        {249.6, "250"}, {999.4, "999"}, {999.6, "1000"}, {1000.0, "1.0"}, {1500.0, "1.5"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(attack.getTextFromValue(value), text) << value;
    rig.processor->apvts.getParameter("Attack Time")
        ->setValueNotifyingHost(rig.processor->apvts.getParameter("Attack Time")->convertTo0to1(1500.0f));
    testsupport::pumpMessages(20);
    EXPECT_EQ(attack.getCustomHelpText(), "Attack Time: 1.5 sec");
}

TEST(Lifetime, ClosingAndReopeningKeepsSizeAndPalette)
{
    EditorRig rig([](TovrelAudioProcessor& p) { p.pluginState.darkMode.store(true); });
    rig.editor->setSize(1400, 700);
    // Only the editor is destroyed; the processor and its state stay, and open builds a new editor
    // that must read the size and palette back from them.
    rig.editor.reset();
    rig.open();
    EXPECT_EQ(rig.editor->getWidth(), 1400);
    EXPECT_EQ(rig.editor->getHeight(), 700);
    EXPECT_EQ(rig.editor->getTheme(), darkTheme);
}

TEST(Layout, ResizingTwiceMovesNothing)
{
    EditorRig rig;
    // 1600 x 300 is letterboxed, with bands left and right.
    rig.editor->setSize(1600, 300);
    std::vector<juce::Rectangle<int>> first;
    for (auto* child : rig.editor->getChildren())
        first.push_back(child->getBounds());
    rig.editor->resized();
    rig.editor->resized();
    size_t i = 0;
    for (auto* child : rig.editor->getChildren())
        EXPECT_EQ(child->getBounds(), first[i++]) << child->getName();
}

TEST(Snapshots, DefaultAndLargeInBothPalettesWithAndWithoutTheEffectsPanel)
{
    // Two columns for eight snapshots: both effects settings, both palettes and two sizes, each in
    // a fresh rig.
    testsupport::ContactSheet sheet(2);
    for (const bool showFx : {false, true})
        for (const bool dark : {false, true})
            for (auto [w, h] : {std::pair{800, 400}, {1600, 800}})
            {
                EditorRig rig(
                    [&](TovrelAudioProcessor& p)
                    {
                        p.pluginState.darkMode.store(dark);
                        p.pluginState.showFx.store(showFx);
                    });
                rig.editor->setSize(w, h);
                ASSERT_TRUE(rig.loadTone());
                // For example, effects shown in the dark palette at 1600 x 800 gives
                // "editor/fx-dark-1600x800".
                const auto name = juce::String("editor/") + (showFx ? "fx-" : "") +
                                  (dark ? "dark-" : "light-") + juce::String(w) + "x" + juce::String(h);
                const auto image = testsupport::snapshot(*rig.editor, name, w, h);
                sheet.add(image, name);

                const auto& L = rig.editor->getLayout();
                const auto theme = dark ? darkTheme : defaultTheme;
                EXPECT_TRUE(colourNear(pixelAt(image, {(float)L.header.getCentreX(), 2.0f}), theme.panel));
                EXPECT_EQ(rig.editor->fxChain.isVisible(), showFx);
                EXPECT_TRUE(rig.editor->sampleNavigator.isVisible());
                // With a tone loaded, the navigator shows and the status prompt is hidden.
                EXPECT_FALSE(rig.editor->statusLabel.isVisible());
            }
    sheet.write("editor/loaded-sheet");
}

TEST(Snapshots, EmptyWindowInBothPalettes)
{
    testsupport::ContactSheet sheet(2);
    for (const bool dark : {false, true})
        for (auto [w, h] : {std::pair{800, 400}, {1600, 800}})
        {
            // Nothing is loaded here, so the status label shows its prompt; names run like
            // "editor/empty-light-800x400".
            EditorRig rig([&](TovrelAudioProcessor& p) { p.pluginState.darkMode.store(dark); });
            const auto name = juce::String("editor/empty-") + (dark ? "dark-" : "light-") + juce::String(w) +
                              "x" + juce::String(h);
            sheet.add(testsupport::snapshot(*rig.editor, name, w, h), name);
            EXPECT_TRUE(rig.editor->statusLabel.isVisible());
            EXPECT_EQ(rig.editor->statusLabel.getText(), "Drop a sample!");
        }
    sheet.write("editor/empty-sheet");
}
} // namespace
