// Pictures of the waveform editor and the navigator at several zooms in both palettes, with voices really
// playing in the processor, written under the build directory's snapshots/waveform/ for a person to look at.

#include "TestAudio.h"
#include "ViewRig.h"

namespace
{
using namespace viewtest;

struct Zoom
{
    const char* name;
    int viewStart, viewEnd;
};

TEST(ViewSnapshots, EditorAndNavigatorAtSeveralZoomsInBothPalettes)
{
    ViewRig rig(musicLike(48000 * 6));
    rig.setParameter(PluginParameters::ATTACK, 5.0f);
    rig.setParameter(PluginParameters::RELEASE, 800.0f);
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.setParameter(PluginParameters::LOOPING_HAS_START, 1.0f);
    rig.setParameter(PluginParameters::LOOPING_HAS_END, 1.0f);
    rig.setBounds({0, 287999, 60000, 200000, 20000, 250000});

    // Eight voices at different pitches, started a few blocks apart, two of them released: they read at
    // different places with different envelope gains.
    for (int note : {48, 55, 60, 64, 67, 72, 76, 79})
        rig.play({note}, 6);
    juce::MidiBuffer release;
    release.addEvent(juce::MidiMessage::noteOff(1, 48), 0);
    release.addEvent(juce::MidiMessage::noteOff(1, 64), 0);
    juce::AudioBuffer<float> out(2, 512);
    rig.processor->processBlock(out, release);
    rig.play({}, 10);
    int playing = 0;
    for (auto* voice : rig.processor->samplerVoices)
        playing += voice->getPlayhead().playing ? 1 : 0;
    ASSERT_GE(playing, 6);

    const Zoom zooms[] = {{"whole", 0, 287999},
                          {"tenth", 50000, 78800},
                          {"samples-3000", 61000, 63999},
                          {"samples-100", 62000, 62099}};
    testsupport::ContactSheet sheet(2);
    for (const auto& [paletteName, palette] : bothPalettes)
    {
        rig.applyTheme(palette);
        for (const auto& zoom : zooms)
        {
            auto b = rig.bounds();
            b.viewStart = zoom.viewStart;
            b.viewEnd = zoom.viewEnd;
            rig.setBounds(b);
            const auto image = rig.render();
            const auto name = juce::String(paletteName) + "-" + zoom.name;
            testsupport::writeSnapshot(image, "waveform/views/" + name);
            sheet.add(image.rescaled(EDITOR_WIDTH / 2, (EDITOR_HEIGHT + NAVIGATOR_HEIGHT) / 2), name);

            // What matters, beyond the look: the navigator's box covers the view in both palettes.
            const float x = (float)rig.navigator.getX() + 0.002f * (float)rig.navigator.getWidth() +
                            (float)rig.navigator.getPainter().getWidth() * (float)zoom.viewStart / 287999.0f;
            EXPECT_TRUE(testsupport::coloursMatch(
                testsupport::pixelAt(image, {x - 1.0f, (float)rig.navigator.getY() + 2.0f}),
                palette.secondaryAccent, 40))
                << name;
        }
    }
    sheet.write("waveform/views/contact-sheet");
}
} // namespace

namespace
{
TEST(ViewSnapshots, ADraggedBarWithItsArrowsAndWaveformMode)
{
    using namespace viewtest;
    ViewRig rig(musicLike(48000 * 2));
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.setParameter(PluginParameters::LOOPING_HAS_START, 1.0f);
    rig.setBounds({0, 95999, 30000, 60000, 10000, 95999});
    auto& overlay = rig.editor.getOverlay();

    // Pressed on the sample start bar: drawn at half strength, with its arrows.
    const juce::Point<float> bar{overlay.sampleToPosition(30000.0f) + 0.5f * overlay.getBoundsWidth(),
                                 200.0f};
    overlay.mouseDown(mouseAt(overlay, bar, bar));
    auto image = rig.render();
    testsupport::writeSnapshot(image, "waveform/views/light-dragging");
    overlay.mouseUp(mouseAt(overlay, bar, bar, {}));

    // A region short enough to play as a single cycle: bars in the accent colour, no loop bars, no playheads.
    rig.setBounds({29000, 32000, 30000, 30999, 10000, 95999});
    ASSERT_TRUE(overlay.isWaveformMode());
    rig.play({60, 67}, 4);
    image = rig.render();
    testsupport::writeSnapshot(image, "waveform/views/light-waveform-mode");
    EXPECT_TRUE(testsupport::colourNear(
        testsupport::pixelAt(image,
                             {overlay.sampleToPosition(30000.0f) + 0.5f * overlay.getBoundsWidth(), 40.0f}),
        defaultTheme.accent, 4));
}
} // namespace
