/*
 * Draws the sample and loop bounds as bars over the painter, tints the played region, dims the
 * rest, marks playing voices, and lets the user drag the bars. Every x goes through
 * sampleToPosition or positionToSample, which measure from the painter's left edge, one bar width
 * in from the overlay's. shown() decides which bars and tints apply: in waveform mode the loop
 * display is off. Each drag event writes new bounds to the State through dragStep and
 * storeChanges, and the UI parameter is notified once on release. Presses that miss every bar go
 * to the painter.
 */
#include "SampleEditorOverlay.h"

#include "Playheads.h"
#include "ViewParameters.h"

namespace
{

umbra::DropShadows barShadow()
{
    // Two black layers of radius 2; resized gives them opposite horizontal offsets.
    return umbra::DropShadows{{juce::Colours::black, 2, {0, 0}}, {juce::Colours::black, 2, {0, 0}}};
}
} // namespace

SampleEditorOverlay::SampleEditorOverlay(juce::AudioProcessorValueTreeState& apvts,
                                         PluginParameters::State& pluginState, const VoicePool& voices,
                                         UIDummyParam& dummy, CustomComponent& painterBelow)
    : samplerVoices(voices), dummyParam(dummy), state(pluginState), pinView(pluginState.pinView),
      isLooping(ViewParameters::findSwitch(apvts, PluginParameters::IS_LOOPING)),
      loopingHasStart(ViewParameters::findSwitch(apvts, PluginParameters::LOOPING_HAS_START)),
      loopingHasEnd(ViewParameters::findSwitch(apvts, PluginParameters::LOOPING_HAS_END)),
      loopingAttachment(
          *isLooping, [this](float) { repaint(); }, apvts.undoManager),
      loopingHasStartAttachment(
          *loopingHasStart, [this](float) { repaint(); }, apvts.undoManager),
      loopingHasEndAttachment(
          *loopingHasEnd, [this](float) { repaint(); }, apvts.undoManager),
      barShadows{barShadow(), barShadow(), barShadow(), barShadow()},
      viewShadow{{juce::Colours::black, 3, {0, 0}}, {juce::Colours::black, 3, {0, 0}}}, painter(painterBelow),
      playheads(voices)
{
    // Any change of the view or of a bound repaints through valueChanged.
    for (auto* field : {&state.viewStart, &state.viewEnd, &state.sampleStart, &state.sampleEnd,
                        &state.loopStart, &state.loopEnd})
        field->addListener(this);
    // Sets the view shadow's colours before the first paint.
    lookAndFeelChanged();
}

SampleEditorOverlay::~SampleEditorOverlay()
{
    for (auto* field : {&state.viewStart, &state.viewEnd, &state.sampleStart, &state.sampleEnd,
                        &state.loopStart, &state.loopEnd})
        field->removeListener(this);
}

void SampleEditorOverlay::setSample(const juce::AudioBuffer<float>& buffer, float rate)
{
    sample = &buffer;
    sampleRate = rate;
}

bool SampleEditorOverlay::isOn(const juce::AudioParameterBool* parameter)
{
    return parameter->get(); // a value of at least 0.5
}

bool SampleEditorOverlay::isWaveformMode() const
{
    // Example: at 44100 Hz, bounds 0..999 hold 1000 samples and repeat 44.1 times a second, so
    // waveform mode is on; bounds 0..44099 repeat once, so it is off.
    return sampleRate / (float)(state.sampleEnd.load() - state.sampleStart.load() + 1) > 20.0f;
}

SampleEditorOverlay::Shown SampleEditorOverlay::shown() const
{
    Shown s;
    s.waveform = isWaveformMode();
    s.looping = isOn(isLooping) && !s.waveform;
    s.startPortion = s.looping && isOn(loopingHasStart);
    s.endPortion = s.looping && isOn(loopingHasEnd);
    return s;
}

int SampleEditorOverlay::positionToSample(float x) const
{
    const float vs = (float)state.viewStart.load(), ve = (float)state.viewEnd.load();
    // Span is the painter's width: the overlay's width less a bar on each side. Example: width
    // 1000 gives span 991; with view 0..1982, x 100 gives sample 200.
    const float span = (float)getWidth() - 2.0f * getBoundsWidth();
    if (span <= 0.0f)
        return (int)vs;
    // Kept well inside the int range for a pointer far outside a narrow view.
    return (int)vs + (int)std::round(std::clamp((ve - vs) * x / span, -1.0e9f, 1.0e9f));
}

float SampleEditorOverlay::sampleToPosition(float s) const
{
    const float vs = (float)state.viewStart.load(), ve = (float)state.viewEnd.load();
    // An empty or reversed view maps every sample to 0.
    if (ve <= vs)
        return 0.0f;
    return ((float)getWidth() - 2.0f * getBoundsWidth()) * (s - vs) / (ve - vs);
}

int SampleEditorOverlay::getClosestPartInRange(int x, int y) const
{
    juce::ignoreUnused(y);
    const float bw = getBoundsWidth(), h = (float)getHeight();
    const auto s = shown();
    // Each strip is 1 pixel wide and full height, at a bar's centre as paint draws it. Start bars
    // cover [x, x + bw] and end bars [x + bw, x + 2bw].
    const auto strip = [h](int id, float left) { return HitPart{id, {left, 0.0f, 1.0f, h}, 1}; };

    // Sample bars are always candidates; loop bars only when their portions are shown.
    std::array<HitPart, 4> parts;
    size_t count = 0;
    parts[count++] = strip(SAMPLE_START_BAR, sampleToPosition((float)state.sampleStart.load()) + 0.5f * bw);
    parts[count++] = strip(SAMPLE_END_BAR, sampleToPosition((float)state.sampleEnd.load()) + 1.5f * bw);
    if (s.startPortion)
        parts[count++] = strip(LOOP_START_BAR, sampleToPosition((float)state.loopStart.load()) + 0.5f * bw);
    if (s.endPortion)
        parts[count++] = strip(LOOP_END_BAR, sampleToPosition((float)state.loopEnd.load()) + 1.5f * bw);
    return findClosestPart(std::span<const HitPart>(parts.data(), count), x, y);
}

juce::String SampleEditorOverlay::getCustomHelpText()
{
    const auto mouse = getMouseXYRelative();
    // While dragging, the text follows the dragged bar even after the pointer leaves it.
    switch (dragging ? dragTarget : getClosestPartInRange(mouse.x, mouse.y))
    {
    case SAMPLE_START_BAR:
        return "Adjust sample start";
    case SAMPLE_END_BAR:
        return "Adjust sample end";
    case LOOP_START_BAR:
        return "Adjust loop start portion";
    case LOOP_END_BAR:
        return "Adjust loop release portion";
    default:
        break;
    }
    // Away from the bars, the painter's own help text is used, with a scrolling hint when it has
    // none.
    const auto painterText = painter.getCustomHelpText();
    return painterText.isNotEmpty() ? painterText : juce::String("Scroll to navigate");
}

void SampleEditorOverlay::valueChanged(ListenableValue<int>&, int)
{
    safeRepaint();
}

void SampleEditorOverlay::resized()
{
    const float w = (float)getWidth(), h = (float)getHeight(), bw = getBoundsWidth();
    // Shadow offsets scale with width and truncate: width 1000 gives o = 0, width 2000 gives o =
    // 1.
    const int o = (int)(w * 0.0005f);
    for (auto& shadows : barShadows)
    {
        shadows.setOffset(0, {o, 0});
        shadows.setOffset(1, {-o, 0});
    }
    const int i = (int)(w * 0.001f);
    viewShadow.setOffset(0, {0, i});
    viewShadow.setOffset(1, {0, -i});

    // Arrows are built around a bar at x = 0 and moved to the bar in paintArrow. The left tip sits
    // 4bw/3 to the left and the right tip 7bw/3 to the right, so both point outward; f, 4% of the
    // width, is their height.
    const float f = 0.04f * w;
    leftArrow.clear();
    leftArrow.startNewSubPath(-bw / 2.0f, (h + f) / 2.0f);
    leftArrow.lineTo(-4.0f * bw / 3.0f, h / 2.0f);
    leftArrow.lineTo(-bw / 2.0f, (h - f) / 2.0f);
    rightArrow.clear();
    rightArrow.startNewSubPath(1.5f * bw, (h + f) / 2.0f);
    rightArrow.lineTo(7.0f * bw / 3.0f, h / 2.0f);
    rightArrow.lineTo(1.5f * bw, (h - f) / 2.0f);
}

void SampleEditorOverlay::enablementChanged()
{
    // A disabled overlay lets clicks through to the painter below.
    setInterceptsMouseClicks(isEnabled(), isEnabled());
    repaint();
}

void SampleEditorOverlay::lookAndFeelChanged()
{
    // The bars' shadow colours follow the looping state at each paint; the view's here.
    const auto theme = getTheme();
    viewShadow.setColour(0, theme.secondaryAccent.withAlpha(0.25f));
    viewShadow.setColour(1, theme.secondaryAccent.withAlpha(0.25f));
    repaint();
}

PlayheadMark SampleEditorOverlay::playheadMark(const CustomSamplerVoice::Playhead& playhead) const
{
    const float width = 0.001485f * (float)getWidth();
    // Adding one bar width turns the painter-relative x into overlay x. The mark is centred there,
    // and its alpha follows the envelope gain clamped to 0..1.
    const float x = sampleToPosition((float)std::ceil(playhead.position)) + getBoundsWidth();
    return {{x - width / 2.0f, 0.0f, width, (float)getHeight()},
            getTheme().inverse.withAlpha(std::clamp(playhead.envelopeGain, 0.0f, 1.0f))};
}

float SampleEditorOverlay::meanPlayingGain() const
{
    // Divides by the pool size, not by the voices playing: 8 voices, two at gain 1, give 0.25. The
    // max keeps an empty pool from dividing by zero.
    const float poolSize = (float)std::max(1, samplerVoices.size());
    float meanGain = 0.0f;
    playheads.forEachPlaying([&](const CustomSamplerVoice::Playhead& playhead)
                             { meanGain += playhead.envelopeGain / poolSize; });
    return meanGain;
}

juce::Colour SampleEditorOverlay::waveformTint(float meanGain) const
{
    // Alpha is half the mean gain, capped at 0.2: mean 0.25 gives 0.125, mean 0.6 gives 0.2.
    return disabled(getTheme().accent.withAlpha(std::min(0.5f * meanGain, 0.2f)));
}

void SampleEditorOverlay::playheadsMoved()
{
    const bool waveform = isWaveformMode();
    // Taken before read() so a change of tint can be detected afterwards.
    const auto tintBefore = waveformTint(meanPlayingGain());
    // When read() reports true, everything is repainted and nothing else is checked.
    if (playheads.read())
    {
        repaint();
        return;
    }
    // Playheads are drawn only outside waveform mode. In waveform mode only the played region is
    // repainted, and only when its tint changed.
    if (!waveform)
        playheads.repaintChanged(*this, [this](const auto& playhead) { return playheadMark(playhead); });
    else if (waveformTint(meanPlayingGain()) != tintBefore)
    {
        const float xS = sampleToPosition((float)state.sampleStart.load());
        const float xE = sampleToPosition((float)state.sampleEnd.load()) + getBoundsWidth();
        repaint(juce::Rectangle<float>(xS, 0.0f, xE - xS, (float)getHeight()).getSmallestIntegerContainer());
    }
}

juce::Colour SampleEditorOverlay::paintBar(juce::Graphics& g, int bar, float x, juce::Colour colour,
                                           juce::Colour shadowColour)
{
    // A bar counts as dragged when dragTarget equals its index plus one.
    const bool dragged = dragging && dragTarget == bar + 1;
    auto& shadows = barShadows[(size_t)bar];
    shadows.setColour(0, shadowColour);
    shadows.setColour(1, shadowColour);
    const juce::Rectangle<float> area(x, 0.0f, getBoundsWidth(), (float)getHeight());
    juce::Path shape;
    shape.addRectangle(area);
    shadows.render(g, shape);
    // The dragged bar is drawn at half its alpha instead of the enabled or disabled colour.
    const auto fill = dragged ? colour.withMultipliedAlpha(0.5f) : disabled(colour);
    g.setColour(fill);
    g.fillRect(area);
    return fill;
}

void SampleEditorOverlay::paintArrow(juce::Graphics& g, const juce::Path& arrow, float x, juce::Colour colour,
                                     bool rounded) const
{
    g.setColour(colour);
    g.strokePath(arrow,
                 juce::PathStrokeType(0.00225f * (float)getWidth(),
                                      rounded ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                      rounded ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt),
                 juce::AffineTransform::translation(x, 0.0f));
}

void SampleEditorOverlay::paint(juce::Graphics& g)
{
    const int vs = state.viewStart.load(), ve = state.viewEnd.load();
    // Nothing is drawn without a sample or with an empty or reversed view.
    if ((vs == 0 && ve == 0) || ve <= vs || sample == nullptr)
        return;

    const auto theme = getTheme();
    const auto s = shown();
    const float w = (float)getWidth(), h = (float)getHeight(), bw = getBoundsWidth();
    const float xS = sampleToPosition((float)state.sampleStart.load());
    const float xE = sampleToPosition((float)state.sampleEnd.load()) + bw;
    const float xLS = sampleToPosition((float)state.loopStart.load());
    const float xLE = sampleToPosition((float)state.loopEnd.load()) + bw;
    // Arrows pointing between two bars need this much room: at least five bar widths, or the width
    // of 10 samples plus two bars. Example: bw 4.5 and 991 px for 991 samples give max(19, 22.5) =
    // 22.5.
    const float gap = std::max(2.0f * bw + sampleToPosition((float)(vs + 10)), 5.0f * bw);

    // 1. Where the voices play.
    if (!s.waveform)
        playheads.forEachPlaying(
            [&](const CustomSamplerVoice::Playhead& playhead)
            {
                const auto mark = playheadMark(playhead);
                g.setColour(mark.colour);
                g.fillRect(mark.area);
            });

    // 2. The played region's tint.
    if (s.looping)
    {
        g.setColour(disabled(theme.loopAccent.withAlpha(0.07f)));
        g.fillRect(juce::Rectangle<float>(xS, 0.0f, xE - xS, h));
    }
    else if (s.waveform)
    {
        g.setColour(waveformTint(meanPlayingGain()));
        g.fillRect(juce::Rectangle<float>(xS, 0.0f, xE - xS, h));
    }

    // 3. Outside the played region, dimmed.
    g.setColour(disabled(theme.secondaryAccent.withAlpha(0.15f)));
    // With a loop portion in use, dimming starts at the loop bar instead of the sample bar.
    const float left = s.startPortion ? xLS : xS, right = s.endPortion ? xLE : xE;
    // The max keeps widths non-negative when a bar lies outside the view.
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, std::max(0.0f, left), h));
    g.fillRect(juce::Rectangle<float>(right, 0.0f, std::max(0.0f, w - right), h));

    // 4 to 6. The sample bars and their arrows.
    const auto bar = s.looping ? theme.loopAccent : s.waveform ? theme.accent : theme.secondaryAccent;
    const auto shadow = (s.looping ? theme.loopAccent : theme.secondaryAccent).withAlpha(0.25f);
    const bool arrows = dragging || isMouseOverOrDragging(true);

    auto filled = paintBar(g, 0, xS, bar, shadow);
    // The start bar's left arrow is hidden when the loop start bar is within the gap to its left.
    if (arrows && !(s.startPortion && xS - xLS <= gap))
        paintArrow(g, leftArrow, xS, filled, false);
    // Inward arrows appear only when the sample bars are more than the gap apart.
    if (arrows && xE - xS > gap)
        paintArrow(g, rightArrow, xS, filled, false);

    filled = paintBar(g, 1, xE, bar, shadow);
    if (arrows && xE - xS > gap)
        paintArrow(g, leftArrow, xE, filled, false);
    if (arrows && !(s.endPortion && xLE - xE <= gap))
        paintArrow(g, rightArrow, xE, filled, false);

    // 7. The loop bars, when their portions are in use.
    const auto loopShadow = theme.secondaryAccent.withAlpha(0.25f);
    if (s.startPortion)
    {
        filled = paintBar(g, 2, xLS, theme.secondaryAccent, loopShadow);
        if (arrows)
            paintArrow(g, leftArrow, xLS, filled, false);
        if (arrows && xS - xLS > gap)
            paintArrow(g, rightArrow, xLS, filled, false);
    }
    if (s.endPortion)
    {
        filled = paintBar(g, 3, xLE, theme.secondaryAccent, loopShadow);
        if (arrows && xLE - xE > gap)
            paintArrow(g, leftArrow, xLE, filled, true);
        if (arrows)
            paintArrow(g, rightArrow, xLE, filled, true);
    }

    // 8. The view's inner shadow. It reaches only a few pixels in from the edges: the rest of its image is
    // clear, and left out of the copy.
    juce::Path bounds;
    bounds.addRectangle(getLocalBounds().toFloat());
    // Restores the clip after the shadow is drawn.
    const juce::Graphics::ScopedSaveState saved(g);
    // The reach is the shadow radius 3 plus its vertical offset plus a 2 px margin: width 1000
    // gives 3 + 1 + 2 = 6.
    const int reach = 3 + std::abs(viewShadow.getLayer(0).offset.y) + 2;
    g.excludeClipRegion(getLocalBounds().reduced(reach));
    viewShadow.render(g, bounds);
}

void SampleEditorOverlay::mouseMove(const juce::MouseEvent& event)
{
    setMouseCursor(getClosestPartInRange(event.x, event.y) == NONE
                       ? juce::MouseCursor::NormalCursor
                       : juce::MouseCursor::LeftRightResizeCursor);
}

void SampleEditorOverlay::mouseDown(const juce::MouseEvent& event)
{
    const int part = getClosestPartInRange(event.x, event.y);
    // Remembered so mouseUp forwards only the presses the painter received.
    pressHitBar = part != NONE;
    if (pressHitBar)
    {
        dragging = true;
        dragTarget = part;
        repaint();
        return;
    }
    // The painter gets the event in its own coordinates.
    painter.mouseDown(event.getEventRelativeTo(&painter));
}

void SampleEditorOverlay::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || sample == nullptr)
        return;
    const auto s = shown();
    // Built anew for each drag event, so switches changed mid-drag apply at once.
    const DragContext context{sample->getNumSamples(), s.startPortion, s.endPortion, pinView.load()};
    const auto before = SampleBounds::load(state);
    // Subtracting a bar width gives painter x. The result is not clamped, and the context carries
    // the sample count.
    const int target = positionToSample((float)event.x - getBoundsWidth());
    // Each step starts from the bounds stored now, so steps build on each other.
    storeChanges(state, before, dragStep(before, (EditorPart)dragTarget, target, context));
}

void SampleEditorOverlay::mouseUp(const juce::MouseEvent& event)
{
    if (dragging)
    {
        // The UI parameter is notified once per drag, on release.
        dummyParam.sendUIUpdate();
        dragging = false;
    }
    if (!pressHitBar)
        painter.mouseUp(event.getEventRelativeTo(&painter));
    repaint();
}

void SampleEditorOverlay::mouseEnter(const juce::MouseEvent&)
{
    // Repaints so the hover arrows appear.
    repaint();
}

void SampleEditorOverlay::mouseExit(const juce::MouseEvent&)
{
    // Repaints so the hover arrows vanish.
    repaint();
}
