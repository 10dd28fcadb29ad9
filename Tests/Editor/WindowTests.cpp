// The editor in a real window (run on a virtual X display): files dragged over it arrive through the window
// system's drag-and-drop path, which picks the component under the mouse that takes them, and a drag on a
// control is delivered through the component tree, as the host sees it.

#include "EditorRig.h"

namespace
{
/** The editor on the desktop, a sample loaded. */
struct WindowedEditor : public EditorRig
{
    WindowedEditor()
    {
        testsupport::ignoreXErrors();
        editor->setSize(1200, 600);
        editor->addToDesktop(0);
        editor->setVisible(true);
        testsupport::pumpMessages(100);
    }
    ~WindowedEditor() { editor->removeFromDesktop(); }

    /** The files drag over `point` of the window, then drop there. */
    void dragAndDrop(const juce::StringArray& files, juce::Point<int> point)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = point;
        auto* peer = editor->getPeer();
        peer->handleDragMove(info);
        hovering = editor->statusLabel.isVisible() ? editor->statusLabel.getText() : juce::String();
        framed = editor->statusLabel.findColour(juce::Label::outlineColourId).getAlpha() == 255;
        peer->handleDragDrop(info);
    }

    juce::String hovering;
    bool framed = false;
};

struct DropPlace
{
    const char* name;
    juce::Component& (*component)(TovrelAudioProcessorEditor&);
};

const DropPlace dropPlaces[] = {
    {"the file selector bar",
     [](TovrelAudioProcessorEditor& e) -> juce::Component& { return e.fileSelector; }},
    {"the waveform", [](TovrelAudioProcessorEditor& e) -> juce::Component& { return e.sampleEditor; }},
};
} // namespace

TEST(DropOnTheWindow, AnywhereTheFramedTextShowsAndTheFirstLoadableFileLoads)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // A file drag makes JUCE build its dragging-hand cursor from a GIF, whose decoder reads its code table at
    // index -2, which UndefinedBehaviorSanitizer stops at; the plain build runs this test.
    GTEST_SKIP() << "JUCE's GIF decoder for the dragging cursor stops the sanitizer";
#endif
#endif
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no X display";
    for (const auto& place : dropPlaces)
    {
        SCOPED_TRACE(place.name);
        WindowedEditor rig;
        ASSERT_TRUE(rig.loadTone());
        const auto notes = rig.temp.file("notes.txt");
        ASSERT_TRUE(notes.replaceWithText("not a sound"));
        const auto sound = rig.temp.file("a.wav");
        ASSERT_TRUE(hostkit::writeWav(sound, hostkit::pluckedTone(44100.0), 44100.0));

        const auto point = place.component(*rig.editor).getBounds().getCentre();
        ASSERT_EQ(rig.editor->getComponentAt(point)->findParentComponentOfClass<FileSelector>() != nullptr,
                  &place.component(*rig.editor) == &rig.editor->fileSelector)
            << "the point lies on the component";
        rig.dragAndDrop({notes.getFullPathName(), sound.getFullPathName()}, point);
        EXPECT_EQ(rig.hovering, "Replace sample");
        EXPECT_TRUE(rig.framed);

        EXPECT_TRUE(testsupport::pumpUntil(
            [&]
            {
                return rig.processor->pluginState.filePath.load() == sound.getFullPathName() &&
                       !rig.processor->sampleLoader.isLoading.load();
            },
            10000));
        rig.tick();
        EXPECT_FALSE(rig.editor->fileDragActive);
        EXPECT_FALSE(rig.editor->statusLabel.isVisible());
    }
}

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
