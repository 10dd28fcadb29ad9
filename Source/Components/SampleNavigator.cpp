/*
 * Shows the whole sample, with playheads, bound markers and the view box drawn over the child
 * painter. Dragging the box or its edges, the wheel, a double click and fitView move the view
 * through ViewNavigation and store() it. store() marks its own changes with movingBounds, so the
 * listener re-records the pinned places only for changes from elsewhere. With Pin View on,
 * followPin moves the bounds along with the view from those places. Loop switches that turn on a
 * portion may move bounds, though never during a restore.
 */
#include "SampleNavigator.h"

#include "../RestoringState.h"
#include "HitPart.h"
#include "Playheads.h"
#include "ViewParameters.h"

namespace
{

/** Edge strips and box of the navigator: a share of its width. */
constexpr float EDGE = 0.002f;

// A modifier swaps the drag rates and is passed to wheel scrolling.
bool anyModifier(juce::ModifierKeys mods)
{
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
}
} // namespace

// wasLooping, hadStart and hadEnd start at the current switch values, so the first loopSwitched
// compares against them.
SampleNavigator::SampleNavigator(juce::AudioProcessorValueTreeState& tree, PluginParameters::State& state,
                                 const VoicePool& voices)
    : pluginState(state), dummyParam(tree), painter(state.primaryChannel, 0.2f, nullptr),
      gainAttachment(ViewParameters::attachGain(tree, painter)),
      monoAttachment(ViewParameters::attachMono(tree, painter)), playheads(voices),
      isLooping(ViewParameters::findSwitch(tree, PluginParameters::IS_LOOPING)),
      loopingHasStart(ViewParameters::findSwitch(tree, PluginParameters::LOOPING_HAS_START)),
      loopingHasEnd(ViewParameters::findSwitch(tree, PluginParameters::LOOPING_HAS_END)),
      loopSwitches({isLooping, loopingHasStart, loopingHasEnd},
                   [this](bool byRestore) { loopSwitched(byRestore); }),
      wasLooping(isLooping->get()), hadStart(loopingHasStart->get()), hadEnd(loopingHasEnd->get())
{
    for (auto* field : {&state.viewStart, &state.viewEnd, &state.sampleStart, &state.sampleEnd,
                        &state.loopStart, &state.loopEnd})
        field->addListener(this);
    // Pin View is heard through the bool overload of valueChanged.
    state.pinView.addListener(this);
    gainAttachment.sendInitialUpdate();
    monoAttachment.sendInitialUpdate();
    // Records the pinned places before any view move can read them.
    recordPinnedPositions();
    // The navigator gets every click, since its painter takes none.
    painter.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(painter);
    lookAndFeelChanged();
}

SampleNavigator::~SampleNavigator()
{
    for (auto* field : {&pluginState.viewStart, &pluginState.viewEnd, &pluginState.sampleStart,
                        &pluginState.sampleEnd, &pluginState.loopStart, &pluginState.loopEnd})
        field->removeListener(this);
    pluginState.pinView.removeListener(this);
}

// ---- Sample and modes
// ---------------------------------------------------------------------------------------

void SampleNavigator::setSample(const juce::AudioBuffer<float>& buffer, float rate, bool resetView)
{
    painter.setSample(buffer);
    sample = &buffer;
    sampleRate = rate;
    if (resetView || recordingMode)
    {
        auto whole = SampleBounds::load(pluginState);
        whole.viewStart = 0;
        whole.viewEnd = std::max(0, buffer.getNumSamples() - 1);
        // Stored as its own change, so the listener leaves the pinned places alone; they are
        // recorded next from the new view. Example: 48000 samples give view 0..47999, and an empty
        // buffer gives 0..0.
        store(whole, true);
        recordPinnedPositions();
    }
    repaint();
}

void SampleNavigator::setRecordingMode(bool recording)
{
    recordingMode = recording;
    repaint();
}

void SampleNavigator::sampleUpdated(int start, int end)
{
    painter.appendToPath(start, end - 1);
}

bool SampleNavigator::isWaveformMode() const
{
    // Same test as the overlay's: more than 20 repetitions a second across the sample bounds.
    return sampleRate / (float)(pluginState.sampleEnd.load() - pluginState.sampleStart.load() + 1) > 20.0f;
}

ViewNavigation::Portions SampleNavigator::portionsInUse() const
{
    // Portions count only while looping and outside waveform mode, as in the overlay's shown().
    const bool looping = isLooping->get() && !isWaveformMode();
    return {looping && loopingHasStart->get(), looping && loopingHasEnd->get()};
}

// ---- Moving the view
// ----------------------------------------------------------------------------------------

void SampleNavigator::store(const SampleBounds& to, bool own)
{
    // A nested store keeps the flag set, and it returns to its earlier value afterwards. store(b,
    // false) leaves the flag as it was.
    const juce::ScopedValueSetter<bool> flag(movingBounds, own || movingBounds);
    storeChanges(pluginState, SampleBounds::load(pluginState), to);
}

SampleBounds SampleNavigator::followPin(const SampleBounds& moved) const
{
    // With Pin View off, the bounds stay where they are.
    if (!pluginState.pinView.load())
        return moved;
    return ViewNavigation::applyPinned(moved, pinned, portionsInUse(), numSamples());
}

void SampleNavigator::recordPinnedPositions()
{
    pinned = ViewNavigation::recordPinned(SampleBounds::load(pluginState));
}

void SampleNavigator::fitView()
{
    if (sample == nullptr)
        return;
    // Afterwards the pinned places are recorded from the fitted bounds.
    store(ViewNavigation::fit(SampleBounds::load(pluginState), portionsInUse(), numSamples()), true);
    recordPinnedPositions();
    repaint();
}

void SampleNavigator::scrollView(const juce::MouseWheelDetails& wheel, int sampleUnderMouse, bool fromEditor)
{
    if (sample == nullptr)
        return;
    const bool mac = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    // Smooth wheel events are scaled by 0.75 except on macOS.
    const float smoothScale = wheel.isSmooth && !mac ? 0.75f : 1.0f;
    const auto moved =
        ViewNavigation::scroll(SampleBounds::load(pluginState), wheel.deltaX, wheel.deltaY, smoothScale,
                               anyModifier(juce::ModifierKeys::currentModifiers), sampleUnderMouse,
                               fromEditor, numSamples(), painterWidth() > 0.0f ? (double)getWidth() : 0.0,
                               [this](const SampleBounds& b) { return followPin(b); });
    store(moved, true);
}

void SampleNavigator::loopSwitched(bool byRestore)
{
    const bool looping = isLooping->get(), hasStart = loopingHasStart->get(), hasEnd = loopingHasEnd->get();
    const bool loopTurnedOn = looping && !wasLooping;
    // A portion counts as switched on when its own switch went on, or when looping went on with
    // the switch already set.
    const bool startTurnedOn = (hasStart && !hadStart) || (loopTurnedOn && hasStart);
    const bool endTurnedOn = (hasEnd && !hadEnd) || (loopTurnedOn && hasEnd);
    // The remembered values update on every call, restores included.
    wasLooping = looping;
    hadStart = hasStart;
    hadEnd = hasEnd;

    // A restore leaves exactly the bounds it saved: bringing a bound into view is the user's rule.
    if (sample != nullptr && !byRestore && (startTurnedOn || endTurnedOn))
    {
        auto b = SampleBounds::load(pluginState);
        const bool pin = pluginState.pinView.load();
        if (startTurnedOn)
            b = ViewNavigation::startPortionSwitchedOn(b, pin);
        if (endTurnedOn)
            b = ViewNavigation::endPortionSwitchedOn(b, pin, numSamples());
        store(b, false);
    }
    repaint();
}

// ---- Listeners
// ----------------------------------------------------------------------------------------------

void SampleNavigator::valueChanged(ListenableValue<int>&, int)
{
    // The pinned places describe the bounds in the view as the user left them: any change the navigator does
    // not make itself re-records them (on the message thread, where they are read).
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        if (!movingBounds)
            recordPinnedPositions();
    }
    else
    {
        juce::Component::SafePointer<SampleNavigator> self(this);
        juce::MessageManager::callAsync(
            [self]
            {
                // The flag is read when the call runs, not when the value changed.
                if (self != nullptr && !self->movingBounds)
                    self->recordPinnedPositions();
            });
    }
    safeRepaint();
}

void SampleNavigator::valueChanged(ListenableValue<bool>&, bool pinOn)
{
    // The pinned places and the bounds the pinning moves belong to the message thread; a restore's "Pin View"
    // only records them (the restore brings its own bounds).
    const bool byUser = !RestoringState::onThisThread();
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        pinSwitched(pinOn, byUser);
        return;
    }
    juce::Component::SafePointer<SampleNavigator> self(this);
    juce::MessageManager::callAsync(
        [self, pinOn, byUser]
        {
            if (self != nullptr)
                self->pinSwitched(pinOn, byUser);
        });
}

void SampleNavigator::pinSwitched(bool pinOn, bool byUser)
{
    // Recorded on every switch. Only a user switching it on with a sample also maps the bounds
    // into the view.
    recordPinnedPositions();
    if (!pinOn || !byUser || sample == nullptr)
        return;
    const auto [mapped, fractions] =
        ViewNavigation::pinToView(SampleBounds::load(pluginState), portionsInUse(), numSamples());
    store(mapped, true);
    // Replaces the places recorded above with the fractions the mapping returned.
    pinned = fractions;
}

// ---- Painting
// -----------------------------------------------------------------------------------------------

float SampleNavigator::xOf(float s) const
{
    const int n = numSamples();
    const float offset = EDGE * (float)getWidth();
    // Example: painterWidth() 996, offset 2 and 1001 samples put sample 500 at 498 + 2 = 500. With
    // 0 or 1 samples, everything sits at the offset.
    return n > 1 ? painterWidth() * s / (float)(n - 1) + offset : offset;
}

PlayheadMark SampleNavigator::playheadMark(const CustomSamplerVoice::Playhead& playhead) const
{
    const float width = 0.001485f * (float)getWidth();
    const float x = xOf((float)std::ceil(playhead.position));
    return {{x - width / 2.0f, 0.0f, width, (float)getHeight()},
            getTheme().inverse.withAlpha(std::clamp(playhead.envelopeGain, 0.0f, 1.0f))};
}

void SampleNavigator::playheadsMoved()
{
    // When read() reports true, everything is repainted; otherwise only the changed playhead
    // strips, and only when there is a sample and playheads are drawn.
    if (playheads.read())
        repaint();
    else if (sample != nullptr && drawsPlayheads())
        playheads.repaintChanged(*this, [this](const auto& playhead) { return playheadMark(playhead); });
}

void SampleNavigator::paintOverChildren(juce::Graphics& g)
{
    const int n = numSamples();
    if (sample == nullptr || n == 0)
        return;
    const auto theme = getTheme();
    const float w = (float)getWidth(), h = (float)getHeight();
    const bool waveform = isWaveformMode();

    // 1. Where the voices play.
    if (!recordingMode && !waveform)
        playheads.forEachPlaying(
            [&](const CustomSamplerVoice::Playhead& playhead)
            {
                const auto mark = playheadMark(playhead);
                g.setColour(mark.colour);
                g.fillRect(mark.area);
            });

    // 2, 3. The bounds.
    const float b = 0.66f * EDGE * w;
    const auto marker = [&](float x) { g.fillRect(juce::Rectangle<float>(x, 0.1f * h, b, 0.8f * h)); };
    g.setColour(disabled(waveform           ? theme.accent
                         : isLooping->get() ? theme.loopAccent
                                            : theme.secondaryAccent));
    marker(xOf((float)pluginState.sampleStart.load()) - b);
    marker(xOf((float)pluginState.sampleEnd.load()));
    const auto portions = portionsInUse();
    g.setColour(disabled(theme.secondaryAccent));
    if (portions.start)
        marker(xOf((float)pluginState.loopStart.load()) - b);
    if (portions.end)
        marker(xOf((float)pluginState.loopEnd.load()));

    // 4. The view box.
    const float e = xOf(recordingMode ? 0.0f : (float)pluginState.viewStart.load());
    const float l = xOf(recordingMode ? (float)(n - 1) : (float)pluginState.viewEnd.load());
    g.setColour(disabled(theme.secondaryAccent.withAlpha(0.15f)));
    // The extra pixel keeps a box over a single sample visible.
    g.fillRect(juce::Rectangle<float>(e, 0.0f, l - e + 1.0f, h));
    g.setColour(disabled(theme.secondaryAccent));
    // Edge strips sit just outside the box on each side.
    g.fillRect(juce::Rectangle<float>(e - EDGE * w, 0.0f, EDGE * w, h));
    g.fillRect(juce::Rectangle<float>(l, 0.0f, EDGE * w, h));
}

void SampleNavigator::resized()
{
    const float w = (float)getWidth(), h = (float)getHeight();
    painter.setBounds(juce::roundToInt(EDGE * w), 0, juce::roundToInt(std::max(0.0f, w - 2.0f * EDGE * w)),
                      juce::roundToInt(std::max(0.0f, h)));
}

void SampleNavigator::lookAndFeelChanged()
{
    painter.setColour(CustomLookAndFeel::waveformColourId, getTheme().foregroundMuted);
}

void SampleNavigator::enablementChanged()
{
    painter.setEnabled(isEnabled());
    repaint();
}

// ---- Mouse
// --------------------------------------------------------------------------------------------------

int SampleNavigator::getDraggingTarget(int x, int y) const
{
    const float v = xOf((float)pluginState.viewStart.load()), u = xOf((float)pluginState.viewEnd.load());
    // Example: a 10 px box gives narrower 20, so each edge's hit strip moves 10 px outward and the
    // box stays easy to grab.
    const float narrower = std::max(0.0f, 30.0f - (u - v)); // how much the box is narrower than 30 pixels
    const float h = (float)getHeight();
    const std::array<HitPart, 3> parts{HitPart{VIEW_START_EDGE, {v - narrower / 2.0f, 0.0f, 0.0f, h}, 2},
                                       HitPart{VIEW_END_EDGE, {u + narrower / 2.0f, 0.0f, 0.0f, h}, 2},
                                       HitPart{VIEW_BOX, {v, 0.0f, u - v, h}, 1}};
    return findClosestPart(parts, x, y);
}

void SampleNavigator::mouseMove(const juce::MouseEvent& event)
{
    if (dragging)
        return;
    if (!canUseMouse())
    {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        return;
    }
    switch (getDraggingTarget(event.x, event.y))
    {
    case VIEW_START_EDGE:
    case VIEW_END_EDGE:
        setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
        break;
    case VIEW_BOX:
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
        break;
    default:
        setMouseCursor(juce::MouseCursor::NormalCursor);
        break;
    }
}

void SampleNavigator::mouseDown(const juce::MouseEvent& event)
{
    if (!canUseMouse())
        return;
    dragTarget = getDraggingTarget(event.x, event.y);
    if (dragTarget == VIEW_BOX)
        dragOffset = (float)event.x - xOf((float)pluginState.viewStart.load());
    // Steps are differences from lastDragX, so each drag starts from 0.
    lastDragX = 0;
    dragging = dragTarget != NONE;
    if (dragging)
        event.source.enableUnboundedMouseMovement(true, false);
    repaint();
}

void SampleNavigator::mouseDrag(const juce::MouseEvent& event)
{
    if (!canUseMouse() || !dragging)
        return;
    const bool fine = anyModifier(event.mods);
    const int n = numSamples();
    const auto current = SampleBounds::load(pluginState);
    const double width = (double)getWidth();
    const double linear = ViewNavigation::linearRate(n, width),
                 scaled = ViewNavigation::scaledRate(current, n, width);
    // Normally edges move at the scaled rate and the box at the linear one; a modifier swaps them.
    const double edgeRate = fine ? linear : scaled, boxRate = fine ? scaled : linear;
    const int offset = event.getDistanceFromDragStartX();
    // Pixels moved since the previous drag event: offsets 10 then 14 give a step of 4.
    const double step = offset - lastDragX;

    auto moved = current;
    switch (dragTarget)
    {
    case VIEW_START_EDGE:
        // Both edges move by half a step in opposite directions, each through followPin before the
        // next.
        moved = followPin(ViewNavigation::moveStart(moved, 0.5 * step, edgeRate));
        moved = followPin(ViewNavigation::moveEnd(moved, -0.5 * step, edgeRate, n));
        break;
    case VIEW_END_EDGE:
        moved = followPin(ViewNavigation::moveEnd(moved, 0.5 * step, edgeRate, n));
        moved = followPin(ViewNavigation::moveStart(moved, -0.5 * step, edgeRate));
        break;
    default:
        moved = followPin(ViewNavigation::moveBoth(moved, step, boxRate, n));
        break;
    }
    store(moved, true);
    // Updated only after the store, so the next step is measured from here.
    lastDragX = offset;
}

void SampleNavigator::mouseUp(const juce::MouseEvent& event)
{
    if (sample == nullptr || recordingMode || !dragging)
        return;
    dummyParam.sendUIUpdate();
    dragging = false;
    event.source.enableUnboundedMouseMovement(false, false);

    // The pointer comes back where the dragged part now is.
    if (isShowing())
    {
        const float v = xOf((float)pluginState.viewStart.load()), u = xOf((float)pluginState.viewEnd.load());
        const float x = dragTarget == VIEW_START_EDGE ? v : dragTarget == VIEW_END_EDGE ? u : v + dragOffset;
        const auto screen = getScreenBounds().toFloat();
        // Component to screen pixels: a component 500 wide shown 1000 wide gives 2.
        const float scale = getWidth() > 0 ? screen.getWidth() / (float)getWidth() : 1.0f;
        auto source = event.source;
        source.setScreenPosition({screen.getX() + x * scale, screen.getCentreY()});
    }
    repaint();
}

void SampleNavigator::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!canUseMouse() || dragging)
        return;
    const float p = painterWidth();
    const int under =
        p > 0.0f ? (int)std::clamp((event.position.x - EDGE * (float)getWidth()) * (float)numSamples() / p,
                                   -1.0e9f, 1.0e9f)
                 : 0;
    scrollView(wheel, under, false);
}

void SampleNavigator::mouseDoubleClick(const juce::MouseEvent&)
{
    if (sample == nullptr || recordingMode)
        return;
    auto whole = SampleBounds::load(pluginState);
    whole.viewStart = 0;
    whole.viewEnd = std::max(0, numSamples() - 1);
    // Only the view changes, pinned or not; the bounds' places are then recorded in the whole sample.
    store(whole, true);
    recordPinnedPositions();
}
