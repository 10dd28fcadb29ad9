// The look-and-feel: its palette in JUCE's colour ids, its fonts, and what its drawing shows at known points.

#include "ControlRigs.h"
#include "Fonts.h"

namespace
{
// Angles here are radians, clockwise from 12 o'clock, so 2π is the top again.
constexpr float pi = juce::MathConstants<float>::pi;
// This is the angle the test takes as the start of the rotary's track. Points 0.3 past it lie on
// the first stretch of the arc.
constexpr float trackStart = 31.0f * pi / 26.0f;

/** A point on the rotary's ring, at an angle clockwise from 12 o'clock, for a square rotary of this size. */
juce::Point<float> ringPoint(float size, float angle)
{
    // For a square of 100: the margin is about 8.26, d about 83.49, and the centre about (50,
    // 52.09). The top of the ring, at angle 0, is then near (50, 12.4).
    const auto margin = 0.09f * size / 1.09f;
    const auto d = size - 2.0f * margin;
    const juce::Point<float> centre{margin + 0.5f * d, margin + 0.525f * d};
    // Screen y grows downward, so the vertical offset uses minus cosine. The two radii, 0.45d and
    // 0.475d, make the ring slightly taller than it is wide.
    return centre + juce::Point<float>(0.45f * d * std::sin(angle), -0.475f * d * std::cos(angle));
}

bool hasInk(const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink, int tolerance = 40)
{
    // The area is clipped to the image first, so callers may pass rectangles that stick out of it.
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (testsupport::coloursMatch(image.getPixelAt(x, y), ink, tolerance))
                return true;
    return false;
}

/** The rows of the middle column where the curve is drawn, as the mean row. */
float curveRowAtMiddle(const juce::Image& image, juce::Colour ink)
{
    // Only the middle column is read. The mean row of the matching pixels stands for where the
    // curve crosses it, and -1 means no pixel matched.
    const auto x = image.getWidth() / 2;
    float sum = 0.0f;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        if (testsupport::coloursMatch(image.getPixelAt(x, y), ink, 40))
            sum += (float)y, ++count;
    return count > 0 ? sum / (float)count : -1.0f;
}
} // namespace

TEST(LookAndFeelColours, ThePaletteReachesJuceColourIds)
{
    for (const auto& [name, palette] : bothPalettes)
    {
        // The palette set on the look-and-feel must be returned unchanged and must reach each JUCE
        // colour id in the table.
        CustomLookAndFeel lookAndFeel;
        lookAndFeel.setTheme(palette);
        EXPECT_EQ(lookAndFeel.getTheme(), palette) << name;

        const std::pair<int, juce::Colour> expected[] = {
            {juce::Label::textColourId, palette.foreground},
            {juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite},
            {juce::TextEditor::highlightColourId, palette.secondaryAccent.withAlpha(0.15f)},
            {juce::ComboBox::textColourId, palette.foreground},
            {juce::Slider::thumbColourId, palette.accent},
            {juce::ResizableWindow::backgroundColourId, palette.panel},
            {juce::ListBox::backgroundColourId, palette.panel.withAlpha(0.0f)},
            {juce::ScrollBar::thumbColourId, palette.foreground},
            {CustomLookAndFeel::backdropColourId, palette.background},
            {CustomLookAndFeel::waveformColourId, palette.foreground},
        };
        for (const auto& [id, colour] : expected)
            EXPECT_EQ(lookAndFeel.findColour(id), colour) << name << " id " << id;
    }
}

TEST(LookAndFeelFonts, EmbeddedTypefacesAtTheirSizes)
{
    CustomLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize(100, 30);

    struct Case
    {
        const char* what;
        juce::Font font;
        const juce::Font& family;
        float height;
    };
    const Case cases[] = {
        {"alert title", lookAndFeel.getAlertWindowTitleFont(), getInterBold(), 18.0f},
        {"alert message", lookAndFeel.getAlertWindowMessageFont(), getInter(), 16.0f},
        {"alert", lookAndFeel.getAlertWindowFont(), getInter(), 14.0f},
        {"popup menu", lookAndFeel.getPopupMenuFont(), getInter(), 17.0f},
        {"combo box", lookAndFeel.getComboBoxFont(box), getInter(), 0.73f * 30.0f},
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(c.font.getHeight(), c.height) << c.what;
        // Comparing typeface pointers checks the embedded typeface itself, not only a matching
        // family name.
        EXPECT_EQ(c.font.getTypefacePtr(), c.family.getTypefacePtr()) << c.what;

        // The typeface has the glyphs: the text draws ink.
        juce::Image image(juce::Image::ARGB, 120, 40, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::black);
        g.setFont(c.font);
        g.drawText("Tovrel", image.getBounds(), juce::Justification::centred);
        EXPECT_TRUE(hasInk(image, image.getBounds(), juce::Colours::black)) << c.what;
    }
}

TEST(RotaryDrawing, TheValueArcStartsAtTheTopOnlyForASymmetricRange)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    constexpr int size = 100;

    struct Case
    {
        const char* parameter;
        double proportion;
        std::vector<std::pair<float, bool>> accentAt; // ring angle, value arc there
    };
    // Each case lists ring angles where the value arc should or should not be. An angle of 2π±0.3
    // lies just either side of the top.
    const Case cases[] = {
        // -12..12 at three quarters: filled from the top clockwise, not from the start of the track.
        {"Semitone Tuning",
         0.75,
         {{2.0f * pi + 0.3f, true}, {2.0f * pi - 0.3f, false}, {trackStart + 0.3f, false}}},
        // Below the middle of a symmetric range the arc runs from the top anticlockwise.
        {"Cent Tuning",
         0.25,
         {{2.0f * pi - 0.3f, true}, {2.0f * pi + 0.3f, false}, {trackStart + 0.3f, false}}},
        // 0..5000 at a quarter: filled from the lower-left start of the track.
        {"Attack Time", 0.25, {{trackStart + 0.3f, true}, {2.0f * pi, false}}},
    };

    for (const auto& c : cases)
    {
        for (const auto& [paletteName, palette] : bothPalettes)
        {
            installed.lookAndFeel.setTheme(palette);
            RotaryRig rig(processor, c.parameter);
            // The proportion is turned into a value through the slider's own mapping, so any skew
            // in the parameter's range is respected.
            rig.setValue(rig.rotary.proportionOfLengthToValue(c.proportion));
            const auto image = testsupport::renderComponent(rig.rotary, size, size);

            // The arc is drawn in the accent colour, and the bare track in the foreground.
            for (const auto& [angle, filled] : c.accentAt)
                EXPECT_TRUE(testsupport::colourNear(testsupport::pixelAt(image, ringPoint(size, angle)),
                                                    filled ? palette.accent : palette.foreground))
                    << c.parameter << " " << paletteName << " at angle " << angle;
        }
    }
}

TEST(RotaryDrawing, TheIconReplacesTheUnitAndLargeTimesShowTheGreaterUnit)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;

    const auto render =
        [&](const juce::String& parameter, double value, const juce::NamedValueSet& properties)
    {
        RotaryRig rig(processor, parameter);
        for (const auto& p : properties)
            rig.rotary.getProperties().set(p.name, p.value);
        rig.setValue(value);
        // The text box is rebuilt after the properties are set. Removing the slider's children
        // then leaves only the knob's own drawing to compare.
        rig.rotary.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 0, 0);
        // Only the knob: the value text is the slider's own label.
        rig.rotary.removeAllChildren();
        return testsupport::renderComponent(rig.rotary, 100, 100);
    };
    const auto props = [](std::initializer_list<std::pair<juce::Identifier, juce::var>> list)
    {
        juce::NamedValueSet set;
        for (const auto& [name, value] : list)
            set.set(name, value);
        return set;
    };
    // The path is wrapped in a reference-counted object, so the var can hold it and share it among
    // the properties.
    const auto icon = [] { return juce::var(new ReferenceCountedPath(iconPath(BinaryData::IconSpeed_svg))); };

    const auto withIcon = render("Playback Speed", 1.0, props({{ComponentProps::ROTARY_ICON, icon()}}));
    const auto withIconAndUnit =
        render("Playback Speed", 1.0,
               props({{ComponentProps::ROTARY_ICON, icon()}, {ComponentProps::ROTARY_UNIT, "x"}}));
    const auto withUnit = render("Playback Speed", 1.0, props({{ComponentProps::ROTARY_UNIT, "x"}}));
    // When an icon is set the unit is ignored, so adding "x" changes nothing. Without the icon the
    // unit is drawn and the images differ.
    EXPECT_TRUE(testsupport::sameImages(withIcon, withIconAndUnit));
    EXPECT_FALSE(testsupport::sameImages(withIcon, withUnit));

    const auto times =
        props({{ComponentProps::ROTARY_UNIT, "ms"}, {ComponentProps::ROTARY_GREATER_UNIT, "sec"}});
    const auto onlySec = props({{ComponentProps::ROTARY_UNIT, "sec"}});
    const auto onlyMs = props({{ComponentProps::ROTARY_UNIT, "ms"}});
    // With "ms" and "sec", values from 1000 up are drawn exactly as with "sec" alone, and 999
    // exactly as with "ms" alone.
    EXPECT_TRUE(testsupport::sameImages(render("Attack Time", 1500.0, times),
                                        render("Attack Time", 1500.0, onlySec)));
    EXPECT_TRUE(testsupport::sameImages(render("Attack Time", 1000.0, times),
                                        render("Attack Time", 1000.0, onlySec)));
    EXPECT_TRUE(
        testsupport::sameImages(render("Attack Time", 999.0, times), render("Attack Time", 999.0, onlyMs)));
}

TEST(RotaryLayout, TheValueSitsInsideTheKnobAboveTheUnit)
{
    CustomLookAndFeel lookAndFeel;
    for (const auto size : {40, 100, 333})
    {
        juce::Slider slider(juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setSize(size, size);
        const auto layout = lookAndFeel.getSliderLayout(slider);
        // At a size of 100, d is about 83.49, and the unit's top falls at about 8.26 + 62.84 =
        // 71.1. The text box must end above it.
        const auto d = (float)size - 2.0f * 0.09f * (float)size / 1.09f;
        const auto unitTop = 0.09f * (float)size / 1.09f + 0.7527f * d;

        // The knob uses the whole slider. The text box is placed inside the knob rather than
        // beside it.
        EXPECT_EQ(layout.sliderBounds, slider.getLocalBounds()) << size;
        EXPECT_TRUE(slider.getLocalBounds().contains(layout.textBoxBounds)) << size;
        EXPECT_FALSE(layout.textBoxBounds.isEmpty()) << size;
        EXPECT_LE((float)layout.textBoxBounds.getBottom(), unitTop) << size;

        // Without a text box the layout gives the text an empty rectangle.
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        EXPECT_TRUE(lookAndFeel.getSliderLayout(slider).textBoxBounds.isEmpty()) << size;
    }
}

TEST(DisabledVeil, ADisabledControlIsCoveredWithItsBackdropAtHalfAlpha)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;

    struct Case
    {
        const char* what;
        int width, height;
        std::function<std::shared_ptr<juce::Component>()> make;
    };
    const Case cases[] = {
        {"rotary", 80, 80,
         [&]
         {
             auto rig = std::make_shared<RotaryRig>(processor, "Semitone Tuning");
             return std::shared_ptr<juce::Component>(rig, &rig->rotary);
         }},
        {"combo box", 120, 24, [] { return std::make_shared<juce::ComboBox>(); }},
        {"tick box", 24, 24, [] { return std::make_shared<juce::ToggleButton>(); }},
        {"gain slider", 77, 48,
         [&]
         {
             auto rig = std::make_shared<StyledRotary<VolumeSliderLookAndFeel>>(processor, "Sample Gain",
                                                                                defaultTheme);
             rig->rotary.setSliderStyle(juce::Slider::LinearHorizontal);
             return std::shared_ptr<juce::Component>(rig, &rig->rotary);
         }},
    };

    for (const auto& c : cases)
    {
        // Each control is rendered twice: once with no backdrop colour of its own, where the
        // palette's background is expected, and once with the panel colour set on it.
        for (const auto backdrop : {std::optional<juce::Colour>(), std::optional(defaultTheme.panel)})
        {
            auto control = c.make();
            if (backdrop)
                control->setColour(CustomLookAndFeel::backdropColourId, *backdrop);

            // This is the centre of the top-right pixel, a spot none of these controls draws on
            // while enabled.
            const auto corner = juce::Point<float>((float)c.width - 0.5f, 0.5f);
            auto image = testsupport::renderComponent(*control, c.width, c.height);
            EXPECT_EQ(testsupport::pixelAt(image, corner).getAlpha(), 0) << c.what << ": nothing drawn there";

            control->setEnabled(false);
            image = testsupport::renderComponent(*control, c.width, c.height);
            const auto veil = testsupport::pixelAt(image, corner);
            // Disabled, the same pixel holds the veil: the backdrop colour at half alpha, 128 of
            // 255 within 2.
            EXPECT_NEAR(veil.getAlpha(), 128, 2) << c.what;
            EXPECT_TRUE(
                testsupport::colourNear(veil.withAlpha(1.0f), backdrop.value_or(defaultTheme.background)))
                << c.what;
        }
    }
}

TEST(TickBox, TheTickFillsTheBoxWithTheAccent)
{
    ScopedDefaultLookAndFeel<> installed;
    for (const auto ticked : {false, true})
    {
        juce::ToggleButton tick;
        tick.setToggleState(ticked, juce::dontSendNotification);
        const auto image = testsupport::renderComponent(tick, 30, 30);
        // A tick fills the centre with the accent. Unticked, the centre stays transparent, while
        // the edge at x 1.5 is foreground either way.
        const auto centre = testsupport::pixelAt(image, {15.0f, 15.0f});
        if (ticked)
            EXPECT_TRUE(testsupport::colourNear(centre, defaultTheme.accent));
        else
            EXPECT_EQ(centre.getAlpha(), 0);
        EXPECT_TRUE(
            testsupport::colourNear(testsupport::pixelAt(image, {1.5f, 15.0f}), defaultTheme.foreground));
    }
}

TEST(EnvelopeCurves, StraightAtZeroBentToOppositeSidesForOppositeShapes)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;

    // The value is set before each render, and the same rig is reused for every shape.
    const auto render = [&](auto& rig, double shape)
    {
        rig.setValue(shape);
        return testsupport::renderComponent(rig.rotary, 100, 100);
    };

    StyledRotary<EnvelopeSliderLookAndFeel<ATTACK_CURVE>> attack(processor, "Attack Curve Shape",
                                                                 defaultTheme, false);
    StyledRotary<EnvelopeSliderLookAndFeel<RELEASE_CURVE>> release(processor, "Release Curve Shape",
                                                                   defaultTheme, false);
    const auto ink = defaultTheme.foreground;

    for (auto* rig : std::initializer_list<RotaryRig*>{&attack, &release})
    {
        const auto straight = render(*rig, 0.0);
        // Within 0.001 of 0 the curve is the straight line itself.
        EXPECT_TRUE(testsupport::sameImages(straight, render(*rig, 0.0005)));
        // Row 50 is the middle of a 100-high image, where the straight line crosses the middle
        // column.
        EXPECT_NEAR(curveRowAtMiddle(straight, ink), 50.0f, 2.0f);

        const auto up = curveRowAtMiddle(render(*rig, 5.0), ink);
        const auto down = curveRowAtMiddle(render(*rig, -5.0), ink);
        EXPECT_GT(std::abs(up - 50.0f), 10.0f);
        EXPECT_GT(std::abs(down - 50.0f), 10.0f);
        // Each shape of 5 either way must move the curve more than 10 rows. A negative product of
        // the two offsets means they lie on opposite sides of the middle.
        EXPECT_LT((up - 50.0f) * (down - 50.0f), 0.0f) << "opposite shapes bend to opposite sides";
    }

    // The attack rises where the release falls.
    EXPECT_GT(curveRowAtMiddle(render(attack, 5.0), ink), 50.0f);
    EXPECT_LT(curveRowAtMiddle(render(release, 5.0), ink), 50.0f);

    // The cursor says the curve is dragged up and down, but only while it can be.
    EXPECT_EQ(attack.rotary.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::UpDownResizeCursor));
    attack.rotary.setEnabled(false);
    // The cursor is read after a render following setEnabled(false). The test expects the normal
    // cursor by then.
    render(attack, 1.0);
    EXPECT_EQ(attack.rotary.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

TEST(PopupMenu, ATallFontIsLoweredToFitTheItem)
{
    CustomLookAndFeel lookAndFeel;
    // The item is 14 high, at rows 20 to 34 of a 54-high image, leaving room above and below in
    // which ink would show overflow.
    const juce::Rectangle<int> item{0, 20, 200, 14};
    juce::Image image(juce::Image::ARGB, 200, 54, true);
    {
        juce::Graphics g(image);
        lookAndFeel.drawPopupMenuItem(g, item, false, true, false, true, false, "Hg ticked", {}, nullptr,
                                      nullptr);
    }
    // The text ink is expected in the palette's inverse colour. "Hg" is used because its letters
    // reach both high and low.
    const auto ink = defaultTheme.inverse;
    EXPECT_TRUE(hasInk(image, item, ink));
    EXPECT_FALSE(hasInk(image, {0, 0, 200, item.getY()}, ink)) << "text reaches above the item";
    EXPECT_FALSE(hasInk(image, {0, item.getBottom(), 200, 54}, ink)) << "text reaches below the item";
}

TEST(CornerResizer, OnePairOfLinesAndASecondWhileHoveredOrDragged)
{
    CustomLookAndFeel lookAndFeel;
    constexpr int size = 40;
    const auto render = [&](bool over, bool dragging)
    {
        juce::Image image(juce::Image::ARGB, size, size, true);
        juce::Graphics g(image);
        lookAndFeel.drawCornerResizer(g, size, size, over, dragging);
        return image;
    };
    // Midpoints of the 0.6 and 0.3 lines.
    const juce::Point<float> inner{0.8f * size + 0.5f, 0.8f * size + 0.5f};
    const juce::Point<float> outer{0.65f * size + 0.5f, 0.65f * size + 0.5f};

    // Only one pair of lines is drawn normally. Hovering or dragging alone adds the second pair.
    for (const auto& [over, dragging, pairs] :
         {std::tuple{false, false, 1}, {true, false, 2}, {false, true, 2}})
    {
        const auto image = render(over, dragging);
        EXPECT_TRUE(
            testsupport::colourNear(testsupport::pixelAt(image, inner), defaultTheme.secondaryAccent));
        if (pairs == 2)
            EXPECT_TRUE(
                testsupport::colourNear(testsupport::pixelAt(image, outer), defaultTheme.secondaryAccent));
        else
            EXPECT_EQ(testsupport::pixelAt(image, outer).getAlpha(), 0);
    }
}

TEST(FileSelector, TheBrowseButtonIsThePlusIconRightOfTheName)
{
    ScopedDefaultLookAndFeel<> installed;
    juce::FilenameComponent selector("", {}, true, false, false, "*.wav", "", "Select a file to load...");
    selector.setSize(300, 40);
    // resized is called directly, so the children are laid out before their bounds are checked.
    selector.resized();

    // The lookup is a lambda so the test can run it again after the button has been rebuilt.
    const auto findBrowse = [&selector]() -> CustomShapeButton*
    {
        for (auto* child : selector.getChildren())
            if (auto* b = dynamic_cast<CustomShapeButton*>(child))
                return b;
        return nullptr;
    };
    CustomShapeButton* browse = findBrowse();
    juce::ComboBox* names = nullptr;
    for (auto* child : selector.getChildren())
        if (auto* c = dynamic_cast<juce::ComboBox*>(child))
            names = c;
    ASSERT_NE(browse, nullptr);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(browse->colour, defaultTheme.foreground);
    // The names box takes all but the right 37 units, and the browse button sits within that
    // 37-wide strip.
    EXPECT_EQ(names->getBounds(), juce::Rectangle<int>(0, 0, 300 - 37, 40));
    EXPECT_TRUE(juce::Rectangle<int>(300 - 37, 0, 37, 40).contains(browse->getBounds()));

    const auto image = testsupport::renderComponent(selector, 300, 40);
    // A tight tolerance of 10 requires the plus itself to be in the foreground colour, not a blend
    // of it.
    EXPECT_TRUE(hasInk(image, browse->getBounds(), defaultTheme.foreground, 10));

    // A palette change rebuilds the button; one rebuilt while the selector is disabled looks disabled at
    // once.
    selector.setEnabled(false);
    selector.sendLookAndFeelChange();
    // The look-and-feel change deleted the earlier button, so the stale pointer is replaced before
    // it is used.
    browse = findBrowse(); // the old button is gone
    ASSERT_NE(browse, nullptr);
    const auto centre = browse->getBounds().toFloat().getCentre(); // the middle of the plus
    const auto dimmed = testsupport::pixelAt(testsupport::renderComponent(selector, 300, 40), centre);
    // The rebuilt plus is already drawn at half alpha without any further enable change. Its
    // colour stays the foreground.
    EXPECT_NEAR(dimmed.getAlpha(), 128, 2);
    EXPECT_TRUE(testsupport::colourNear(dimmed.withAlpha(1.0f), defaultTheme.foreground));
}

TEST(ComboBoxText, EditableOnDoubleClickOnlyAndCutWithAnEllipsis)
{
    ScopedDefaultLookAndFeel<> installed;
    juce::ComboBox box;
    box.setSize(200, 30);
    juce::Label* label = nullptr;
    // The last Label child found is taken as the box's text label.
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            label = l;

    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->getProperties().contains(ComponentProps::LABEL_ELLIPSES));
    EXPECT_FALSE(label->isEditableOnSingleClick());
    EXPECT_TRUE(label->isEditableOnDoubleClick());
    // The label leaves the right 35 units of a 200-wide box for the arrow and fills the full
    // height.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 0, 200 - 35, 30));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 0.73f * 30.0f);
}

TEST(ComboBoxArrow, ThePressedChevronShrinksByAOneTwentiethOfItsHeightOnEverySide)
{
    // A box 100 high: the chevron's rectangle is 64.1 x 35.8, so a press takes 1.79 px off each side.
    CustomLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize(400, 100);
    const auto drawn = [&](bool down)
    {
        juce::Image image(juce::Image::ARGB, 400, 100, true);
        juce::Graphics g(image);
        lookAndFeel.drawComboBox(g, 400, 100, down, 0, 0, 0, 0, box);
        testsupport::writeSnapshot(image, down ? "combo-arrow-pressed" : "combo-arrow");
        // The ink's extent: pixels at least half covered.
        juce::Rectangle<int> ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() >= 128)
                    ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                        : ink.getUnion(juce::Rectangle<int>(x, y, 1, 1));
        return ink;
    };
    const auto normal = drawn(false), pressed = drawn(true);
    // This is the shrink per side: 5% of the chevron's height.
    const float side = 0.05f * (100.0f - 2.0f * 32.1f);
    // Both sides shrink, so width and height each drop by twice the per-side amount, within a
    // pixel for rounding.
    EXPECT_NEAR(normal.getWidth() - pressed.getWidth(), 2.0f * side, 1.0f);
    EXPECT_NEAR(normal.getHeight() - pressed.getHeight(), 2.0f * side, 1.0f);
    // The centres stay within a pixel, so the press shrinks the chevron evenly toward its middle
    // instead of shifting it.
    EXPECT_NEAR(normal.getCentreX(), pressed.getCentreX(), 1);
    EXPECT_NEAR(normal.getCentreY(), pressed.getCentreY(), 1);
}

TEST(ZeroSize, ControlsOfNoSizeDrawNothingAndDoNotFail)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;
    RotaryRig rotary(processor, "Semitone Tuning");
    RotaryRig plain(processor, "Reverb Mix", false);
    StyledRotary<VolumeSliderLookAndFeel> gain(processor, "Sample Gain", defaultTheme);
    gain.rotary.setSliderStyle(juce::Slider::LinearHorizontal);
    StyledRotary<EnvelopeSliderLookAndFeel<ATTACK_CURVE>> curve(processor, "Attack Curve Shape", defaultTheme,
                                                                false);
    juce::ComboBox box;
    juce::ToggleButton tick;
    juce::Label label("", "text");
    juce::FilenameComponent selector("", {}, true, false, false, "*", "", "none");

    for (auto* component : std::initializer_list<juce::Component*>{
             &rotary.rotary, &plain.rotary, &gain.rotary, &curve.rotary, &box, &tick, &label, &selector})
    {
        for (const auto enabled : {true, false})
        {
            component->setEnabled(enabled);
            // Each control is rendered at zero size, enabled and disabled, and the pixel read back
            // must be transparent.
            const auto image = testsupport::renderComponent(*component, 0, 0);
            EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << component->getName();
        }
    }

    // The look-and-feel's drawing methods are called directly with zero sizes and an empty item.
    // The test has no expectation here beyond the calls completing.
    CustomLookAndFeel lookAndFeel;
    juce::Image image(juce::Image::ARGB, 1, 1, true);
    juce::Graphics g(image);
    lookAndFeel.drawCornerResizer(g, 0, 0, true, true);
    lookAndFeel.drawPopupMenuItem(g, {}, false, true, true, true, false, "item", {}, nullptr, nullptr);
    lookAndFeel.drawPopupMenuUpDownArrow(g, 0, 0, true);
}
