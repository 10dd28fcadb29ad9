/*
 * Themes JUCE's stock widgets for the plug-in. setTheme copies one palette into the colour IDs
 * that widgets look up, and the draw and layout overrides size everything from the component's own
 * width or height, so the controls scale with it. Each disabled widget gets a half-transparent
 * veil of the backdrop colour over what was drawn. The combo arrow area and the file browse area
 * are shares of the height, and drawing and layout share those constants so they agree on the
 * boundary.
 */
#include "CustomLookAndFeel.h"

#include "BinaryData.h"
#include "ComponentProps.h"
#include "CustomShapeButton.h"
#include "Fonts.h"
#include "Icons.h"
#include "ReferenceCountedPath.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The rotary track runs clockwise from 31/26 pi to 73/26 pi (12 o'clock is 0): 21/26 pi either side of the
// top.
constexpr float rotaryStart = 31.0f * pi / 26.0f;
constexpr float rotaryEnd = 73.0f * pi / 26.0f;
// The sweep is 42/26 pi. Position 0.5 lands on 31/26 pi + 21/26 pi = 2 pi, straight up.
constexpr float rotarySweep = rotaryEnd - rotaryStart;

// The share of a combo box's height taken by its arrow area, and of a file selector's by its browse area.
constexpr float comboArrowWidth = 1.185f;
constexpr float browseWidth = 0.945f;

// A right-aligned area min(w, 1.185 h) wide. For a 100 by 20 box, it starts at x = 76.3 and is
// 23.7 wide.
juce::Rectangle<float> comboArrowArea(const juce::ComboBox& box)
{
    const auto w = (float)box.getWidth();
    const auto h = (float)box.getHeight();
    const auto a = juce::jmin(w, comboArrowWidth * h);
    return {w - a, 0.0f, a, h};
}

void setUpTextBoxLabel(juce::Label& label)
{
    label.setHasFocusOutline(false);
    label.setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    // Editing starts on a double-click only, and a loss of focus keeps the typed text.
    label.setEditable(false, true, false);
}
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    // The palette is published to the colour IDs before any component can look them up.
    setTheme(defaultTheme);
    setUsingNativeAlertWindows(true);
}

void CustomLookAndFeel::setTheme(const Colors& newTheme)
{
    // Widgets call findColour when they paint, so they show a new palette once they repaint.
    theme = newTheme;

    setColour(juce::Label::textColourId, theme.foreground);
    setColour(juce::Label::textWhenEditingColourId, theme.foreground);
    setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
    setColour(juce::TextEditor::highlightColourId, theme.secondaryAccent.withAlpha(0.15f));
    setColour(juce::TextEditor::highlightedTextColourId, theme.foreground);
    setColour(juce::CaretComponent::caretColourId, theme.foreground);
    setColour(juce::ComboBox::textColourId, theme.foreground);
    setColour(juce::Slider::thumbColourId, theme.accent);
    setColour(juce::ResizableWindow::backgroundColourId, theme.panel);
    // The list box's background and outline are fully transparent, so whatever lies behind the
    // list shows through.
    setColour(juce::ListBox::backgroundColourId, theme.panel.withAlpha(0.0f));
    setColour(juce::ListBox::outlineColourId, theme.foreground.withAlpha(0.0f));
    setColour(juce::ListBox::textColourId, theme.foreground);
    setColour(juce::ScrollBar::thumbColourId, theme.foreground);
    // drawDisabledVeil reads this colour from the component's parents.
    setColour(backdropColourId, theme.background);
    setColour(waveformColourId, theme.foreground);
}

void CustomLookAndFeel::drawDisabledVeil(juce::Graphics& g, juce::Component& component)
{
    // Enabled components get no veil. Draw methods call this last so that the veil covers
    // everything they drew.
    if (component.isEnabled())
        return;

    g.setColour(component.findColour(backdropColourId, true).withAlpha(0.5f));
    g.fillRect(component.getLocalBounds());
}

//==============================================================================
juce::Path CustomLookAndFeel::getTickShape(float height)
{
    juce::Path tick;
    // Within a square of the given height, the tick runs from the top-right corner down to (0.4 h,
    // h) and up to the middle of the left edge.
    tick.startNewSubPath(height, 0.0f);
    tick.lineTo(0.4f * height, height);
    tick.lineTo(0.0f, 0.5f * height);
    return tick;
}

void CustomLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float, float, float, float,
                                    bool ticked, bool, bool, bool)
{
    // The box fills the component, whatever room the caller set aside for it.
    const auto bounds = component.getLocalBounds().toFloat();
    const auto s = juce::jmin(bounds.getWidth(), bounds.getHeight());
    const auto box = bounds.withSizeKeepingCentre(s, s);
    // The stroke is 9.3% of the box side. For a 20 px box, t is about 1.86, the filled square is
    // inset by about 1.4 and the outline is centred about 1.23 in, so the fill meets the outline.
    const auto t = 0.093f * s;

    if (ticked)
    {
        g.setColour(theme.accent);
        g.fillRect(box.reduced(0.75f * t));
    }

    g.setColour(theme.foreground);
    g.drawRoundedRectangle(box.reduced(0.66f * t), 0.14f * s, t);

    drawDisabledVeil(g, component);
}

//==============================================================================
juce::Font CustomLookAndFeel::getAlertWindowTitleFont()
{
    return getInterBold().withHeight(18.0f);
}
juce::Font CustomLookAndFeel::getAlertWindowMessageFont()
{
    return getInter().withHeight(16.0f);
}
juce::Font CustomLookAndFeel::getAlertWindowFont()
{
    return getInter().withHeight(14.0f);
}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(theme.secondaryAccent);
}

void CustomLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                          bool isActive, bool isHighlighted, bool isTicked, bool,
                                          const juce::String& text, const juce::String&,
                                          const juce::Drawable*, const juce::Colour*)
{
    // Only items that can be chosen show a highlight.
    if (isHighlighted && isActive)
    {
        g.setColour(theme.foregroundMuted);
        g.fillRect(area);
    }

    const auto itemHeight = (float)area.getHeight();
    const auto work = area.toFloat().reduced(0.02f * (float)area.getWidth(), 0.0f);

    auto font = getPopupMenuFont();
    // The font is capped at 77% of the item height. A 20 px item brings the 17 px font down to
    // 15.4 px.
    if (font.getHeight() > 0.77f * itemHeight)
        font = font.withHeight(0.77f * itemHeight);

    // The tick square at the left is as tall as the item, inset by 29% of that height. Text starts
    // after the square, so ticked and unticked items line up.
    const auto square = juce::jmin(itemHeight, work.getWidth());
    const auto tickArea =
        juce::Rectangle<float>(work.getX(), work.getY(), square, square).reduced(0.29f * itemHeight);

    g.setColour(theme.inverse);

    if (isTicked && !tickArea.isEmpty())
    {
        const auto tick = getTickShape(1.0f);
        g.strokePath(tick,
                     juce::PathStrokeType(0.18f * tickArea.getWidth(), juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded),
                     tick.getTransformToScaleToFit(tickArea, true));
    }

    // A right margin of 3 px that cannot make the text width negative.
    const auto textWidth = work.getWidth() - square;
    const auto textArea = juce::Rectangle<float>(work.getX() + square, work.getY(),
                                                 textWidth - juce::jmin(3.0f, textWidth), work.getHeight());
    g.setFont(font);
    g.drawText(text, textArea, juce::Justification::centredLeft, true);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    return getInter().withHeight(17.0f);
}

void CustomLookAndFeel::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height,
                                                 bool isScrollUpArrow)
{
    const auto w = (float)width;
    const auto h = (float)height;
    // The arrow is a triangle 0.6 h wide and 0.3 h tall. The up arrow has its apex at 0.3 h over a
    // base at 0.6 h, and the down arrow is the reverse.
    const auto halfBase = 0.3f * h;
    const auto baseY = (isScrollUpArrow ? 0.6f : 0.3f) * h;
    const auto apexY = (isScrollUpArrow ? 0.3f : 0.6f) * h;

    juce::Path arrow;
    arrow.addTriangle(0.5f * w - halfBase, baseY, 0.5f * w + halfBase, baseY, 0.5f * w, apexY);
    g.setColour(theme.foreground);
    g.fillPath(arrow);
}

//==============================================================================
void CustomLookAndFeel::drawComboBox(juce::Graphics& g, int, int, bool isButtonDown, int, int, int, int,
                                     juce::ComboBox& box)
{
    const auto h = (float)box.getHeight();
    // The chevron is inset by 27.2% of the height horizontally and 32.1% vertically. While the box
    // is pressed, it shrinks by a further 5% so it looks pushed.
    auto arrowArea = comboArrowArea(box).reduced(0.272f * h, 0.321f * h);
    if (isButtonDown)
        arrowArea = arrowArea.reduced(0.05f * arrowArea.getHeight());

    juce::Path chevron;
    chevron.startNewSubPath(arrowArea.getTopLeft());
    chevron.lineTo(arrowArea.getCentreX(), arrowArea.getBottom());
    chevron.lineTo(arrowArea.getTopRight());

    g.setColour(theme.foreground);
    g.strokePath(chevron,
                 juce::PathStrokeType(0.1f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    drawDisabledVeil(g, box);
}

juce::Font CustomLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return getInter().withHeight(0.73f * (float)box.getHeight());
}

juce::Label* CustomLookAndFeel::createComboBoxTextBox(juce::ComboBox& box)
{
    auto* label = new juce::Label();
    // This width-based font lasts only until positionComboBoxText sets the height-based one.
    label->setFont(getInter().withHeight(0.4f * (float)box.getWidth()));
    label->setJustificationType(juce::Justification::centredLeft);
    setUpTextBoxLabel(*label);
    // drawLabel reads this property to shorten text that is too long with an ellipsis.
    label->getProperties().set(ComponentProps::LABEL_ELLIPSES, true);
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setJustification(juce::Justification::centredLeft);
            editor->setIndents(0, 0);
            editor->moveCaretToEnd();
            const auto grow = editor->getHeight() / 8;
            // For a 24 px editor, grow is 3, so the editor moves 1 px left and becomes 30 px tall,
            // 3 px taller at each edge.
            editor->setBounds(editor->getBounds().translated(-1, 0).expanded(0, grow));
        }
    };
    return label;
}

void CustomLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    // This uses the same width as comboArrowArea, so the text never runs under the chevron.
    label.setBounds(0, 0, w - (int)juce::jmin((float)w, comboArrowWidth * (float)h), h);
    label.setFont(getComboBoxFont(box));
}

juce::PopupMenu::Options CustomLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box,
                                                                           juce::Label& label)
{
    // The menu opens downwards in one column, at least as wide as the box, with items as tall as
    // the label and the current item shown and selected.
    return juce::PopupMenu::Options()
        .withTargetComponent(&box)
        .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
        .withItemThatMustBeVisible(box.getSelectedId())
        .withInitiallySelectedItem(box.getSelectedId())
        .withMinimumWidth(box.getWidth())
        .withMaximumNumColumns(1)
        .withStandardItemHeight(label.getHeight());
}

void CustomLookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box,
                                                            juce::Label& label)
{
    const auto area = label.getBorderSize().subtractedFrom(label.getBounds());
    g.setFont(label.getLookAndFeel().getLabelFont(label));
    // The placeholder goes where the label's text would be, in the text colour at full alpha.
    g.setColour(box.findColour(juce::ComboBox::textColourId).withAlpha(1.0f));
    g.drawText(box.getTextWhenNothingSelected(), area, label.getJustificationType(), true);

    drawDisabledVeil(g, box);
}

//==============================================================================
void CustomLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited, its editor shows the text, so drawing it here would show it
    // twice.
    if (label.isBeingEdited())
        return;

    const auto bounds = label.getLocalBounds().toFloat();
    const auto h = bounds.getHeight();

    g.setColour(label.findColour(juce::Label::backgroundColourId));
    // For h = 20, the corners have a radius of 4 and the 1 px outline is centred 0.48 px inside
    // the edge.
    g.fillRoundedRectangle(bounds.reduced(0.0165f * h), 0.2f * h);

    g.setColour(label.findColour(juce::Label::outlineColourId));
    g.drawRoundedRectangle(bounds.reduced(0.024f * h), 0.2f * h, 0.05f * h);

    const auto textColour = label.findColour(juce::Label::textColourId);
    g.setColour(label.isEnabled() ? textColour : textColour.withMultipliedAlpha(0.5f));
    g.setFont(getLabelFont(label));
    g.drawText(label.getText(), bounds, label.getJustificationType(),
               label.getProperties().contains(ComponentProps::LABEL_ELLIPSES));
}

//==============================================================================
void CustomLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int, float position,
                                         float, float, juce::Slider& slider)
{
    const auto w = (float)width;
    // The margin makes w = d * 1.09 / 0.91, so w = 109 gives a margin of 9 and a dial 91 across.
    // The centre sits 2.5% of d below the middle, and the arc is an ellipse with radii 0.45 d and
    // 0.475 d.
    const auto margin = 0.09f * w / 1.09f;
    const auto d = juce::jmax(0.0f, w - 2.0f * margin);
    const auto left = (float)x + margin;
    const auto top = (float)y + margin;
    const auto cx = left + 0.5f * d;
    const auto cy = top + 0.5f * d + 0.025f * d;
    const auto rx = 0.45f * d;
    const auto ry = 0.475f * d;

    juce::Path track;
    track.addCentredArc(cx, cy, rx, ry, 0.0f, rotaryStart, rotaryEnd, true);
    g.setColour(theme.foreground);
    g.strokePath(track, juce::PathStrokeType(0.1f * d));

    // A range symmetric about zero (a tuning) fills from the top; any other from the start of the track.
    const auto angle = rotaryStart + juce::jlimit(0.0f, 1.0f, position) * rotarySweep;
    // A range such as -12..12 fills from the top. A range such as 0..1 fills from the start of the
    // track.
    const bool symmetric = juce::approximatelyEqual(slider.getMinimum(), -slider.getMaximum());
    const auto arcStart = symmetric ? 2.0f * pi : rotaryStart;

    // Nothing is drawn when the fill would be empty: at the start of the track, or at the top for
    // a symmetric range.
    if (!juce::approximatelyEqual(angle, arcStart))
    {
        juce::Path value;
        value.addCentredArc(cx, cy, rx, ry, 0.0f, arcStart, angle, true);
        g.setColour(theme.accent);
        g.strokePath(value, juce::PathStrokeType(0.1f * d));
    }

    juce::Path pointer;
    // The pointer is drawn below the centre, 0.33 d to 0.6 d down, then rotated by angle + pi, so
    // angle 0 points it straight up.
    pointer.addRoundedRectangle(cx - 0.0675f * d, cy + 0.33f * d, 0.135f * d, 0.27f * d, 0.065f * d);
    pointer.applyTransform(juce::AffineTransform::rotation(angle + pi, cx, cy));
    g.setColour(theme.secondaryAccent);
    g.fillPath(pointer);
    g.setColour(theme.foreground);
    g.strokePath(pointer, juce::PathStrokeType(0.016f * d));

    const auto& properties = slider.getProperties();
    const auto labelTop = top + 0.7527f * d;

    // The strip below the dial shows an icon when the slider carries one. Otherwise it shows the
    // unit when there is a text box, and with neither it shows a large centred percent sign over
    // the dial.
    if (auto* icon = dynamic_cast<ReferenceCountedPath*>(properties[ComponentProps::ROTARY_ICON].getObject()))
    {
        const auto iconArea = juce::Rectangle<float>(left + 0.025f * d, labelTop, d, 12.0f * d / 87.0f);
        if (!icon->path.isEmpty() && !iconArea.isEmpty())
        {
            g.setColour(theme.foreground);
            g.fillPath(icon->path, icon->path.getTransformToScaleToFit(iconArea, true));
        }
    }
    else if (slider.getTextBoxPosition() != juce::Slider::NoTextBox)
    {
        auto unit = properties[ComponentProps::ROTARY_UNIT].toString();
        // The greater unit is used for values of 1000 and above, and only when the slider has one.
        if (slider.getValue() >= 1000.0 && properties.contains(ComponentProps::ROTARY_GREATER_UNIT))
            unit = properties[ComponentProps::ROTARY_GREATER_UNIT].toString();

        const auto font = getInriaSansBold().withHeight(20.0f * d / 87.0f);
        g.setFont(font);
        g.setColour(theme.foreground);
        g.drawText(unit, juce::Rectangle<float>(left, labelTop, d, font.getAscent()),
                   juce::Justification::centredBottom, true);
    }
    else
    {
        g.setFont(getInriaSansBold().withHeight(0.68f * d));
        g.setColour(theme.foreground);
        g.drawText("%", juce::Rectangle<float>(left, top + 0.0772f * d, d, 0.8878f * d),
                   juce::Justification::centred, false);
    }

    drawDisabledVeil(g, slider);
}

juce::Label* CustomLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = new juce::Label();
    label->setColour(juce::TextEditor::highlightColourId, juce::Colours::transparentWhite);
    label->setJustificationType(juce::Justification::centredBottom);
    // The font height equals the text box height from getSliderLayout, 0.328 of the width, so the
    // text fills the box.
    label->setFont(getInriaSansBold().withHeight(0.4f * 0.82f * (float)slider.getWidth()));
    setUpTextBoxLabel(*label);
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setJustification(juce::Justification::centredBottom);
            editor->setIndents(0, 0);
            editor->moveCaretToEnd();
            // Selecting everything makes typed text replace the value. For a 24 px editor, the
            // editor moves 3 px right and its top rises 6 px.
            editor->selectAll();
            const auto bounds = editor->getBounds();
            editor->setBounds(
                bounds.translated(bounds.getHeight() / 8, 0).withTop(bounds.getY() - bounds.getHeight() / 4));
        }
    };
    return label;
}

juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = slider.getLocalBounds();

    if (slider.getTextBoxPosition() != juce::Slider::NoTextBox)
    {
        const auto w = (float)slider.getWidth();
        // For a slider 100 wide and 118 high, h = 100 and t = 32.8. The box spans about 9..91
        // across and 45.31..78.11 down, which rounds in to rows 46..78.
        const auto h = juce::jmax(0.0f, (float)slider.getHeight() - 0.18f * w);
        const auto t = 0.4f * 0.82f * w;
        const auto box = juce::Rectangle<float>(0.09f * w, 0.5f * (h - t / 3.5f), 0.82f * w, t);

        // Rounded inwards to whole pixels.
        const auto l = (int)std::ceil(box.getX());
        const auto tp = (int)std::ceil(box.getY());
        layout.textBoxBounds =
            juce::Rectangle<int>::leftTopRightBottom(l, tp, juce::jmax(l, (int)std::floor(box.getRight())),
                                                     juce::jmax(tp, (int)std::floor(box.getBottom())));
    }

    return layout;
}

//==============================================================================
juce::Button* CustomLookAndFeel::createFilenameComponentBrowseButton(const juce::String&)
{
    // The SVG is parsed once for every call. The caller takes each new button.
    static const juce::Path plus = getOutlineFromSVG(BinaryData::IconAdd_svg);
    return new CustomShapeButton(theme.foreground, plus, nullptr);
}

void CustomLookAndFeel::layoutFilenameComponent(juce::FilenameComponent& component,
                                                juce::ComboBox* filenameBox, juce::Button* browseButton)
{
    // Nothing is laid out until both the box and the button exist.
    if (filenameBox == nullptr || browseButton == nullptr)
        return;

    const auto w = component.getWidth();
    const auto h = (float)component.getHeight();
    // The browse area is min(w, 0.945 h) wide. The button sits in it, inset by 15.8% of the height
    // across and 18% down, and the filename box takes the rest of the width.
    const auto b = (int)juce::jmin((float)w, browseWidth * h);

    browseButton->setBounds(juce::Rectangle<float>((float)(w - b), 0.0f, (float)b, h)
                                .reduced(0.158f * h, 0.18f * h)
                                .toNearestInt());
    filenameBox->setBounds(0, 0, w - b, component.getHeight());
}

//==============================================================================
void CustomLookAndFeel::drawCornerResizer(juce::Graphics& g, int width, int height, bool isMouseOver,
                                          bool isMouseDragging)
{
    const auto w = (float)width;
    const auto h = (float)height;
    const auto t = 0.075f * juce::jmin(w, h);

    // Each pair is a secondary-accent line and a muted line t further in, running from the bottom
    // edge to the right edge. Both overshoot by 1 px so their ends are cut off at the bounds.
    const auto drawPair = [&](float f)
    {
        g.setColour(theme.secondaryAccent);
        g.drawLine(f * w, h + 1.0f, w + 1.0f, f * h, t);
        g.setColour(theme.foregroundMuted);
        g.drawLine(f * w + t, h + 1.0f, w + 1.0f, f * h + t, t);
    };

    drawPair(0.6f);
    // A longer second pair appears while the mouse is over the resizer or dragging it.
    if (isMouseOver || isMouseDragging)
        drawPair(0.3f);
}
