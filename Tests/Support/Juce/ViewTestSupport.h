#pragma once

// Helpers for testing views headless: rendering components into images (and writing them as PNG snapshots
// under the build directory, for a person to look at), reading pixels back, and synthesising mouse events.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace testsupport
{
/** The folder the snapshots are written to: "snapshots" in the build directory. */
juce::File snapshotFolder();

/** Gives `component` the size width x height and paints it, with its children, into an ARGB image of
    (width x scale) x (height x scale) pixels; `backdrop` is filled underneath first. */
juce::Image renderComponent(juce::Component& component, int width, int height, float scale = 1.0f,
                            juce::Colour backdrop = juce::Colours::transparentBlack);

/** Writes the image as "<name>.png" into snapshotFolder() (sub-folders in `name` are made); returns the
    file, or a failed test and an empty File. */
juce::File writeSnapshot(const juce::Image& image, const juce::String& name);

/** renderComponent, then writeSnapshot. */
juce::Image snapshot(juce::Component& component, const juce::String& name, int width, int height,
                     float scale = 1.0f, juce::Colour backdrop = juce::Colours::transparentBlack);

/** Lays images out in a grid with a caption above each, on `backdrop`: one picture to look at. */
class ContactSheet
{
public:
    explicit ContactSheet(int columns, juce::Colour backdrop = juce::Colours::grey)
        : columns(columns), backdrop(backdrop)
    {
    }
    void add(const juce::Image& image, const juce::String& caption);
    juce::Image render() const;
    /** Renders the sheet and writes it as a snapshot. */
    juce::File write(const juce::String& name) const;

private:
    int columns;
    juce::Colour backdrop;
    juce::Array<std::pair<juce::Image, juce::String>> cells;
};

/** The colour of the image pixel under the point `logical` of a component rendered at `scale`. */
juce::Colour pixelAt(const juce::Image& image, juce::Point<float> logical, float scale = 1.0f);

/** Whether two colours differ by at most `tolerance` in each of their four channels. */
bool coloursMatch(juce::Colour a, juce::Colour b, int tolerance = 3);

/** Gathers the rectangles a window's top-level component is asked to repaint, as its peer does, so that a
    frame repaints only those. Install it with setCachedComponentImage on a visible component that has no
    peer (a hidden one passes no repaint on); the component owns it. */
class RepaintedRegion : public juce::CachedComponentImage
{
public:
    explicit RepaintedRegion(juce::Component& window) : component(window) {}

    /** Paints the gathered rectangles of the window into `frame`, cleared and then filled with `backdrop`,
        in one pass clipped to them as a peer paints, and forgets them. */
    void paintInto(juce::Image& frame, juce::Colour backdrop = juce::Colours::transparentBlack);
    /** The share of the window the gathered rectangles cover. */
    double share() const;

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate(component.getLocalBounds()); }
    bool invalidate(const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

    juce::RectangleList<int> region;

private:
    juce::Component& component;
};

/** Whether two images have the same size and the same pixels. */
bool sameImages(const juce::Image& a, const juce::Image& b);

/** Like coloursMatch, for gtest: the message names both colours. */
::testing::AssertionResult colourNear(juce::Colour actual, juce::Colour expected, int tolerance = 3);

/** A mouse event of the main mouse source at `position` in `component`'s own coordinates. */
juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                              int numberOfClicks = 1, bool wasDragged = false);

/** Presses and releases the left button at `position` (the component's centre when omitted), as the
    component itself receives it. */
void clickOn(juce::Component& component, juce::Point<float> position);
void clickOn(juce::Component& component);

/** Runs the message loop for up to `milliseconds`, so that posted calls run. */
void pumpMessages(int milliseconds = 50);

/** For tests with real windows: a test program is no JUCE application, so JUCE leaves X's default error
    handler in place, which ends the process on the harmless errors a display without a window manager gives;
    this installs one that ignores them (once). */
void ignoreXErrors();
} // namespace testsupport

namespace testsupport
{
/** A window on the desktop, away from where the pointer rests, into which the mouse is fed as the window
    system reports it. Needs an X display (the test programs that use it run on a virtual one). */
struct DesktopWindow : public juce::Component
{
    DesktopWindow(int width, int height);
    ~DesktopWindow() override;

    /** The mouse at `point` of the window with these buttons held (none: it only moves). */
    void mouseAt(juce::Point<int> point, juce::ModifierKeys buttons = {});
};
} // namespace testsupport
