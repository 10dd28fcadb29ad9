/*
 * Turns a window size into pixel rectangles for every editor control. contentBounds first fits a
 * content rectangle inside the window, then compute derives a pixel-per-unit scale from its width.
 * compute then slices that rectangle top to bottom into header, footer and body, cutting each band
 * from the left or right with removeFromLeft and gap. Rectangles are kept in doubles while cutting
 * and rounded only when stored, so rounding errors do not pile up along a row.
 */
#include "EditorLayout.h"

#include <cmath>

namespace
{
using Rect = juce::Rectangle<double>;

/** The content rectangle when the hidden effects panel would take `hiddenFx` pixels of height. */
juce::Rectangle<int> constrain(int width, int height, double hiddenFx)
{
    const juce::Rectangle<int> window(0, 0, width, height);
    // The effective height counts the hidden panel, so the ratio limits hold for the content as if
    // the panel were shown.
    const double e = height + hiddenFx;
    // For example, width 1000 and height 400 with no panel give c = min(800, 1000) = 800. The
    // window is then trimmed by 100 on each side.
    const int c = (int)(0.8 * e > width ? 0.8 * e : std::min(2.0 * e, (double)width));
    if (c < width)
        return window.reduced((width - c) / 2, 0);

    // Width limited: the height is capped so that width / height stays at least 0.8. For example,
    // width 400 and height 1000 give hmax 500, so 250 is trimmed from the top and from the bottom.
    const int hmax = (int)(width / 0.8 - hiddenFx);
    if (hmax >= height)
        return window;
    return window.reduced(0, (height - hmax) / 2);
}

juce::Rectangle<int> toInt(const Rect& r)
{
    // Each edge value is rounded on its own, so two neighbouring rectangles can overlap or part by
    // a pixel.
    return {juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
            juce::roundToInt(r.getHeight())};
}

/** Takes `amount` off the left of `r` and drops it (a gap). */
void gap(Rect& r, double amount)
{
    r.removeFromLeft(amount);
}
} // namespace

juce::Rectangle<int> EditorLayout::contentBounds(int windowWidth, int windowHeight, bool showFx)
{
    // Negative sizes are clamped to zero, so an empty window gives an empty content rectangle.
    windowWidth = std::max(0, windowWidth);
    windowHeight = std::max(0, windowHeight);
    if (showFx)
        return constrain(windowWidth, windowHeight, 0.0);

    // The hidden panel's height is a share of the content width, which itself depends on it: take the widest
    // content width that reproduces itself. Starting from the window width the widths only shrink, so this
    // ends, after a handful of steps.
    int c = windowWidth;
    for (;;)
    {
        // c is an int, but multiplying it by the double constants keeps the panel height
        // fractional.
        const auto bounds = constrain(windowWidth, windowHeight, c * FX_PANEL_HEIGHT / DESIGN_WIDTH);
        if (bounds.getWidth() == c)
            return bounds;
        c = bounds.getWidth();
    }
}

int EditorLayout::R(double k) const
{
    // With a unit of 0.5, R(87) = lround(43.5) = 44.
    return (int)std::lround(k * unit);
}

EditorLayout EditorLayout::compute(int windowWidth, int windowHeight, bool showFx, bool sampleLoaded)
{
    EditorLayout L;
    L.content = contentBounds(windowWidth, windowHeight, showFx);
    // A content width of 1999 pixels gives a unit of 1, and then R(k) is simply k rounded.
    L.unit = L.content.getWidth() / DESIGN_WIDTH;
    // These shadow the members in their own names, returning doubles so they mix with the Rect
    // arithmetic.
    const auto R = [&L](double k) { return (double)L.R(k); };
    const auto u = [&L](double k) { return k * L.unit; };

    Rect B = L.content.toDouble();
    L.prompt = L.content;
    // The input settings float in the middle at their own proportions, over the bands of a window whose
    // content is shallower than they are.
    L.inputDeviceSelector = toInt(
        Rect(B.getX() + B.getWidth() / 2 - u(600), B.getY() + B.getHeight() / 2 - u(350), u(1200), u(700)));

    // Header: six sections with a label above their controls.
    Rect header = B.removeFromTop(R(159));
    Rect body = B;
    L.header = toInt(header);
    Rect H = header;
    H.removeFromLeft(R(16));
    H.removeFromTop(R(8));
    H.removeFromBottom(R(10));

    // Pointers let the loop below fill each label field in header order.
    juce::Rectangle<int>* labels[] = {&L.tuningLabel,   &L.attackLabel, &L.releaseLabel,
                                      &L.playbackLabel, &L.loopLabel,   &L.masterLabel};
    // Together with the 16-unit left inset and five 36-unit gaps, these widths take 1970 of the
    // 1999 units.
    const double widths[] = {320, 204, 204, 534, 217, 295};
    Rect sections[6];
    for (int i = 0; i < 6; ++i)
    {
        if (i > 0)
            gap(H, R(36));
        Rect section = H.removeFromLeft(R(widths[i]));
        *labels[i] = toInt(section.removeFromTop(R(42)).reduced(0, R(3)));
        section.removeFromTop(R(3));
        sections[i] = section;
    }

    // At a unit of 1, m is 7.83 and S is 102.66: each rotary cell carries a margin m on every side
    // around the 87-unit knob.
    const double m = 0.09 * R(87);  // a rotary's margin
    const double S = R(87) + 2 * m; // a rotary's cell

    {
        // The margin is subtracted from the insets, so the knob itself sits 16 units from the
        // section edge. The gap below likewise shrinks by 2m, leaving 22 units between the knobs.
        Rect A = sections[0].reduced(R(16) - m, R(6) - m);
        L.semitoneRotary = toInt(A.removeFromLeft(S));
        gap(A, R(22) - 2 * m);
        L.centRotary = toInt(A.removeFromLeft(S));
        gap(A, R(22) - m);
        Rect D = A.removeFromLeft(R(71)).reduced(0, m);
        // R(0.01) stays zero until the unit reaches 50.
        L.detectLabel = toInt(D.removeFromTop(R(29)).expanded(R(0.01), 0));
        D.removeFromTop(R(5));
        L.detectButton = toInt(D.removeFromTop(R(46)));
    }
    const auto envelope = [&](const Rect& C, juce::Rectangle<int>& time, juce::Rectangle<int>& curve)
    {
        Rect A = C.reduced(R(16) - m, R(6) - m);
        time = toInt(A.removeFromLeft(S));
        gap(A, R(22) - 2 * m);
        curve = toInt(A.removeFromLeft(R(58) + 2 * m).reduced(0, R(16.5)));
    };
    envelope(sections[1], L.attackRotary, L.attackCurveRotary);
    envelope(sections[2], L.releaseRotary, L.releaseCurveRotary);
    {
        Rect A = sections[3].reduced(R(16) - m, R(6) - m);
        gap(A, m);
        L.lofiButton = toInt(A.removeFromLeft(R(71)).reduced(0, R(7.5) + m));
        gap(A, R(22));
        L.playbackModeButton = toInt(A.removeFromLeft(u(300)).reduced(0, m));
        gap(A, R(22) - m);
        L.speedRotary = toInt(A.removeFromLeft(S));
    }
    {
        Rect A = sections[4].reduced(R(16), R(6));
        L.loopStartButton = toInt(A.removeFromLeft(R(34)));
        gap(A, R(6));
        L.loopButton = toInt(A.removeFromLeft(R(105)));
        gap(A, R(6));
        L.loopEndButton = toInt(A.removeFromLeft(R(34)));
    }
    {
        Rect A = sections[5].reduced(R(16), 0);
        L.monoButton = toInt(A.removeFromLeft(R(92)).reduced(0, R(27.5)));
        gap(A, R(22));
        L.gainSlider = toInt(A.removeFromLeft(R(153)));
    }

    // Footer.
    Rect footer = body.removeFromBottom(R(64));
    L.footer = toInt(footer);
    footer.removeFromBottom(R(2));
    const Rect F = footer;
    // The help text spans the middle 60% of the content width, from 0.2 to 0.8 of it.
    L.helpLabel = toInt(Rect(B.getX() + 0.2 * B.getWidth(), F.getY(),
                             std::max(0.0, B.getWidth() - 0.4 * B.getWidth()), F.getHeight()));
    Rect G = F.reduced(R(25), 0);
    L.logoButton = toInt(G.removeFromLeft(R(260)));
    gap(G, R(18.5));
    L.helpButton = toInt(G.removeFromLeft(R(43)).reduced(0, R(13.5)));
    gap(G, R(15));
    L.darkModeButton = toInt(G.removeFromLeft(R(43)).reduced(0, R(13.5)));
    // The right-hand buttons are cut from the right, so they stay at the right edge whatever width
    // remains after the left group.
    L.showFxButton = toInt(G.removeFromRight(R(205)));
    G.removeFromRight(R(30));
    L.preFxButton = toInt(G.removeFromRight(R(100)).reduced(0, R(11)));

    // Body.
    if (showFx)
        L.fxChain = toInt(body.removeFromBottom(R(FX_PANEL_HEIGHT)));
    // Without a sample and without the panel, the band is only computed, not removed, so the
    // waveform editor below still covers it.
    L.navigatorPlaced = sampleLoaded || showFx;
    L.navigator =
        toInt(L.navigatorPlaced ? body.removeFromBottom(R(93)) : body.withTop(body.getBottom() - R(93)));
    L.sampleEditor = toInt(body);

    // The bar floating over the top of the waveform editor.
    Rect bar = body;
    // The bar starts 25 units below the body's top and is 45 units high. It is inset 46 units on
    // each side, and the middle part gets whatever the left and right parts leave.
    bar.removeFromTop(R(25));
    bar = bar.removeFromTop(R(45)).reduced(R(46), 0);
    Rect left = bar.removeFromLeft(R(1179));
    Rect right = bar.removeFromRight(R(137));
    Rect middle = bar;

    Rect Lb = left.reduced(R(12), R(2.1));
    L.fileSelector = toInt(Lb.removeFromLeft(R(1095)));
    gap(Lb, R(20));
    L.linkSampleButton = toInt(Lb.removeFromLeft(R(48)).reduced(0, R(2.85)));

    gap(middle, R(46));
    L.waveformModeLabel = toInt(middle.removeFromLeft(R(238)).reduced(R(12), R(2.13)));

    Rect P = right.reduced(R(12), R(2.1));
    L.playButton = toInt(P.removeFromLeft(R(40.32)).reduced(R(4.98), R(3.36)));
    gap(P, R(14));
    Rect Q = P.removeFromLeft(R(58.6)).reduced(R(2), R(3.36));
    L.recordButton = toInt(Q.removeFromLeft(R(33.6)));
    gap(Q, R(4));
    // The settings button is capped at 23 units high but keeps the top of its cell.
    L.deviceSettingsButton = toInt(Q.withHeight(std::min(Q.getHeight(), R(23))));

    // The box in the waveform editor's bottom-right corner.
    const double boxW = std::min(R(124), B.getWidth());
    const double boxH = std::min(R(52), body.getHeight());
    Rect box(B.getRight() - boxW, body.getBottom() - boxH, boxW, boxH);
    gap(box, R(20));
    Rect fit = box.removeFromLeft(R(34));
    fit.removeFromTop(R(10));
    fit.removeFromBottom(R(5));
    L.fitButton = toInt(fit);
    gap(box, R(12));
    Rect pin = box.removeFromLeft(R(44));
    pin.removeFromTop(R(7.5));
    pin.removeFromBottom(R(2.5));
    L.pinButton = toInt(pin);

    L.sectionFontHeight = (float)u(34.3);
    L.detectFontHeight = (float)u(27.5);
    L.statusFontHeight = (float)u(50);
    L.helpFontHeight = (float)u(41.4);
    // This height is rounded to whole pixels, unlike the other font heights.
    L.waveformModeFontHeight = (float)R(31.8);
    return L;
}
