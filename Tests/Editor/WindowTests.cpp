// The editor in a real window (run on a virtual X display): files dragged over it arrive through the window
// system's drag-and-drop path, which picks the component under the mouse that takes them.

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
