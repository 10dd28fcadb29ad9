/*
 * Stacks a waveform painter, a bar-dragging overlay and a hidden range selector over one sample,
 * keeps the painter on the State's viewStart and viewEnd, and turns pointer x positions into
 * sample indices for region picking and wheel gestures. Until setSample has run, positionToSample
 * returns 0 and wheel gestures are dropped. The view listeners added in the constructor are
 * removed in the destructor.
 */
#include "SampleEditor.h"

#include "ViewParameters.h"

// Initialisers run in declaration order. dummyParam comes before painter, which takes its address.
// Painter comes before the attachments and the overlay that use it.
SampleEditor::SampleEditor(juce::AudioProcessorValueTreeState& tree, PluginParameters::State& state,
                           const VoicePool& voices, const WheelCallback& wheelCallback)
    : pluginState(state), dummyParam(tree), painter(state.primaryChannel, 0.25f, &dummyParam),
      gainAttachment(ViewParameters::attachGain(tree, painter)),
      monoAttachment(ViewParameters::attachMono(tree, painter)),
      overlay(tree, state, voices, dummyParam, painter), onMouseWheel(wheelCallback)
{
    pluginState.viewStart.addListener(this);
    pluginState.viewEnd.addListener(this);
    // Pushes the current gain and mono values to the painter now, so they apply before the first
    // parameter change.
    gainAttachment.sendInitialUpdate();
    monoAttachment.sendInitialUpdate();

    addAndMakeVisible(painter);
    addAndMakeVisible(overlay);
    // The selector starts hidden and lets clicks through; only promptBoundsSelection turns it on.
    addChildComponent(boundsSelector);
    boundsSelector.setInterceptsMouseClicks(false, false);
}

SampleEditor::~SampleEditor()
{
    pluginState.viewStart.removeListener(this);
    pluginState.viewEnd.removeListener(this);
}

void SampleEditor::setSample(const juce::AudioBuffer<float>& buffer, float rate, bool resetView)
{
    sample = &buffer;
    sampleRate = rate;
    // While recording or on request, the painter shows all of the buffer; otherwise it opens on
    // the stored view.
    if (resetView || recordingMode)
        painter.setSample(buffer);
    else
        painter.setSample(buffer, pluginState.viewStart.load(), pluginState.viewEnd.load());
    overlay.setSample(buffer, rate);
}

void SampleEditor::setRecordingMode(bool recording)
{
    recordingMode = recording;
    overlay.setVisible(!recording);
}

void SampleEditor::sampleUpdated(int start, int end)
{
    // `end` is exclusive here and the painter takes the last index: start 100, end 200 extends
    // over samples 100 to 199.
    painter.appendToPath(start, end - 1);
}

void SampleEditor::promptBoundsSelection(const std::function<void(int, int)>& callback)
{
    overlay.setEnabled(false);
    // Pixels become samples when the selection ends, using the view in place at that moment.
    boundsSelector.onSelect = [this, callback](int x1, int x2)
    { callback(positionToSample((float)x1), positionToSample((float)x2)); };
    boundsSelector.active = true;
    boundsSelector.dragging = false;
    boundsSelector.setVisible(true);
    boundsSelector.setInterceptsMouseClicks(true, false);
}

void SampleEditor::cancelBoundsSelection()
{
    overlay.setEnabled(true);
    boundsSelector.active = false;
    boundsSelector.setVisible(false);
    boundsSelector.setInterceptsMouseClicks(false, false);
}

int SampleEditor::positionToSample(float x) const
{
    if (sample == nullptr)
        return 0;
    const float vs = (float)pluginState.viewStart.load(), ve = (float)pluginState.viewEnd.load();
    const float wv = (float)getWidth(), wo = (float)overlay.getWidth();
    const float span = wo - 2.0f * 0.0045f * wo;
    // Example: width 1000, span 991, view 0..991 and x 504.5 give offset 991 * 500 / 991 = 500, so
    // sample 500. A span of zero or less gives viewStart.
    const float offset = span > 0.0f ? (ve - vs) * (x - 0.0045f * wv) / span : 0.0f;
    const int last = std::max(0, sample->getNumSamples() - 1);
    // The first clamp keeps the cast within int range; the second keeps the result within the
    // buffer.
    return std::clamp((int)vs + (int)std::round(std::clamp(offset, -1.0e9f, 1.0e9f)), 0, last);
}

void SampleEditor::showViewOnPainter()
{
    const int vs = pluginState.viewStart.load(), ve = pluginState.viewEnd.load();
    // An empty or reversed view is not passed on.
    if (vs < ve)
        painter.setSampleView(vs, ve);
}

void SampleEditor::valueChanged(ListenableValue<int>&, int)
{
    // The view may be stored on any thread; the painter is a component of the message thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        showViewOnPainter();
        return;
    }
    // The pointer goes null if the editor is deleted before the call runs, and the call then does
    // nothing.
    juce::Component::SafePointer<SampleEditor> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (self != nullptr)
                self->showViewOnPainter();
        });
}

void SampleEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    overlay.setBounds(getLocalBounds());
    // c matches the overlay's bar width, since the overlay spans the whole editor. Example w 1000,
    // h 300: c 4, d 10, painter at (4, 10, 992, 280).
    const int c = (int)((float)w * 0.0045f), d = (int)((float)w * 0.01f);
    painter.setBounds(c, d, std::max(0, w - 2 * c), std::max(0, h - 2 * d));
    boundsSelector.setBounds(c, 0, std::max(0, w - 2 * c), h);
}

void SampleEditor::enablementChanged()
{
    overlay.setEnabled(isEnabled());
    painter.setEnabled(isEnabled());
}

void SampleEditor::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (sample == nullptr || recordingMode || !onMouseWheel)
        return;
    onMouseWheel(wheel, positionToSample(event.position.x));
}
