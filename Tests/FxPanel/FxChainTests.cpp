// The effects panel: the modules follow "FX Ordering", a drag reorders them live and writes one undoable
// value at the release, and the modules' switches, rotaries and title bars behave.

#include "Components/FxChain.h"
#include "PluginProcessor.h"
#include "TestSupport.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using fxpaneltest::mouseEvent;
using fxpaneltest::ThemedHost;
using PluginParameters::FxTypes;

using fxpaneltest::parameterValue;
using fxpaneltest::setParameter;

namespace
{
/** Counts the values a parameter is given. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~ChangeCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
    juce::AudioProcessorParameter& parameter;
    int changes = 0;
    int gestures = 0;
};

/** The panel at its size in the editor at the design width, in the light palette. */
struct ChainRig
{
    static constexpr int width = 1999;
    static constexpr int height = 384;

    explicit ChainRig(const Colors& colours = defaultTheme) : host(colours)
    {
        host.host(chain, {0, 0, width, height});
    }

    /** The effects from left to right, as the modules lie. */
    std::array<int, 4> shownOrder()
    {
        std::array<FxModule*, 4> modules{&chain.distortionModule, &chain.chorusModule, &chain.reverbModule,
                                         &chain.eqModule};
        std::sort(modules.begin(), modules.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
        std::array<int, 4> order{};
        for (size_t i = 0; i < 4; ++i)
            order[i] = modules[i]->getFxType();
        return order;
    }

    /** Drags a module by its title bar through these panel x positions, as JUCE delivers the events: the
        module first, then the panel, which listens to its children. */
    void dragModule(FxModule& module, std::initializer_list<int> panelXs)
    {
        const juce::Point<float> down{100.0f, 10.0f};
        const int downX = module.getX() + 100;
        module.mouseDown(mouseEvent(module, down));
        for (const int x : panelXs)
        {
            const auto event = mouseEvent(module, {(float)(x - module.getX()), 10.0f},
                                          {(float)(downX - module.getX()), 10.0f});
            module.mouseDrag(event);
            chain.mouseDrag(event);
        }
        module.mouseUp(mouseEvent(module, {100.0f, 10.0f}, down));
    }

    TovrelAudioProcessor processor;
    ThemedHost host;
    FxChain chain{processor};
};
} // namespace

TEST(FxChainOrder, EveryFxOrderingValueShowsItsOrderAndEncodesBack)
{
    ChainRig rig;
    for (int code = 0; code < 24; ++code)
    {
        setParameter(rig.processor.apvts, PluginParameters::FX_PERM, (float)code);
        const auto expected = PluginParameters::decodeFxPermutation(code);
        EXPECT_EQ(rig.shownOrder(), expected) << code;

        std::array<int, 4> kept{};
        std::copy(rig.chain.getFxOrder().begin(), rig.chain.getFxOrder().end(), kept.begin());
        EXPECT_EQ(PluginParameters::encodeFxPermutation(kept), code);
    }
}

TEST(FxChainOrder, ValueZeroAndValueTwentyThree)
{
    using namespace PluginParameters;
    ChainRig rig;
    setParameter(rig.processor.apvts, FX_PERM, 0.0f);
    EXPECT_EQ(rig.shownOrder(), (std::array<int, 4>{DISTORTION, CHORUS, REVERB, EQ}));
    setParameter(rig.processor.apvts, FX_PERM, 23.0f);
    EXPECT_EQ(rig.shownOrder(), (std::array<int, 4>{EQ, REVERB, CHORUS, DISTORTION}));
}

TEST(FxChainLayout, FourSlotsWithGapsAcrossTheWidth)
{
    ChainRig rig;
    // gap = ceil(1999 * 0.001) = 2; module width = round((1999 - 6) / 4) = 498.
    int x = 0;
    for (const auto type : rig.chain.getFxOrder())
    {
        const auto& module = rig.chain.getModule(type);
        EXPECT_EQ(module.getBounds(), juce::Rectangle<int>(x, 0, 498, ChainRig::height));
        x += 498 + 2;
    }
}

TEST(FxChainDrag, AReorderingDragWritesOneValueAsOneUndoStep)
{
    ChainRig rig;
    auto& perm = *rig.processor.apvts.getParameter(PluginParameters::FX_PERM);
    setParameter(rig.processor.apvts, PluginParameters::FX_PERM,
                 0.0f); // distortion, chorus, reverb, equaliser
    testsupport::pumpMessages(100);
    rig.processor.undoManager.clearUndoHistory();
    ChangeCounter counter(perm);

    // The distortion module, grabbed 100 pixels into its title bar, dragged to the third slot.
    rig.dragModule(rig.chain.distortionModule, {150, 400, 700, 1000, 1150});
    using namespace PluginParameters;
    EXPECT_EQ(rig.shownOrder(), (std::array<int, 4>{CHORUS, REVERB, DISTORTION, EQ}));
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(counter.gestures, 1);
    EXPECT_EQ((int)parameterValue(rig.processor.apvts, FX_PERM),
              encodeFxPermutation({CHORUS, REVERB, DISTORTION, EQ}));

    ASSERT_TRUE(testsupport::pumpUntil([&] { return rig.processor.undoManager.canUndo(); }));
    EXPECT_EQ(rig.processor.undoManager.getUndoDescriptions().size(), 1);
    rig.processor.undoManager.undo();
    EXPECT_EQ((int)parameterValue(rig.processor.apvts, FX_PERM), 0);
    EXPECT_EQ(rig.shownOrder(), (std::array<int, 4>{DISTORTION, CHORUS, REVERB, EQ}));
}

TEST(FxChainDrag, OthersTradePlacesLiveAndARelaseInPlaceWritesNothing)
{
    ChainRig rig;
    auto& perm = *rig.processor.apvts.getParameter(PluginParameters::FX_PERM);
    rig.processor.undoManager.clearUndoHistory();
    ChangeCounter counter(perm);

    auto& module = rig.chain.distortionModule;
    module.mouseDown(mouseEvent(module, {100.0f, 10.0f}));
    const auto dragTo = [&](int panelX)
    {
        const auto event = mouseEvent(module, {(float)(panelX - module.getX()), 10.0f}, {100.0f, 10.0f});
        module.mouseDrag(event);
        rig.chain.mouseDrag(event);
    };

    dragTo(150); // the first drag event, in the title bar, starts the drag
    dragTo(700); // past the chorus module's slot: the chorus moves to the first slot at once
    EXPECT_TRUE(rig.chain.isDragging());
    EXPECT_EQ(rig.chain.chorusModule.getX(), 0);
    EXPECT_EQ(module.getX(), 550); // the dragged module follows the mouse from where the drag began

    dragTo(-500); // never out of the panel on the left...
    EXPECT_EQ(module.getX(), 0);
    EXPECT_EQ(rig.chain.chorusModule.getX(), 500); // ...and back in its slot, the chorus back in its own
    dragTo(5000);                                  // ...nor on the right
    EXPECT_EQ(module.getRight(), ChainRig::width);
    dragTo(150);
    module.mouseUp(mouseEvent(module, {100.0f, 10.0f}));

    EXPECT_FALSE(rig.chain.isDragging());
    EXPECT_EQ(module.getX(), 0);
    testsupport::pumpMessages(200);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_FALSE(rig.processor.undoManager.canUndo());
}

TEST(FxChainDrag, AHostChangeDuringADragKeepsTheDraggedModuleInHand)
{
    ChainRig rig;
    auto& module = rig.chain.reverbModule; // third at value 0
    module.mouseDown(mouseEvent(module, {100.0f, 10.0f}));
    const auto event = mouseEvent(module, {150.0f, 10.0f}, {100.0f, 10.0f});
    module.mouseDrag(event);
    rig.chain.mouseDrag(event);

    setParameter(rig.processor.apvts, PluginParameters::FX_PERM,
                 23.0f); // equaliser, reverb, chorus, distortion
    const auto back = mouseEvent(module, {(float)(550 - module.getX()), 10.0f}, {100.0f, 10.0f});
    module.mouseDrag(back);
    rig.chain.mouseDrag(back);
    module.mouseUp(back);

    // Still four distinct effects, the reverb where it was dropped.
    auto order = rig.shownOrder();
    EXPECT_EQ(order[1], PluginParameters::REVERB);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::array<int, 4>{0, 1, 2, 3}));
}
