/*
 * Lays out and paints the editor from one shared `layout`. `resized` writes the window size into
 * the shared state and asks `EditorLayout::compute` for every rectangle and font height. It bases
 * them on the size, whether the effects panel is shown and whether a sample is loaded, and then
 * places each child. `applyPlates` and `paint` only read that cached `layout`, so they depend on
 * `resized` having run for the current size. `paint` draws the background, header, footer,
 * separators, the active-effects dot and the band behind the navigator, all scaled by the layout's
 * units.
 */
#include "Fonts.h"
#include "PluginEditor.h"

juce::Rectangle<int> TovrelAudioProcessorEditor::getConstrainedBounds() const
{
    // The content area shrinks or grows with the effects panel flag, so painting and
    // `showFxChanged` measure the same rectangle that the layout used.
    return EditorLayout::contentBounds(getWidth(), getHeight(), pluginState.showFx.load());
}

void TovrelAudioProcessorEditor::resized()
{
    // The size is written to the shared state on every resize, not only when the user drags the
    // window.
    pluginState.width.store(getWidth());
    pluginState.height.store(getHeight());

    // A buffer with zero samples counts as nothing loaded, which gives a different layout from a
    // loaded one.
    const bool loaded = processor.sampleBuffer.getNumSamples() > 0;
    layout = EditorLayout::compute(getWidth(), getHeight(), pluginState.showFx.load(), loaded);
    const auto& L = layout;
    prompt.setBounds(L.prompt);
    inputDeviceSelector.setBounds(L.inputDeviceSelector);

    for (auto* label : {&tuningLabel, &attackLabel, &releaseLabel, &playbackLabel, &loopLabel, &masterLabel})
        label->setFont(getInriaSans().withHeight(L.sectionFontHeight));
    tuningLabel.setBounds(L.tuningLabel);
    attackLabel.setBounds(L.attackLabel);
    releaseLabel.setBounds(L.releaseLabel);
    playbackLabel.setBounds(L.playbackLabel);
    loopLabel.setBounds(L.loopLabel);
    masterLabel.setBounds(L.masterLabel);

    // After the bounds change, components whose look depends on their size get a look-and-feel
    // change so they rebuild for the new size; every call below passes true.
    const auto place = [](juce::Component& c, juce::Rectangle<int> bounds, bool lookAndFeelFollowsSize)
    {
        c.setBounds(bounds);
        if (lookAndFeelFollowsSize)
            c.sendLookAndFeelChange();
    };
    place(semitoneRotary, L.semitoneRotary, true);
    // The pitch rotaries for both modes share one rectangle; `enablementChanged` shows only one of
    // each pair at a time.
    place(waveformSemitoneRotary, L.semitoneRotary, true);
    place(centRotary, L.centRotary, true);
    place(waveformCentRotary, L.centRotary, true);
    detectLabel.setBounds(L.detectLabel);
    detectLabel.setFont(getInriaSansBold().withHeight(L.detectFontHeight));
    detectButton.setBounds(L.detectButton);
    place(attackRotary, L.attackRotary, true);
    attackCurveRotary.setBounds(L.attackCurveRotary);
    place(releaseRotary, L.releaseRotary, true);
    releaseCurveRotary.setBounds(L.releaseCurveRotary);
    lofiButton.setBounds(L.lofiButton);
    playbackModeButton.setBounds(L.playbackModeButton);
    place(speedRotary, L.speedRotary, true);
    loopStartButton.setBounds(L.loopStartButton);
    loopButton.setBounds(L.loopButton);
    loopEndButton.setBounds(L.loopEndButton);
    monoButton.setBounds(L.monoButton);
    place(gainSlider, L.gainSlider, true);

    helpLabel.setFont(getInter().withHeight(L.helpFontHeight));
    helpLabel.setBounds(L.helpLabel);
    logoButton.setBounds(L.logoButton);
    helpButton.setBounds(L.helpButton);
    darkModeButton.setBounds(L.darkModeButton);
    showFxButton.setBounds(L.showFxButton);
    preFxButton.setBounds(L.preFxButton);

    const bool showFx = pluginState.showFx.load();
    // When the panel is hidden, the effects chain keeps its last bounds and is only made
    // invisible.
    if (showFx)
        fxChain.setBounds(L.fxChain);
    fxChain.setVisible(showFx);
    // The navigator is moved only when the layout gave it a place; otherwise it keeps its previous
    // bounds.
    if (L.navigatorPlaced)
        sampleNavigator.setBounds(L.navigator);
    sampleEditor.setBounds(L.sampleEditor);
    // The overlay covers exactly the sample editor so it can draw over it.
    editorOverlay.setBounds(L.sampleEditor);

    statusLabel.setFont(getInter().withHeight(L.statusFontHeight));
    // Empty text leaves the status text as it was and only re-centres the label on the new sample
    // editor area with the new font.
    updateLabel("");

    fileSelector.setBounds(L.fileSelector);
    linkSampleButton.setBounds(L.linkSampleButton);
    waveformModeLabel.setBounds(L.waveformModeLabel);
    waveformModeLabel.setFont(getInter().withHeight(L.waveformModeFontHeight));
    playButton.setBounds(L.playButton);
    recordButton.setBounds(L.recordButton);
    deviceSettingsButton.setBounds(L.deviceSettingsButton);
    fitButton.setBounds(L.fitButton);
    pinButton.setBounds(L.pinButton);

    // The plates run after the layout because their outlines, corners and insets are in the new
    // units.
    applyPlates();
    repaint();
}

void TovrelAudioProcessorEditor::applyPlates()
{
    // The plates scale with the content: outlines, corners and the room around each icon are units too.
    const auto& L = layout;
    using Corners = CustomToggleableButton::Corners;
    using Insets = CustomToggleableButton::Insets;
    // Gives the same inset on all four sides.
    const auto around = [](float inset) { return Insets{inset, inset, inset, inset}; };
    const auto plate =
        [](CustomToggleableButton& button, float outline, float corner, Corners corners, Insets insets)
    {
        button.outlineThickness = outline;
        button.cornerSize = corner;
        button.roundedCorners = corners;
        button.iconInsets = insets;
        button.repaint();
    };
    const Corners all, leftEnd{true, false, true, false}, rightEnd{false, true, false, true};
    // Every outlined plate below shares a 2.5-unit outline and a 6-unit corner.
    const float outline = L.u(2.5), corner = L.u(6);

    plate(lofiButton, outline, corner, all, around(L.u(12)));
    // The three loop toggles read as one segmented control: rounded outer ends, a square middle.
    plate(loopStartButton, outline, corner, leftEnd, {L.u(8), L.u(4), L.u(7.5), L.u(7.5)});
    plate(loopButton, outline, 0.0f, all, around(L.u(13)));
    plate(loopEndButton, outline, corner, rightEnd, {L.u(4), L.u(8), L.u(7.5), L.u(7.5)});
    plate(monoButton, outline, corner, all, around(L.u(12)));
    plate(preFxButton, outline, corner, all, around(L.u(11)));
    // An outline of zero leaves these two buttons without a border, with only a rounded fill area.
    plate(linkSampleButton, 0.0f, L.u(5), all, around(L.u(3)));
    plate(pinButton, 0.0f, L.u(5), all, around(L.u(5)));

    // The effects button keeps its plate and only narrows its label to the footer's middle.
    showFxButton.iconInsets = {0.0f, 0.0f, (float)L.R(19), (float)L.R(19)};
    showFxButton.repaint();

    // The playback mode button gets only outline and corner; its icon insets are left as they are.
    playbackModeButton.outlineThickness = outline;
    playbackModeButton.cornerSize = corner;
    playbackModeButton.repaint();
}

void TovrelAudioProcessorEditor::paint(juce::Graphics& g)
{
    const auto& L = layout;
    // Anything outside the content bounds, such as bands above or below a tall window, stays in
    // the inverse colour.
    g.fillAll(theme.inverse);
    const auto B = getConstrainedBounds();
    g.setColour(theme.background);
    g.fillRect(B);

    // The header is at most 159 units high and never taller than the content.
    const int hh = juce::jmin(B.getHeight(), L.R(159));
    g.setColour(theme.panel);
    g.fillRect(B.getX(), B.getY(), B.getWidth(), hh);

    const auto separator = theme.secondaryAccent.withAlpha(0.2f);
    g.setColour(separator);
    // Separators span the middle three quarters of the header: with a header of 160 pixels they
    // run from 20 to 140.
    const float top = B.getY() + 0.125f * hh, bottom = B.getY() + 0.875f * hh;
    for (const auto& [a, b] :
         {std::pair{&L.detectButton, &L.attackRotary}, std::pair{&L.attackCurveRotary, &L.releaseRotary},
          std::pair{&L.releaseCurveRotary, &L.lofiButton}, std::pair{&L.speedRotary, &L.loopStartButton},
          std::pair{&L.loopEndButton, &L.monoButton}})
    {
        // Each separator sits halfway between the right edge of one group and the left edge of the
        // next, giving five lines between six groups.
        const int x = (a->getRight() + b->getX()) / 2;
        g.drawVerticalLine(x, top, bottom);
    }

    // The footer takes at most 64 units of whatever height the header left.
    const int fh = juce::jmin(B.getHeight() - hh, L.R(64));
    g.setColour(theme.panel);
    g.fillRect(B.getX(), B.getBottom() - fh, B.getWidth(), fh);
    g.setColour(separator);
    const int footerTop = B.getBottom() - fh;
    // One line one unit left of the effects button marks it off from the footer's other controls,
    // inset 13 units from the footer's top and bottom.
    g.drawVerticalLine(L.showFxButton.getX() - L.R(1), (float)(footerTop + L.R(13)),
                       (float)(B.getBottom() - L.R(13)));

    // The dot shows whenever at least one effect is switched on.
    if (std::any_of(fxEnabled.begin(), fxEnabled.end(), [](bool on) { return on; }))
    {
        const auto& fx = L.showFxButton;
        const int s = L.R(17);
        const int w = juce::jmin(fx.getWidth(), s), h = juce::jmin(fx.getHeight(), s);
        g.setColour(theme.accent);
        // The dot is at most 17 units across and starts `w` left of the button's right edge,
        // shifted 12 units right; with a full-size dot it pokes 12 units past the button.
        g.fillEllipse((float)(fx.getRight() - w + L.R(12)), (float)(fx.getY() + L.R(6)), (float)w, (float)h);
    }

    // `mid` is the height left between header and footer, and `navigatorBottom` starts at its
    // bottom edge.
    int mid = B.getHeight() - hh - fh;
    int navigatorBottom = B.getY() + hh + mid;
    bool drawBand = false;
    if (pluginState.showFx.load())
    {
        // With effects shown, the panel takes up to its fixed height from the bottom of the
        // middle, and the navigator band sits directly above it.
        const int fx = juce::jmin(mid, L.R(EditorLayout::FX_PANEL_HEIGHT));
        mid -= fx;
        navigatorBottom -= fx;
        drawBand = true;
    }
    else if (processor.sampleBuffer.getNumSamples() > 0)
    {
        // Without the panel but with a sample, a half-transparent 2.5-unit line is centred on the
        // bottom edge of the navigator band.
        const float line = (float)L.R(2.5);
        g.setColour(theme.secondaryAccent.withAlpha(0.5f));
        g.fillRect((float)B.getX(), navigatorBottom - line / 2, (float)B.getWidth(), line);
        drawBand = true;
    }
    if (drawBand)
    {
        // The band is at most 93 units high and never taller than the space left.
        const int nh = juce::jmin(mid, L.R(93));
        g.setColour(theme.panel);
        g.fillRect(B.getX(), navigatorBottom - nh, B.getWidth(), nh);
    }
}
