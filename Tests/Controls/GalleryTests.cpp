// Every control in both palettes, enabled and disabled, small and large, written as contact sheets under
// the build directory ("snapshots/controls/") for a person to look at. The checks here are only that each
// one draws something; what they look like is asserted in the other tests.

#include "ControlRigs.h"

#include <functional>

namespace
{
// A control for the gallery. The name is both the caption and, after clean-up, the sheet's file
// name. The small size is drawn at 2x, and the large size is three times the small one at 1x.
struct Subject
{
    const char* name;
    // These are the dimensions in component units at the small size.
    int smallWidth, smallHeight;
    // Builds the control for a palette; the returned holder keeps whatever the control needs alive.
    std::function<std::shared_ptr<juce::Component>(TovrelAudioProcessor&, const Colors&)> make;
};

// keep uses shared_ptr's aliasing constructor. The result points at the shown control but owns the
// whole holder, so a rig's attachment and look-and-feel live exactly as long as the control they
// serve.
template <typename T>
std::shared_ptr<juce::Component> keep(std::shared_ptr<T> owner, juce::Component& shown)
{
    return std::shared_ptr<juce::Component>(owner, &shown);
}

// setUp runs before the value is set. Unit or icon properties are therefore already on the slider
// when the attachment pushes the value and the text box is built.
std::shared_ptr<juce::Component> rotary(TovrelAudioProcessor& p, const juce::String& id, double value,
                                        std::function<void(juce::Slider&)> setUp = {}, bool textBox = true)
{
    auto rig = std::make_shared<RotaryRig>(p, id, textBox);
    if (setUp)
        setUp(rig->rotary);
    rig->setValue(value);
    return keep(rig, rig->rotary);
}

const Subject subjects[] = {
    {"tuning rotary", 52, 50,
     [](auto& p, auto&)
     {
         // The tuning rotary shows its value with the unit "sm".
         return rotary(p, "Semitone Tuning", 5.0,
                       [](auto& s) { s.getProperties().set(ComponentProps::ROTARY_UNIT, "sm"); });
     }},
    {"attack rotary", 52, 50,
     [](auto& p, auto&)
     {
         // 1500 ms with "sec" as the greater unit. The look-and-feel tests show that a value of
         // 1000 or more is drawn as with the "sec" unit.
         return rotary(p, "Attack Time", 1500.0,
                       [](auto& s)
                       {
                           s.getProperties().set(ComponentProps::ROTARY_UNIT, "ms");
                           s.getProperties().set(ComponentProps::ROTARY_GREATER_UNIT, "sec");
                       });
     }},
    {"speed rotary (icon)", 52, 50,
     [](auto& p, auto&)
     { return rotary(p, "Playback Speed", 1.5, [](auto& s) { setIcon(s, BinaryData::IconSpeed_svg); }); }},
    {"rotary without text box", 52, 50,
     [](auto& p, auto&) { return rotary(p, "Reverb Mix", 0.3, {}, false); }},
    {"attack curve", 37, 33,
     [](auto& p, const Colors& c)
     {
         // The curve rotaries have a look-and-feel of their own, so the palette is passed to it.
         // Changing the installed default's theme would not reach them.
         auto rig = std::make_shared<StyledRotary<EnvelopeSliderLookAndFeel<ATTACK_CURVE>>>(
             p, "Attack Curve Shape", c, false);
         // Shape 4 on the attack and -3 on the release bend the two curves to opposite sides.
         rig->setValue(4.0);
         return keep(rig, rig->rotary);
     }},
    {"release curve", 37, 33,
     [](auto& p, const Colors& c)
     {
         auto rig = std::make_shared<StyledRotary<EnvelopeSliderLookAndFeel<RELEASE_CURVE>>>(
             p, "Release Curve Shape", c, false);
         rig->setValue(-3.0);
         return keep(rig, rig->rotary);
     }},
    {"gain slider", 77, 48,
     [](auto& p, const Colors& c)
     {
         auto rig = std::make_shared<StyledRotary<VolumeSliderLookAndFeel>>(p, "Sample Gain", c);
         // The gain slider switches to a horizontal style after the rig is set up, so the text box
         // style is set again for the new style.
         rig->rotary.setSliderStyle(juce::Slider::LinearHorizontal);
         rig->rotary.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 0, 0);
         rig->rotary.setTextValueSuffix(" dB");
         rig->setValue(-6.0);
         return keep(rig, rig->rotary);
     }},
    {"combo box", 120, 24,
     [](auto&, auto&)
     {
         // Ids are numbered from 1, so the two items get ids 1 and 2, and setSelectedId(2) shows
         // "48000 Hz".
         auto box = std::make_shared<juce::ComboBox>();
         box->addItemList({"44100 Hz", "48000 Hz"}, 1);
         box->setSelectedId(2);
         return keep(box, *box);
     }},
    {"combo box, nothing chosen", 120, 24,
     [](auto&, auto&)
     {
         // With no items and nothing selected, the box shows the placeholder text.
         auto box = std::make_shared<juce::ComboBox>();
         box->setTextWhenNothingSelected("Select a file to load...");
         return keep(box, *box);
     }},
    {"tick box on", 24, 24,
     [](auto&, auto&)
     {
         auto tick = std::make_shared<juce::ToggleButton>();
         // The state is set without a notification, so no listener or attachment reacts to the
         // change.
         tick->setToggleState(true, juce::dontSendNotification);
         return keep(tick, *tick);
     }},
    {"tick box off", 24, 24,
     [](auto&, auto&)
     {
         auto tick = std::make_shared<juce::ToggleButton>();
         return keep(tick, *tick);
     }},
    {"label", 100, 24,
     [](auto&, const Colors& c)
     {
         auto label = std::make_shared<juce::Label>("", "Tuning");
         label->setJustificationType(juce::Justification::centred);
         // An outline in the foreground colour gives the label a visible edge in both palettes.
         label->setColour(juce::Label::outlineColourId, c.foreground);
         return keep(label, *label);
     }},
    {"file selector", 200, 28,
     [](auto&, auto&)
     {
         // In JUCE's argument order: the name can be edited, it picks files rather than
         // directories, it is for loading, it filters "*.wav", it forces no suffix, and it has a
         // placeholder text.
         auto selector = std::make_shared<juce::FilenameComponent>("", juce::File(), true, false, false,
                                                                   "*.wav", "", "Select a file to load...");
         return keep(selector, *selector);
     }},
    {"play button", 30, 30,
     [](auto&, const Colors& c)
     {
         // The play button draws the play icon's outline path in the palette's foreground.
         auto button =
             std::make_shared<CustomShapeButton>(c.foreground, iconPath(BinaryData::IconPlay_svg), nullptr);
         return keep(button, *button);
     }},
    {"loop toggle on", 40, 30,
     [](auto&, const Colors& c)
     {
         auto button =
             std::make_shared<CustomToggleableButton>(c.foregroundMuted, c.loopAccent, true, false, nullptr);
         // colourToggle overwrites the colours given to the constructor. With loop set, the second
         // colour is the loop accent.
         colourToggle(*button, c, true);
         button->cornerSize = 5.0f;
         button->onIcon = iconPath(BinaryData::IconLoop_svg);
         // The insets shrink the icon's area by 5 units on each side.
         button->iconInsets = {5, 5, 5, 5};
         button->setToggleState(true, juce::dontSendNotification);
         return keep(button, *button);
     }},
    {"loop toggle off", 40, 30,
     [](auto&, const Colors& c)
     {
         auto button =
             std::make_shared<CustomToggleableButton>(c.foregroundMuted, c.loopAccent, true, false, nullptr);
         colourToggle(*button, c, true);
         button->cornerSize = 5.0f;
         button->onIcon = iconPath(BinaryData::IconLoop_svg);
         button->iconInsets = {5, 5, 5, 5};
         return keep(button, *button);
     }},
    {"mono toggle on", 40, 30,
     [](auto&, const Colors& c)
     {
         auto button =
             std::make_shared<CustomToggleableButton>(c.foregroundMuted, c.inverse, false, false, nullptr);
         colourToggle(*button, c);
         button->cornerSize = 5.0f;
         button->onIcon = iconPath(BinaryData::IconMono_svg);
         // The mono icon gets larger insets on the last two sides than on the first two.
         button->iconInsets = {5, 5, 8, 8};
         button->setToggleState(true, juce::dontSendNotification);
         return keep(button, *button);
     }},
    {"pin toggle (flat) on", 30, 30,
     [](auto&, const Colors& c)
     {
         // The pin toggle does not go through colourToggle, so its colours are exactly the two
         // passed here, the second at half alpha.
         auto button = std::make_shared<CustomToggleableButton>(
             c.foreground, c.secondaryAccent.withAlpha(0.5f), true, true, nullptr);
         button->cornerSize = 4.0f;
         button->onIcon = iconPath(BinaryData::IconPin_svg);
         button->iconInsets = {4, 4, 4, 4};
         button->setToggleState(true, juce::dontSendNotification);
         return keep(button, *button);
     }},
    {"dark mode toggle off", 30, 30,
     [](auto&, const Colors& c)
     {
         auto button = std::make_shared<CustomToggleableButton>(
             c.foreground, c.secondaryAccent.withAlpha(0.0f), true, true, nullptr);
         // Both icons are set, so this toggle, left off, is drawn with its off icon.
         button->onIcon = iconPath(BinaryData::IconLightMode_svg);
         button->offIcon = iconPath(BinaryData::IconDarkMode_svg);
         return keep(button, *button);
     }},
    {"playback mode", 120, 26,
     [](auto& p, const Colors& c)
     {
         // The choice button is bound to the "Playback Mode" parameter and labels its two sides
         // "Basic" and "Bungee".
         auto choice =
             std::make_shared<CustomChoiceButton>(p.apvts, juce::Identifier("Playback Mode"),
                                                  c.secondaryAccent, c.inverse, "Basic", "Bungee", nullptr);
         choice->cornerSize = 5.0f;
         // The inner shadow is set on each side button separately, just as colourToggle does for a
         // single toggle.
         for (auto* side : {&choice->leftButton, &choice->rightButton})
             side->innerShadow.setColour(0, c.foreground.withAlpha(0.25f));
         return keep(choice, *choice);
     }},
};

/** Popup menu drawing, which needs no menu window: background, a ticked, a highlighted and a plain item. */
juce::Image renderPopupMenu(CustomLookAndFeel& lookAndFeel, int width, int itemHeight, float scale)
{
    // The image is five items tall: an up-arrow row, three items and a down-arrow row, scaled and
    // rounded. A width of 160 with 24-high items at 2x gives 320 by 240.
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float)width * scale),
                      juce::roundToInt((float)(itemHeight * 3 + 2 * itemHeight) * scale), true);
    juce::Graphics g(image);
    // The scale transform is added before any drawing, so every call below uses unscaled units.
    g.addTransform(juce::AffineTransform::scale(scale));
    lookAndFeel.drawPopupMenuBackground(g, width, itemHeight * 5);
    lookAndFeel.drawPopupMenuUpDownArrow(g, width, itemHeight, true);
    const char* texts[] = {"44100 Hz", "48000 Hz", "A long item name that does not fit the menu"};
    // In JUCE's argument order, item 0 is ticked and item 1 is highlighted. None is a separator
    // and all are active. The third text is longer than the menu is wide.
    for (int i = 0; i < 3; ++i)
        lookAndFeel.drawPopupMenuItem(g, {0, itemHeight * (i + 1), width, itemHeight}, false, true, i == 1,
                                      i == 0, false, texts[i], {}, nullptr, nullptr);
    // Moving the origin down four item rows puts the down arrow in the last row.
    g.setOrigin(0, itemHeight * 4);
    lookAndFeel.drawPopupMenuUpDownArrow(g, width, itemHeight, false);
    return image;
}

juce::Image renderResizer(CustomLookAndFeel& lookAndFeel, int size, bool hovered, float scale)
{
    // The image is square, the given size times the scale, rounded.
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float)size * scale),
                      juce::roundToInt((float)size * scale), true);
    juce::Graphics g(image);
    // The panel colour is filled before the transform, so it covers the whole scaled image behind
    // the resizer's lines.
    g.fillAll(lookAndFeel.getTheme().panel);
    g.addTransform(juce::AffineTransform::scale(scale));
    lookAndFeel.drawCornerResizer(g, size, size, hovered, false);
    return image;
}
} // namespace

TEST(Gallery, EveryControlInBothPalettesEnabledAndDisabledAtTwoSizes)
{
    ScopedDefaultLookAndFeel<> installed;
    TovrelAudioProcessor processor;

    for (const auto& subject : subjects)
    {
        // One sheet per control: a row per palette, small and large, each enabled and disabled.
        testsupport::ContactSheet sheet(4, juce::Colours::grey);

        for (const auto& [paletteName, palette] : bothPalettes)
        {
            // The installed default takes the palette before any control is built. Controls drawn
            // by the default look-and-feel therefore paint in that palette.
            installed.lookAndFeel.setTheme(palette);

            for (const auto large : {false, true})
            {
                for (const auto enabled : {true, false})
                {
                    // Each cell gets a fresh stage and a fresh control, so enabled state, size and
                    // value never carry over from the previous cell.
                    Stage stage(palette);
                    auto control = subject.make(processor, palette);
                    stage.show(*control);
                    // The control is disabled after it is added, so the disabled look comes from a
                    // component already parented on the stage.
                    control->setEnabled(enabled);

                    // Laid out, then told to rebuild its text boxes for that size, as the editor does.
                    const auto factor = large ? 3 : 1;
                    // The tuning rotary, for example, is 52 by 50 when small and becomes a 104 by
                    // 100 image at 2x. When large it is 156 by 150 at 1x.
                    stage.setSize(subject.smallWidth * factor, subject.smallHeight * factor);
                    control->sendLookAndFeelChange();
                    const auto image = testsupport::renderComponent(stage, stage.getWidth(),
                                                                    stage.getHeight(), large ? 1.0f : 2.0f);
                    const auto caption = juce::String(paletteName) + (large ? " large" : " small x2") +
                                         (enabled ? "" : " disabled");
                    sheet.add(image, caption);

                    // Something besides the backdrop was drawn.
                    bool drew = false;
                    // The scan stops at the first pixel that differs from the palette's background
                    // by more than a tolerance of 8.
                    for (int y = 0; y < image.getHeight() && !drew; ++y)
                        for (int x = 0; x < image.getWidth() && !drew; ++x)
                            drew = !testsupport::coloursMatch(image.getPixelAt(x, y), palette.background, 8);
                    EXPECT_TRUE(drew) << subject.name << ": " << caption;
                }
            }
        }

        // Spaces become dashes, and brackets and commas become underscores that are then removed.
        // "speed rotary (icon)" is written as "speed-rotary-icon".
        sheet.write("controls/" +
                    juce::String(subject.name).replaceCharacters(" (),", "-___").removeCharacters("_"));
    }

    // The sheet has three columns: each palette and scale gives a row with the menu, the resizer,
    // and the resizer while hovered.
    testsupport::ContactSheet drawn(3, juce::Colours::grey);
    for (const auto& [paletteName, palette] : bothPalettes)
    {
        installed.lookAndFeel.setTheme(palette);
        for (const auto scale : {1.0f, 2.0f})
        {
            drawn.add(renderPopupMenu(installed.lookAndFeel, 160, 24, scale),
                      juce::String(paletteName) + " popup menu x" + juce::String(scale));
            // The resizer is drawn at twice the menu's scale, so the 20-unit resizer becomes 40 or
            // 80 pixels.
            drawn.add(renderResizer(installed.lookAndFeel, 20, false, scale * 2), "resizer");
            drawn.add(renderResizer(installed.lookAndFeel, 20, true, scale * 2), "resizer hovered");
        }
    }
    drawn.write("controls/popup-menu-and-resizer");
}
