// Each tick the views read where the voices play and ask to repaint only what that changed. A window paints
// only what was asked for, so a frame built from those partial repaints must equal the views painted whole.

#include "ViewRig.h"

namespace
{
using namespace viewtest;

struct Case
{
    const char* name;
    SampleBounds bounds;
    float attackMs;
};

class PlayheadRepaints : public ::testing::TestWithParam<Case>
{
};

TEST_P(PlayheadRepaints, FramesOfPartialRepaintsEqualTheViewsPaintedWhole)
{
    const auto& c = GetParam();
    ViewRig rig;
    rig.setParameter(PluginParameters::IS_LOOPING, 1.0f);
    rig.setParameter(PluginParameters::ATTACK, c.attackMs);
    rig.setParameter(PluginParameters::RELEASE, 0.0f);
    rig.setBounds(c.bounds);
    for (int note : {48, 55, 60, 67, 72})
        rig.play({note}, 2);

    auto* repainted = new testsupport::RepaintedRegion(rig.host);
    rig.host.setCachedComponentImage(repainted); // the host owns it
    rig.host.setVisible(true);
    const auto backdrop = rig.host.getTheme().background;
    auto frame = rig.render();
    repainted->region.clear();
    const auto tick = [&]
    {
        rig.editor.playheadsMoved();
        rig.navigator.playheadsMoved();
    };

    // The first reading may differ from anything painted before: all of both views.
    tick();
    EXPECT_NEAR(repainted->share(), 1.0, 0.01);
    repainted->paintInto(frame, backdrop);

    // Nothing played since: nothing to repaint.
    tick();
    EXPECT_TRUE(repainted->region.isEmpty());

    // The voices play on, then stop: each tick repaints part of the views, and the frame stays exact.
    bool repaintedSome = false;
    for (int t = 0; t < 10; ++t)
    {
        if (t == 6)
            rig.processor->haltVoices();
        rig.play({}, 2);
        tick();
        repaintedSome = repaintedSome || !repainted->region.isEmpty();
        EXPECT_LT(repainted->share(), 0.75) << c.name << ", tick " << t;
        repainted->paintInto(frame, backdrop);
        EXPECT_TRUE(testsupport::sameImages(frame, rig.render())) << c.name << ", tick " << t;
        if (t == 3)
            testsupport::writeSnapshot(frame, juce::String("waveform/repaints/") + c.name);
    }
    EXPECT_TRUE(repaintedSome) << c.name;
    int playing = 0;
    for (auto* voice : rig.processor->samplerVoices)
        playing += voice->getPlayhead().playing ? 1 : 0;
    EXPECT_EQ(playing, 0) << "the last frame shows the voices stopped";
    rig.host.setCachedComponentImage(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Views, PlayheadRepaints,
                         ::testing::Values(
                             // Playheads crossing the view, the navigator's barely moving.
                             Case{"loop", {0, 47999, 2000, 40000, 0, 47999}, 0.0f},
                             // A single cycle: no playheads, the played region tinted as the voices swell.
                             Case{"cycle", {0, 47999, 1000, 1999, 0, 47999}, 200.0f}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
