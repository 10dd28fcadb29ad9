#include "WindowCommand.h"

#include "HostKit.h"
#include "HostRestores.h"
#include "Pictures.h"
#include "WinScreen.h"
#include "XScreen.h"

#include <iostream>
#include <limits>
#include <thread>

namespace
{
/** A window with nothing around the plug-in's editor; it follows the editor's size. */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow(juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow("Tovrel", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar(true);
        setContentNonOwned(&editor, true);
        setTopLeftPosition(20, 20);
        setVisible(true);
    }

    void closeButtonPressed() override {}
};

/** Feeds the plug-in blocks of audio at the pace of a sound card, with a MIDI phrase, on a thread of its own
    (the host's audio thread) while the message thread keeps the window alive. */
class AudioThread : public juce::Thread
{
public:
    AudioThread(juce::AudioPluginInstance& p, double rate, int block)
        : juce::Thread("Host audio"), plugin(p), sampleRate(rate), blockSize(block)
    {
    }

    void run() override
    {
        const auto events = hostkit::demoPhrase(sampleRate);
        juce::AudioBuffer<float> buffer(juce::jmax(2, plugin.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        auto start = juce::Time::getMillisecondCounterHiRes();
        for (int frame = 0; !threadShouldExit(); frame += blockSize)
        {
            if (frame >= pauseFrame && pausing.load())
            {
                // The voices stay where they are, so the picture taken meanwhile is the same on every
                // machine.
                pausedAt = frame;
                while (pausing.load() && !threadShouldExit())
                    wait(5);
                start = juce::Time::getMillisecondCounterHiRes() - 1000.0 * frame / sampleRate;
            }
            midi.clear();
            for (const auto& event : events)
                if (event.frame >= frame && event.frame < frame + blockSize)
                    midi.addEvent(event.message, event.frame - frame);
            buffer.clear();
            plugin.processBlock(buffer, midi);
            const auto level = buffer.getMagnitude(0, blockSize);
            peak = juce::jmax(peak.load(), level);
            silentBlocks = level > 0.0f ? 0 : silentBlocks.load() + 1;

            const double due = start + 1000.0 * (frame + blockSize) / sampleRate;
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (due > now)
                wait((int)(due - now));
        }
    }

    /** Stops feeding blocks from the first block that starts at or after `frame`, until resume(). */
    void pauseAt(int frame)
    {
        pauseFrame = frame;
        pausing = true;
    }
    bool isPaused() const { return pausedAt.load() >= 0 && pausing.load(); }
    void resume() { pausing = false; }

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;
    std::atomic<float> peak{0.0f};
    std::atomic<int> silentBlocks{0};

private:
    std::atomic<int> pauseFrame{std::numeric_limits<int>::max()};
    std::atomic<bool> pausing{false};
    std::atomic<int> pausedAt{-1};
};

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** False when windows cannot be opened here; on Linux, keeps X errors from ending the host. */
bool prepareScreen()
{
#if JUCE_WINDOWS
    return true;
#else
    return xscreen::ignoreXErrors();
#endif
}

/** What the screen shows inside the window: read through X on Linux, through GDI on Windows. */
juce::Image capture(juce::Component& window)
{
    auto* handle = window.getPeer() != nullptr ? window.getPeer()->getNativeHandle() : nullptr;
#if JUCE_WINDOWS
    return winscreen::capture(handle);
#else
    return xscreen::capture(handle);
#endif
}

/** The share of the picture's pixels that have this colour. */
double shareOf(const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (std::abs(c.getRed() - colour.getRed()) <= 2 &&
                std::abs(c.getGreen() - colour.getGreen()) <= 2 &&
                std::abs(c.getBlue() - colour.getBlue()) <= 2)
                ++count;
        }
    return image.isValid() ? count / (double)(image.getWidth() * image.getHeight()) : 0.0;
}

/** The window's picture once it shows the step (`shows`) and two pictures in a row, a moment apart, are the
    same: the window has been drawn for the step, and the screen holds all of that drawing. Invalid when that
    did not happen within `timeoutMs`. */
juce::Image settledPicture(juce::Component& window, const std::function<bool(const juce::Image&)>& shows,
                           int timeoutMs)
{
    juce::Image previous;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        pump(150);
        auto image = capture(window);
        if (image.isValid() && !pictures::isFlat(image) && shows(image) && previous.isValid() &&
            pictures::shareOfDifferentPixels(previous, image) == 0.0)
            return image;
        previous = image;
    }
    return {};
}

/** The share of pixels that differ within the top left part of `image` that `smaller` covers. */
double differenceInCorner(const juce::Image& image, const juce::Image& smaller)
{
    if (!image.isValid() || !smaller.isValid() || image.getWidth() < smaller.getWidth() ||
        image.getHeight() < smaller.getHeight())
        return 1.0;
    return pictures::shareOfDifferentPixels(image.getClippedImage(smaller.getBounds()).createCopy(), smaller);
}

} // namespace

int runWindowCommand(const WindowCommandOptions& options)
{
    if (!prepareScreen() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "window needs a display (on Linux, run it under xvfb-run -a)\n";
        return 1;
    }

    auto plugin = hostkit::loadPluginOrSayWhy(options.module, options.rate, options.block);
    if (plugin == nullptr)
        return 1;

    int failures = 0;
    const auto fail = [&failures](const juce::String& what)
    {
        std::cerr << "FAILED: " << what << "\n";
        ++failures;
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "the plug-in offers no editor\n";
        return 1;
    }
    auto window = std::make_unique<HostWindow>(*editor);

    // Each picture waits until the window has been drawn for its step; a step that never shows fails, and its
    // last picture is written all the same, to show what the window showed instead.
    constexpr int patience = 20000;
    int step = 0;
    const auto shot = [&](const juce::String& name, const std::function<bool(const juce::Image&)>& shows)
    {
        auto image = settledPicture(*window, shows, patience);
        if (!image.isValid())
        {
            fail("the window did not settle on the picture for " + name);
            image = capture(*window);
        }
        if (image.isValid() && options.shotFolder != juce::File())
        {
            const auto file = options.shotFolder.getChildFile(juce::String(++step) + "-" + name + ".png");
            if (!pictures::writePng(image, file))
                fail("cannot write " + file.getFullPathName());
            else
                std::cout << "Wrote " << file.getFullPathName() << "\n";
        }
        return image;
    };

    // The light palette's colours, as the editor paints them.
    const auto lightBackground = juce::Colour(0xFFFDF6C3), lightPanel = juce::Colour(0xFFEAFFF7);
    const auto darkBackground = juce::Colour(0xFF282625);
    // A picture that shows another step than the one before it differs in at least this share of pixels (the
    // playheads and the halt button of a held chord: about half a percent).
    constexpr double anotherStep = 0.002;

    std::cout << "Opened the editor at " << editor->getWidth() << " x " << editor->getHeight() << "\n";
    const auto opened =
        shot("opened", [&](const juce::Image& image) { return shareOf(image, lightBackground) >= 0.2; });

    editor->setSize(1600, 800);
    // Drawn for the new size: the instrument across the whole width, and no longer the small layout in the
    // top left corner (a third of the corner's pixels differ from it).
    const auto resized = shot("resized",
                              [&](const juce::Image& image)
                              {
                                  return image.getWidth() == 1600 && image.getHeight() == 800 &&
                                         shareOf(image, lightPanel) >= 0.05 &&
                                         differenceInCorner(image, opened) > 0.1;
                              });
    if (window->getWidth() != 1600 || window->getHeight() != 800)
        fail("the window is " + juce::String(window->getWidth()) + " x " + juce::String(window->getHeight()) +
             " after resizing to 1600 x 800");

    juce::String error;
    const juce::TemporaryFile temporaryTone(".wav");
    auto sample = options.sample;
    if (sample == juce::File() &&
        hostkit::writeWav(temporaryTone.getFile(), hostkit::pluckedTone(options.rate), options.rate))
        sample = temporaryTone.getFile();
    if (!hostkit::loadSampleByReference(*plugin, sample, error))
        fail("loading " + sample.getFullPathName() + ": " + error);
    const auto loaded = shot("loaded", [&](const juce::Image& image)
                             { return pictures::shareOfDifferentPixels(image, resized) > anotherStep; });

    {
        AudioThread audio(*plugin, options.rate, options.block);
        // Held in the final chord, at the same frame on every machine: the playheads stand still where the
        // voices are, and the picture is the same wherever it is taken.
        audio.pauseAt((int)(1.9 * options.rate));
        audio.startThread(juce::Thread::Priority::high);
        if (!hostkit::pumpUntil([&] { return audio.isPaused(); }, patience))
            fail("the phrase did not reach the final chord");
        const auto playing = shot("playing", [&](const juce::Image& image)
                                  { return pictures::shareOfDifferentPixels(image, loaded) > anotherStep; });
        audio.resume();
        if (options.out != juce::File())
        {
            if (!pictures::writePng(playing, options.out))
                fail("cannot write " + options.out.getFullPathName());
            else
                std::cout << "Wrote " << options.out.getFullPathName() << "\n";
        }
        // The phrase ends and its voices fall silent, so the pictures that follow show no playhead.
        if (!hostkit::pumpUntil([&] { return audio.silentBlocks.load() * options.block > options.rate / 4; },
                                patience))
            fail("the voices did not fall silent after the phrase");
        audio.stopThread(2000);
        if (audio.peak.load() <= 0.0f)
            fail("the phrase played silence");
    }

    if (options.restores > 0)
    {
        const auto problems = restoreFromAHostThread(*plugin, options.restores);
        for (const auto& problem : problems)
            fail(problem);
        if (problems.isEmpty())
            std::cout << "Restored " << options.restores << " states from a host thread\n";
        shot("restored", [](const juce::Image&) { return true; });
    }

    // A new palette rebuilds and repaints every control.
    hostkit::setStateProperties(*plugin, {{"Dark Mode", true}});
    shot("dark", [&](const juce::Image& image) { return shareOf(image, darkBackground) >= 0.2; });

    window.reset();
    editor.reset();
    pump(200);
    plugin->releaseResources();
    plugin.reset();
    std::cout << (failures == 0 ? "The window opened, played and closed\n" : "The window check failed\n");
    return failures == 0 ? 0 : 1;
}
