/*
 * Paints components into images offscreen, saves them as PNG files for people to look at, compares
 * pixels and colours, and feeds mouse input either straight to a component or through a real
 * window's peer. RepaintedRegion collects invalidated rectangles, as a peer would, so paintInto
 * redraws only those into a frame the test keeps. DesktopWindow needs an X display and calls
 * ignoreXErrors before it gets a peer.
 */
#include "ViewTestSupport.h"

#include "TestSupport.h"

#include <dlfcn.h>

namespace testsupport
{
juce::File snapshotFolder()
{
    return juce::File(juce::String(TOVREL_SNAPSHOT_DIR));
}

juce::Image renderComponent(juce::Component& component, int width, int height, float scale,
                            juce::Colour backdrop)
{
    component.setSize(width, height);

    // The size is rounded and held to at least one pixel, since an empty image cannot be drawn
    // into: width 300 at scale 1.5 gives 450 pixels, and width 0 gives 1.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, juce::roundToInt((float)width * scale)),
                      juce::jmax(1, juce::roundToInt((float)height * scale)), true);
    juce::Graphics g(image);
    g.fillAll(backdrop);
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, true);
    return image;
}

juce::File writeSnapshot(const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile(name + ".png");
    file.getParentDirectory().createDirectory();
    // A JUCE FileOutputStream appends to a file that already exists, so the older snapshot is
    // removed first; otherwise the new PNG would follow its bytes.
    file.deleteFile();

    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    const bool written = out.openedOk() && png.writeImageToStream(image, out);
    EXPECT_TRUE(written) << file.getFullPathName();
    return written ? file : juce::File();
}

juce::Image snapshot(juce::Component& component, const juce::String& name, int width, int height, float scale,
                     juce::Colour backdrop)
{
    auto image = renderComponent(component, width, height, scale, backdrop);
    writeSnapshot(image, name);
    return image;
}

void ContactSheet::add(const juce::Image& image, const juce::String& caption)
{
    cells.add({image, caption});
}

juce::Image ContactSheet::render() const
{
    constexpr int gap = 8;
    constexpr int captionHeight = 16;

    int cellWidth = 1, cellHeight = 1;
    for (const auto& cell : cells)
    {
        // Every cell takes the largest image's size, and is at least 128 pixels (eight caption
        // heights) wide so the captions have room.
        cellWidth = juce::jmax(cellWidth, cell.first.getWidth(), captionHeight * 8);
        cellHeight = juce::jmax(cellHeight, cell.first.getHeight());
    }

    // Rows round up: 5 cells in 3 columns give (5 + 2) / 3 = 2 rows. The width counts only as many
    // columns as there are cells, so 2 cells in 4 columns leave no empty space.
    const auto rows = (cells.size() + columns - 1) / juce::jmax(1, columns);
    juce::Image sheet(juce::Image::ARGB, gap + juce::jmin(columns, cells.size()) * (cellWidth + gap),
                      gap + rows * (cellHeight + captionHeight + gap), true);
    juce::Graphics g(sheet);
    g.fillAll(backdrop);
    g.setFont((float)captionHeight - 4.0f);

    for (int i = 0; i < cells.size(); ++i)
    {
        const auto x = gap + (i % columns) * (cellWidth + gap);
        const auto y = gap + (i / columns) * (cellHeight + captionHeight + gap);
        g.setColour(backdrop.contrasting());
        g.drawText(cells[i].second, x, y, cellWidth, captionHeight, juce::Justification::centredLeft, true);
        g.drawImageAt(cells[i].first, x, y + captionHeight);
    }

    return sheet;
}

juce::File ContactSheet::write(const juce::String& name) const
{
    return writeSnapshot(render(), name);
}

juce::Colour pixelAt(const juce::Image& image, juce::Point<float> logical, float scale)
{
    // Image pixel i covers [i, i + 1) in scaled coordinates, so taking half a pixel off before
    // rounding picks the pixel that holds the point: logical (5.3, 2.8) at scale 2 becomes 10.6,
    // 5.6 and reads pixel (10, 5).
    return image.getPixelAt(juce::roundToInt(logical.x * scale - 0.5f),
                            juce::roundToInt(logical.y * scale - 0.5f));
}

bool sameImages(const juce::Image& a, const juce::Image& b)
{
    // The bounds include the size, so images of different sizes are unequal without any pixel
    // being read; the loop stops at the first pixel that differs.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

bool coloursMatch(juce::Colour a, juce::Colour b, int tolerance)
{
    // Each channel, alpha included, is checked on its own 0 to 255 scale: (10, 20, 30) against
    // (12, 20, 27) matches at tolerance 3, while a difference of 4 in any one channel fails.
    return std::abs((int)a.getRed() - (int)b.getRed()) <= tolerance &&
           std::abs((int)a.getGreen() - (int)b.getGreen()) <= tolerance &&
           std::abs((int)a.getBlue() - (int)b.getBlue()) <= tolerance &&
           std::abs((int)a.getAlpha() - (int)b.getAlpha()) <= tolerance;
}

::testing::AssertionResult colourNear(juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (coloursMatch(actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "colour " << actual.toDisplayString(true) << " is not " << expected.toDisplayString(true)
           << " (tolerance " << tolerance << ")";
}

juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                              juce::ModifierKeys mods, int numberOfClicks, bool wasDragged)
{
    const auto now = juce::Time::getCurrentTime();
    // Both the event component and the originator are `component`, and the press time and position
    // are now and `position`, so a handler sees a press that has just begun there.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                            numberOfClicks, wasDragged);
}

void clickOn(juce::Component& component, juce::Point<float> position)
{
    // The component's own handlers are called directly, with no hit test and no peer, so its
    // children and its mouse listeners never see the click.
    component.mouseDown(mouseEventAt(component, position));
    component.mouseUp(mouseEventAt(component, position));
}

void clickOn(juce::Component& component)
{
    clickOn(component, component.getLocalBounds().toFloat().getCentre());
}

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
bool RepaintedRegion::invalidate(const juce::Rectangle<int>& area)
{
    region.add(area);
    return false; // the top: nothing above to tell
}

void RepaintedRegion::paintInto(juce::Image& frame, juce::Colour backdrop)
{
    if (region.isEmpty())
        return;
    // Clearing first matters when the backdrop is transparent: otherwise the fill would blend over
    // the previous frame's pixels in those areas.
    for (const auto& area : region)
        frame.clear(area);
    juce::Graphics g(frame);
    g.reduceClipRegion(region);
    g.fillAll(backdrop);
    component.paintEntireComponent(g, true);
    region.clear();
}

double RepaintedRegion::share() const
{
    double pixels = 0;
    // RectangleList keeps its rectangles from overlapping, so adding up their areas counts each
    // pixel once; a region covering the whole window gives 1.
    for (const auto& area : region)
        pixels += (double)area.getWidth() * area.getHeight();
    return pixels / ((double)component.getWidth() * component.getHeight());
}
void ignoreXErrors()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    // The static initialiser runs the lambda once per process. libX11 is looked up at run time, so
    // the test program need not link against it; when the library or the symbol is missing,
    // nothing is installed.
    static const bool installed = []
    {
        if (auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
                set([](void*, void*) { return 0; });
        return true;
    }();
    (void)installed;
}
} // namespace testsupport

namespace testsupport
{
DesktopWindow::DesktopWindow(int width, int height)
{
    ignoreXErrors();
    setBounds(0, 0, width, height);
    addToDesktop(0);
    setVisible(true);
    toFront(true);
    // Focus arrives in several events: all of them are handled before a test moves the focus itself.
    pumpUntil([this] { return getPeer()->isFocused(); });
    pumpMessages(200);
}

DesktopWindow::~DesktopWindow()
{
    removeFromDesktop();
}

void DesktopWindow::mouseAt(juce::Point<int> point, juce::ModifierKeys buttons)
{
    // Going through the peer makes JUCE hit-test and send enter, exit, move, drag and button
    // events as it does for real input; `point` is in window coordinates.
    getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), buttons,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}
} // namespace testsupport
