// The modal prompt: what its veil covers and lets through, how it closes, and that each opening's close
// action runs exactly once.

#include "ControlRigs.h"
#include "Prompt.h"

namespace
{
using testsupport::pixelAt;

/** Records the clicks it gets. */
struct Target : public juce::Component
{
    // Counts presses so a test can tell whether a click reached this component or was taken by the
    // prompt above it.
    void mouseDown(const juce::MouseEvent&) override { ++clicks; }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::white); }
    int clicks = 0;
};

/** An editor-like parent: a waveform area, a button, and the prompt over them (offset, as the editor's
   content area may be). */
struct PromptRig
{
    // The palette reaches the Stage. The look and feel keeps its own theme until a test sets it,
    // as Snapshots does.
    explicit PromptRig(const Colors& palette = defaultTheme) : editor(palette)
    {
        editor.setVisible(true);
        editor.addAndMakeVisible(waveform);
        editor.addAndMakeVisible(button);
        // The prompt is added last, so it sits above the waveform and button and is asked first
        // when a point is looked up.
        editor.addAndMakeVisible(prompt);
        layOut(1.0f);
        // Tests start from a closed prompt. The first hit-test loop expects it to let every point
        // through.
        prompt.closePrompt();
    }

    /** The editor at 800 x 400 times `k`. */
    void layOut(float k)
    {
        // Scales a rectangle given at 800 x 400 and rounds it. At k = 0.4 the button's (600, 300,
        // 50, 30) becomes (240, 120, 20, 12).
        const auto scaled = [k](int x, int y, int w, int h)
        {
            return juce::Rectangle<int>(x, y, w, h)
                .toFloat()
                .transformedBy(juce::AffineTransform::scale(k))
                .toNearestInt();
        };
        // 800 x 0.4 = 320 and 400 x 0.4 = 160, the size Snapshots renders the small layout at.
        editor.setSize(juce::roundToInt(800 * k), juce::roundToInt(400 * k));
        waveform.setBounds(scaled(100, 100, 400, 150));
        button.setBounds(scaled(600, 300, 50, 30));
        // The prompt is offset by (10, 20) inside the editor, so editor points must go through
        // inPrompt before reaching its hitTest.
        prompt.setBounds(scaled(10, 20, 780, 370));
    }

    /** Clicks where a real click at `point` (in the editor) lands; returns who got it. */
    juce::Component* clickAt(juce::Point<int> point)
    {
        // getComponentAt asks children from the front, through their hitTest. Where the prompt's
        // veil accepts a point, the prompt gets the click; where it refuses, the component below
        // does.
        auto* target = editor.getComponentAt(point);
        // A point outside the editor finds nothing, and then no click is sent.
        if (target != nullptr)
            testsupport::clickOn(*target, target->getLocalPoint(&editor, point).toFloat());
        return target;
    }

    juce::Point<int> inPrompt(juce::Point<int> editorPoint) const
    {
        // Editor (300, 180) becomes (290, 160) in the prompt.
        return editorPoint - prompt.getPosition();
    }

    // Declared first, so it is built before the components and destroyed after them.
    ScopedDefaultLookAndFeel<> installed;
    Stage editor;
    Target waveform;
    Target button;
    Prompt prompt;
};
} // namespace

TEST(PromptHits, TheVeilTakesEveryPointButTheHighlightedComponents)
{
    PromptRig rig;

    struct Case
    {
        juce::Point<int> point; // in the editor
        bool veil;
    };
    // The waveform spans x 100..499 and y 100..249. (499, 249) is its last pixel, while (500, 180)
    // and (300, 250) lie one past it.
    const Case cases[] = {
        {{100, 100}, false}, {{499, 249}, false}, {{300, 180}, false}, // the waveform, edges included
        {{99, 100}, true},   {{500, 180}, true},  {{300, 250}, true},  // just outside it
        {{620, 310}, true},                                            // the button is covered
        {{15, 25}, true},    {{785, 385}, true},
    };

    for (const auto& c : cases)
        EXPECT_FALSE(rig.prompt.hitTest(rig.inPrompt(c.point).x, rig.inPrompt(c.point).y)) << "closed";

    // An empty close action. Opening must accept one.
    rig.prompt.openPrompt({&rig.waveform}, {});
    for (const auto& c : cases)
        EXPECT_EQ(rig.prompt.hitTest(rig.inPrompt(c.point).x, rig.inPrompt(c.point).y), c.veil)
            << c.point.toString();

    // Opening again while open replaces the highlighted list, so the waveform's hole disappears.
    rig.prompt.openPrompt({}, {});
    for (const auto& c : cases)
        EXPECT_TRUE(rig.prompt.hitTest(rig.inPrompt(c.point).x, rig.inPrompt(c.point).y))
            << c.point.toString();
}

TEST(PromptClicks, TheHighlightedComponentWorksAndAClickElsewhereClosesOnce)
{
    PromptRig rig;
    int closed = 0;
    rig.prompt.openPrompt({&rig.waveform}, [&] { ++closed; });
    EXPECT_TRUE(rig.prompt.isVisible());

    // The click falls through the hole to the waveform, and the prompt stays open without running
    // its action.
    EXPECT_EQ(rig.clickAt({300, 180}), &rig.waveform);
    EXPECT_EQ(rig.waveform.clicks, 1);
    EXPECT_TRUE(rig.prompt.isPromptOpen());
    EXPECT_EQ(closed, 0);

    // A click on the veil is taken by the prompt itself and closes it. The button underneath never
    // sees it.
    EXPECT_EQ(rig.clickAt({620, 310}), &rig.prompt) << "the covered button is out of reach";
    EXPECT_EQ(rig.button.clicks, 0);
    EXPECT_FALSE(rig.prompt.isPromptOpen());
    EXPECT_FALSE(rig.prompt.isVisible());
    EXPECT_EQ(closed, 1);

    // Closed, it is out of the way.
    EXPECT_EQ(rig.clickAt({620, 310}), &rig.button);
    // The third click reaches the button directly, and the spent action does not run again.
    EXPECT_EQ(closed, 1);
}

TEST(PromptKeys, EscapeOrSpaceCloseOthersPassOn)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    struct Case
    {
        const char* what;
        KeyPress key;
        bool closes;
    };
    const Case cases[] = {
        {"escape", KeyPress(KeyPress::escapeKey), true},
        {"space", KeyPress(KeyPress::spaceKey), true},
        {"shift escape", KeyPress(KeyPress::escapeKey, ModifierKeys::shiftModifier, 0), false},
        {"command space", KeyPress(KeyPress::spaceKey, ModifierKeys::commandModifier, 0), false},
        {"return", KeyPress(KeyPress::returnKey), false},
        {"a letter", KeyPress('a'), false},
    };

    for (const auto& c : cases)
    {
        // A fresh rig for each case, so a close in one case cannot affect the next.
        PromptRig rig;
        int closed = 0;
        // Returning false lets JUCE offer the key to the parents, so a closed prompt does not
        // swallow keys.
        EXPECT_FALSE(rig.prompt.keyPressed(c.key)) << c.what << ": keys pass while closed";

        rig.prompt.openPrompt({}, [&] { ++closed; });
        EXPECT_EQ(rig.prompt.keyPressed(c.key), c.closes) << c.what;
        EXPECT_EQ(rig.prompt.isPromptOpen(), !c.closes) << c.what;
        EXPECT_EQ(closed, c.closes ? 1 : 0) << c.what;
        // After a closing key the prompt is shut, so a second Escape must not be consumed. For
        // non-closing cases the `&& c.closes` makes this pass trivially.
        EXPECT_FALSE(rig.prompt.keyPressed(KeyPress(KeyPress::escapeKey)) && c.closes) << c.what;
        EXPECT_LE(closed, 1) << c.what;
    }
}

TEST(PromptCloseActions, EachOpeningsActionRunsOnceAndInOrder)
{
    PromptRig rig;
    juce::StringArray log;

    // The logged flag records whether the prompt still counted as open when this action ran.
    rig.prompt.openPrompt({}, [&]
                          { log.add("first closed, open " + juce::String((int)rig.prompt.isPromptOpen())); });
    // Opening over an open prompt first closes the current opening, running its action with the
    // prompt already closed ("open 0"), then shows the new one.
    rig.prompt.openPrompt({&rig.waveform}, [&] { log.add("second closed"); });
    EXPECT_EQ(log, juce::StringArray{"first closed, open 0"})
        << "the first action runs before the second shows";
    EXPECT_TRUE(rig.prompt.isPromptOpen());

    rig.prompt.closePrompt();
    // A second close while closed runs nothing.
    rig.prompt.closePrompt();
    EXPECT_EQ(log, (juce::StringArray{"first closed, open 0", "second closed"}));

    // Closed without an action, and closing twice, run nothing.
    rig.prompt.openPrompt({}, {});
    // An opening without an action closes without adding to the log.
    rig.prompt.closePrompt();
    EXPECT_EQ(log.size(), 2);
}

TEST(PromptCloseActions, AnActionThatOpensThePromptAgainKeepsItsOwnAction)
{
    PromptRig rig;
    int reopenedClosed = 0;

    // The action opens the prompt again during its own close. The close must not clear the action
    // just set by the reopening.
    rig.prompt.openPrompt({}, [&] { rig.prompt.openPrompt({&rig.waveform}, [&] { ++reopenedClosed; }); });
    rig.prompt.closePrompt();
    EXPECT_TRUE(rig.prompt.isPromptOpen());
    // The reopened prompt uses its own highlight, so the waveform point at (300, 180) passes
    // through.
    EXPECT_FALSE(rig.prompt.hitTest(rig.inPrompt({300, 180}).x, rig.inPrompt({300, 180}).y));

    rig.prompt.closePrompt();
    EXPECT_EQ(reopenedClosed, 1) << "the reopening's action was kept";
    EXPECT_FALSE(rig.prompt.isPromptOpen());
}

TEST(PromptCloseActions, OpeningOverAnActionThatAlwaysReopensRunsItOnce)
{
    PromptRig rig;
    // An action that opens the prompt again with itself, as often as it is run (bounded here, so that a
    // prompt that kept closing would end the test rather than hang it).
    int runs = 0;
    // Captures itself by reference, so each run reopens with the same action. The 1000 cap stops
    // an endless close-and-reopen loop.
    std::function<void()> reopen = [&]
    {
        if (++runs < 1000)
            rig.prompt.openPrompt({}, reopen);
    };
    rig.prompt.openPrompt({}, reopen);

    juce::StringArray log;
    // Opening over `reopen` runs it once (runs becomes 1). The opening it makes is then replaced
    // by this one.
    rig.prompt.openPrompt({&rig.waveform}, [&] { log.add("new"); });
    EXPECT_EQ(runs, 1) << "the open prompt's action runs once; the opening it made is replaced";
    EXPECT_TRUE(rig.prompt.isPromptOpen());
    EXPECT_FALSE(rig.prompt.hitTest(rig.inPrompt({300, 180}).x, rig.inPrompt({300, 180}).y))
        << "the new opening's highlighted component";

    rig.prompt.closePrompt();
    EXPECT_EQ(log, juce::StringArray{"new"});
    // Closing runs only "new", so `reopen` stays at one run.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(rig.prompt.isPromptOpen());
}

TEST(PromptLooks, TheVeilCoversAllButTheHighlightedWithTheCloseMarkTopRight)
{
    for (const auto& [name, palette] : bothPalettes)
    {
        PromptRig rig(palette);
        // 780 x 370, the prompt's bounds from layOut(1.0f).
        const auto size = rig.prompt.getBounds();
        auto image = testsupport::renderComponent(rig.prompt, size.getWidth(), size.getHeight());
        // Closed, the prompt draws nothing, so its centre stays fully transparent.
        EXPECT_EQ(pixelAt(image, {400.0f, 200.0f}).getAlpha(), 0) << name << ": nothing while closed";

        rig.prompt.openPrompt({&rig.waveform}, {});
        image = testsupport::renderComponent(rig.prompt, size.getWidth(), size.getHeight());

        const auto veil = pixelAt(image, rig.inPrompt({50, 50}).toFloat());
        EXPECT_TRUE(testsupport::colourNear(veil, palette.veil, 2)) << name;
        EXPECT_EQ(pixelAt(image, rig.inPrompt({300, 180}).toFloat()).getAlpha(), 0)
            << name << ": highlighted";
        EXPECT_TRUE(
            testsupport::colourNear(pixelAt(image, rig.inPrompt({650, 310}).toFloat()), palette.veil, 2))
            << name << ": the button is veiled";

        // The close mark: the diagonals of a square of 3.5% of the width in the top-right corner.
        const auto side = 0.035f * (float)size.getWidth();
        // At width 780 the side is 27.3, so the centre is about (766.35, 13.65), where the two
        // diagonals cross.
        const juce::Point<float> markCentre{(float)size.getWidth() - 0.5f * side, 0.5f * side};
        EXPECT_TRUE(testsupport::colourNear(pixelAt(image, markCentre), palette.foreground, 40)) << name;

        // Reopening with an empty list removes the hole over the waveform.
        rig.prompt.openPrompt({}, {});
        image = testsupport::renderComponent(rig.prompt, size.getWidth(), size.getHeight());
        EXPECT_TRUE(
            testsupport::colourNear(pixelAt(image, rig.inPrompt({300, 180}).toFloat()), palette.veil, 2))
            << name << ": with nothing highlighted the veil covers everything";
    }
}

TEST(PromptLooks, Snapshots)
{
    testsupport::ContactSheet sheet(2, juce::Colours::grey);
    for (const auto& [name, palette] : bothPalettes)
    {
        PromptRig rig(palette);
        // Gives the look and feel the same palette, so both drawing paths use one theme.
        rig.installed.lookAndFeel.setTheme(palette);
        rig.prompt.openPrompt({&rig.waveform}, {});
        // The full 800 x 400 editor rendered at 0.75 scale.
        sheet.add(testsupport::renderComponent(rig.editor, 800, 400, 0.75f),
                  juce::String(name) + " prompt x0.75");
        // Shrinks everything to 320 x 160, then renders it at 2x to check the small layout.
        rig.layOut(0.4f);
        sheet.add(testsupport::renderComponent(rig.editor, 320, 160, 2.0f), juce::String(name) + " small x2");
    }
    sheet.write("controls/prompt");
}
