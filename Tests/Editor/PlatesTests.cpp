// The plates of the editor's toggles: outline, corners and the room around each icon follow the content
// width at every layout; drawn, the outlines are as thick as set, the loop toggles read as one segmented
// control and every icon keeps its insets. Snapshots of the header and the footer in both palettes.

#include "EditorRig.h"

#include <cmath>

namespace
{
using Corners = CustomToggleableButton::Corners;
using Editor = TovrelAudioProcessorEditor;

/** A plate as the layout sets it. Sizes are units of the content width (1999 across), unrounded unless
    `roundedInsets` says the insets are rounded to whole pixels; `asBuilt` keeps the outline and the corners
    the button was built with (1 pixel, square). */
struct PlateRow
{
    const char* name;
    CustomToggleableButton Editor::*button;
    double outline, corner;
    Corners corners;
    double left, right, top, bottom;
    bool roundedInsets = false;
    bool asBuilt = false;
};

constexpr Corners all{true, true, true, true};
constexpr Corners leftEnd{true, false, true, false};
constexpr Corners rightEnd{false, true, false, true};

const PlateRow plateRows[] = {
    {"lofiButton", &Editor::lofiButton, 2.5, 6, all, 12, 12, 12, 12},
    {"loopStartButton", &Editor::loopStartButton, 2.5, 6, leftEnd, 8, 4, 7.5, 7.5},
    {"loopButton", &Editor::loopButton, 2.5, 0, all, 13, 13, 13, 13},
    {"loopEndButton", &Editor::loopEndButton, 2.5, 6, rightEnd, 4, 8, 7.5, 7.5},
    {"monoButton", &Editor::monoButton, 2.5, 6, all, 12, 12, 12, 12},
    {"preFxButton", &Editor::preFxButton, 2.5, 6, all, 11, 11, 11, 11},
    {"linkSampleButton", &Editor::linkSampleButton, 0, 5, all, 3, 3, 3, 3},
    {"pinButton", &Editor::pinButton, 0, 5, all, 5, 5, 5, 5},
    {"showFxButton", &Editor::showFxButton, 0, 0, all, 0, 0, 19, 19, true, true},
};

/** A window whose content rectangle is the whole window, `width` wide. */
struct Window
{
    int width, height;
};

class Plates : public ::testing::TestWithParam<Window>
{
};

TEST_P(Plates, EveryToggleGetsItsPlateScaledToTheContentWidth)
{
    const auto window = GetParam();
    EditorRig rig;
    rig.editor->setSize(window.width, window.height);
    ASSERT_EQ(rig.editor->getConstrainedBounds().getWidth(), window.width);

    const double u = window.width / 1999.0;
    const auto R = [u](double k) { return (double)std::lround(k * u); };
    for (const auto& row : plateRows)
    {
        SCOPED_TRACE(row.name);
        const auto& button = (*rig.editor).*(row.button);
        const auto inset = [&](double k) { return row.roundedInsets ? R(k) : k * u; };
        EXPECT_NEAR(button.outlineThickness, row.asBuilt ? 1.0 : row.outline * u, 1e-4);
        EXPECT_NEAR(button.cornerSize, row.asBuilt ? 0.0 : row.corner * u, 1e-4);
        EXPECT_EQ(button.roundedCorners.topLeft, row.corners.topLeft);
        EXPECT_EQ(button.roundedCorners.topRight, row.corners.topRight);
        EXPECT_EQ(button.roundedCorners.bottomLeft, row.corners.bottomLeft);
        EXPECT_EQ(button.roundedCorners.bottomRight, row.corners.bottomRight);
        EXPECT_NEAR(button.iconInsets.left, inset(row.left), 1e-4);
        EXPECT_NEAR(button.iconInsets.right, inset(row.right), 1e-4);
        EXPECT_NEAR(button.iconInsets.top, inset(row.top), 1e-4);
        EXPECT_NEAR(button.iconInsets.bottom, inset(row.bottom), 1e-4);
    }

    const auto& choice = rig.editor->playbackModeButton;
    EXPECT_NEAR(choice.outlineThickness, 2.5 * u, 1e-4);
    EXPECT_NEAR(choice.cornerSize, 6 * u, 1e-4);
}

TEST_P(Plates, APlateFollowsTheWindowWhenItIsResized)
{
    const auto window = GetParam();
    EditorRig rig;
    rig.editor->setSize(window.width, window.height);
    rig.editor->setSize(window.width / 2, window.height / 2);
    const double u = rig.editor->getConstrainedBounds().getWidth() / 1999.0;
    EXPECT_NEAR(rig.editor->lofiButton.outlineThickness, 2.5 * u, 1e-4);
    EXPECT_NEAR(rig.editor->loopStartButton.iconInsets.left, 8 * u, 1e-4);
    EXPECT_NEAR(rig.editor->playbackModeButton.cornerSize, 6 * u, 1e-4);
}

// 1999 wide, a unit is a pixel; 1000 wide, the figures round differently (R(19) = 10, not 9.5).
INSTANTIATE_TEST_SUITE_P(ContentWidths, Plates, ::testing::Values(Window{1999, 1000}, Window{1000, 500}));

/** The component painted alone, on nothing: its alpha says where it draws. */
juce::Image alone(juce::Component& component)
{
    return testsupport::renderComponent(component, component.getWidth(), component.getHeight());
}

float alphaAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getFloatAlpha();
}

/** An editor 1999 pixels wide (a unit is a pixel) with a sample loaded and an effect on, so that every
    toggle is enabled. */
struct DesignRig : EditorRig
{
    DesignRig()
    {
        editor->setSize(1999, 1000);
        EXPECT_TRUE(loadTone());
        set(PluginParameters::REVERB_ENABLED, true);
        tick();
    }

    void set(const juce::String& parameterID, bool on)
    {
        processor->apvts.getParameter(parameterID)->setValueNotifyingHost(on ? 1.0f : 0.0f);
        testsupport::pumpMessages(20);
    }
};

TEST(PlateDrawing, OutlinesAreTwoAndAHalfUnitsThick)
{
    DesignRig rig;
    for (auto* button : {&rig.editor->lofiButton, &rig.editor->monoButton, &rig.editor->preFxButton})
    {
        ASSERT_TRUE(button->isEnabled());
        ASSERT_FALSE(button->isShownOn());
        const auto image = alone(*button);
        const int w = image.getWidth(), h = image.getHeight(), cx = w / 2, cy = h / 2;
        // The stroke lies 0.4 to 2.9 pixels in from each edge: the second pixel is covered, the fourth is
        // not.
        for (auto [x, y] : {std::pair{1, cy}, {w - 2, cy}, {cx, 1}, {cx, h - 2}})
            EXPECT_GT(alphaAt(image, x, y), 0.95f) << x << "," << y << " of " << w << "x" << h;
        for (auto [x, y] : {std::pair{2, cy}, {w - 3, cy}, {cx, 2}, {cx, h - 3}})
            EXPECT_GT(alphaAt(image, x, y), 0.8f) << x << "," << y << " of " << w << "x" << h;
        for (auto [x, y] : {std::pair{3, cy}, {w - 4, cy}, {cx, 3}, {cx, h - 4}})
            EXPECT_LT(alphaAt(image, x, y), 0.05f) << x << "," << y << " of " << w << "x" << h;
    }
}

TEST(PlateDrawing, TheLoopTogglesAreOneSegmentedControlWithRoundedOuterEnds)
{
    DesignRig rig;
    for (const auto& id : {PluginParameters::IS_LOOPING, PluginParameters::LOOPING_HAS_START,
                           PluginParameters::LOOPING_HAS_END})
        rig.set(id, true);

    struct Segment
    {
        CustomToggleableButton* button;
        bool leftRounded, rightRounded;
    };
    for (const auto& s :
         {Segment{&rig.editor->loopStartButton, true, false}, Segment{&rig.editor->loopButton, false, false},
          Segment{&rig.editor->loopEndButton, false, true}})
    {
        ASSERT_TRUE(s.button->isShownOn());
        const auto image = alone(*s.button);
        const int w = image.getWidth(), h = image.getHeight();
        // A rounded corner of 6 leaves the pixel one in from the corner bare; a square one covers it.
        const auto corner = [&](int x, int y, bool rounded)
        {
            if (rounded)
                EXPECT_LT(alphaAt(image, x, y), 0.05f) << x << "," << y << " of " << w << "x" << h;
            else
                EXPECT_GT(alphaAt(image, x, y), 0.95f) << x << "," << y << " of " << w << "x" << h;
        };
        corner(1, 1, s.leftRounded);
        corner(1, h - 2, s.leftRounded);
        corner(w - 2, 1, s.rightRounded);
        corner(w - 2, h - 2, s.rightRounded);
    }
    // The segments are 6 units apart and equally tall.
    const auto& L = rig.editor->getLayout();
    EXPECT_EQ(rig.editor->loopButton.getX() - rig.editor->loopStartButton.getRight(), 6);
    EXPECT_EQ(rig.editor->loopEndButton.getX() - rig.editor->loopButton.getRight(), 6);
    EXPECT_EQ(L.loopStartButton.getHeight(), L.loopEndButton.getHeight());
}

TEST(PlateDrawing, ThePlaybackModeChoiceHasAThickRoundedOutline)
{
    DesignRig rig;
    auto& choice = rig.editor->playbackModeButton;
    const auto image = alone(choice);
    const int w = image.getWidth(), h = image.getHeight();
    // Over the side that is not selected only the outline draws: two and a half pixels of it.
    const int x = choice.leftButton.getToggleState() ? 3 * w / 4 : w / 4;
    EXPECT_GT(alphaAt(image, x, 1), 0.95f);
    EXPECT_GT(alphaAt(image, x, h - 2), 0.95f);
    EXPECT_LT(alphaAt(image, x, 4), 0.05f);
    EXPECT_LT(alphaAt(image, x, h - 5), 0.05f);
    // Rounded corners of 6 leave the corner pixels bare.
    for (auto [cx, cy] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_LT(alphaAt(image, cx, cy), 0.05f) << cx << "," << cy;
}

/** The bounds of the pixels the icon draws: the button painted with and without its icons, compared. */
juce::Rectangle<int> drawnIcon(CustomToggleableButton& button)
{
    const auto with = alone(button);
    const auto onIcon = button.onIcon, offIcon = button.offIcon;
    button.onIcon.clear();
    button.offIcon.clear();
    const auto without = alone(button);
    button.onIcon = onIcon;
    button.offIcon = offIcon;

    juce::Rectangle<int> drawn;
    bool any = false;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            if (!testsupport::coloursMatch(with.getPixelAt(x, y), without.getPixelAt(x, y), 8))
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                drawn = any ? drawn.getUnion(pixel) : pixel;
                any = true;
            }
    return drawn;
}

TEST(PlateDrawing, IconsKeepTheirInsetsAndFillWhatIsLeft)
{
    DesignRig rig;
    for (const auto& id : {PluginParameters::IS_LOOPING, PluginParameters::SKIP_ANTIALIASING})
        rig.set(id, true); // both looks: the loop group and the lo-fi toggle on, the rest off

    for (const auto& row : plateRows)
    {
        SCOPED_TRACE(row.name);
        auto& button = (*rig.editor).*(row.button);
        ASSERT_TRUE(button.isEnabled());
        // A unit is a pixel: the icon's area is the button less the table's insets.
        const auto bounds = button.getLocalBounds().toDouble();
        const juce::Rectangle<double> area(row.left, row.top, bounds.getWidth() - row.left - row.right,
                                           bounds.getHeight() - row.top - row.bottom);
        const auto drawn = drawnIcon(button).toDouble();
        ASSERT_FALSE(drawn.isEmpty());
        // Anti-aliasing may touch the pixel the area's edge runs through.
        EXPECT_TRUE(area.expanded(1.0).contains(drawn)) << drawn.toString() << " in " << area.toString();
        const bool fillsWidth = drawn.getX() <= area.getX() + 1 && drawn.getRight() >= area.getRight() - 1;
        const bool fillsHeight = drawn.getY() <= area.getY() + 1 && drawn.getBottom() >= area.getBottom() - 1;
        EXPECT_TRUE(fillsWidth || fillsHeight) << drawn.toString() << " in " << area.toString();
    }
}

TEST(Snapshots, PlatesInBothPalettes)
{
    testsupport::ContactSheet sheet(1);
    for (const bool dark : {false, true})
        for (const bool on : {false, true})
        {
            EditorRig rig([&](TovrelAudioProcessor& p) { p.pluginState.darkMode.store(dark); });
            rig.editor->setSize(1999, 1000);
            ASSERT_TRUE(rig.loadTone());
            for (const auto& id : {PluginParameters::IS_LOOPING, PluginParameters::LOOPING_HAS_START,
                                   PluginParameters::LOOPING_HAS_END, PluginParameters::SKIP_ANTIALIASING,
                                   PluginParameters::MONO_OUTPUT, PluginParameters::PRE_FX})
                rig.processor->apvts.getParameter(id)->setValueNotifyingHost(on ? 1.0f : 0.0f);
            rig.processor->apvts.getParameter(PluginParameters::PLAYBACK_MODE)
                ->setValueNotifyingHost(on ? 1.0f : 0.0f);
            rig.processor->apvts.getParameter(PluginParameters::REVERB_ENABLED)->setValueNotifyingHost(1.0f);
            rig.processor->pluginState.pinView.store(on);
            testsupport::pumpMessages(20);
            rig.tick();
            EXPECT_EQ(rig.editor->loopStartButton.isShownOn(), on);
            EXPECT_EQ(rig.editor->pinButton.isShownOn(), on);

            const auto image = rig.render(1999, 1000);
            const auto& L = rig.editor->getLayout();
            const auto name = juce::String(dark ? "dark" : "light") + (on ? "-on" : "-off");
            const auto header = image.getClippedImage(L.header);
            const auto footer = image.getClippedImage(L.footer);
            const auto bar = image.getClippedImage(
                L.fileSelector.getUnion(L.deviceSettingsButton).expanded(12, 6).getIntersection(L.content));
            const auto corner = image.getClippedImage(L.fitButton.getUnion(L.pinButton).expanded(20, 10));
            // Each plate three times as large, pixel for pixel, to see outlines, corners and insets.
            testsupport::ContactSheet zoom(2);
            for (auto [caption, area] :
                 {std::pair{"lofi, playback mode", L.lofiButton.getUnion(L.playbackModeButton)},
                  {"loop", L.loopStartButton.getUnion(L.loopEndButton)},
                  {"mono", L.monoButton},
                  {"pre-fx", L.preFxButton},
                  {"show fx", L.showFxButton},
                  {"link", L.linkSampleButton},
                  {"pin", L.pinButton}})
            {
                const auto part = image.getClippedImage(area.expanded(4));
                zoom.add(part.rescaled(part.getWidth() * 3, part.getHeight() * 3,
                                       juce::Graphics::lowResamplingQuality),
                         caption);
            }
            zoom.write("editor/plates/zoom-" + name);
            testsupport::writeSnapshot(header, "editor/plates/header-" + name);
            testsupport::writeSnapshot(footer, "editor/plates/footer-" + name);
            sheet.add(header, "header " + name);
            sheet.add(footer, "footer " + name);
            sheet.add(bar, "middle bar " + name);
            sheet.add(corner, "corner " + name);
        }
    sheet.write("editor/plates/sheet");
}
} // namespace
