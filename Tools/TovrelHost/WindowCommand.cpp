#include "WindowCommand.h"

#include "HostKit.h"
#include "HostRestores.h"
#include "Pictures.h"
#include "WinScreen.h"
#include "XScreen.h"

#include <iostream>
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
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int frame = 0; !threadShouldExit(); frame += blockSize)
        {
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

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;
    std::atomic<float> peak{0.0f};
    std::atomic<int> silentBlocks{0};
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

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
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
    pump(600);

    int step = 0;
    const auto shot = [&](const juce::String& name)
    {
        const auto image = capture(*window);
        if (!image.isValid())
            fail("no picture of the window for " + name);
        else if (pictures::isFlat(image))
            fail("the picture of the window for " + name + " is one flat colour");
        if (image.isValid() && options.shotFolder != juce::File())
        {
            const auto file = options.shotFolder.getChildFile(juce::String(++step) + "-" + name + ".png");
            if (!writePng(image, file))
                fail("cannot write " + file.getFullPathName());
            else
                std::cout << "Wrote " << file.getFullPathName() << "\n";
        }
        return image;
    };

    // The light palette's colours, as the editor paints them.
    const auto lightBackground = juce::Colour(0xFFFDF6C3), lightPanel = juce::Colour(0xFFEAFFF7);
    const auto darkBackground = juce::Colour(0xFF282625);

    std::cout << "Opened the editor at " << editor->getWidth() << " x " << editor->getHeight() << "\n";
    if (shareOf(shot("opened"), lightBackground) < 0.2)
        fail("the opened window does not show the light palette");

    editor->setSize(1600, 800);
    pump(600);
    if (window->getWidth() != 1600 || window->getHeight() != 800)
        fail("the window is " + juce::String(window->getWidth()) + " x " + juce::String(window->getHeight()) +
             " after resizing to 1600 x 800");
    const auto resized = shot("resized");
    if (resized.getWidth() != 1600 || shareOf(resized, lightPanel) < 0.05)
        fail("the resized window does not show the instrument across its width");

    juce::String error;
    const juce::TemporaryFile temporaryTone(".wav");
    auto sample = options.sample;
    if (sample == juce::File() &&
        hostkit::writeWav(temporaryTone.getFile(), hostkit::pluckedTone(options.rate), options.rate))
        sample = temporaryTone.getFile();
    if (!hostkit::loadSampleByReference(*plugin, sample, error))
        fail("loading " + sample.getFullPathName() + ": " + error);
    pump(600);
    shot("loaded");

    {
        AudioThread audio(*plugin, options.rate, options.block);
        audio.startThread(juce::Thread::Priority::high);
        pump(1900); // into the final chord
        const auto playing = shot("playing");
        if (options.out != juce::File())
        {
            if (!writePng(playing, options.out))
                fail("cannot write " + options.out.getFullPathName());
            else
                std::cout << "Wrote " << options.out.getFullPathName() << "\n";
        }
        // The phrase ends and its voices fall silent, so the pictures that follow show no playhead.
        if (!hostkit::pumpUntil([&] { return audio.silentBlocks.load() * options.block > options.rate / 4; },
                                20000))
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
        shot("restored");
    }

    // A new palette rebuilds and repaints every control, which under Wine on a slow machine can take longer
    // than the other steps' pauses: wait until it shows, then give the views time to settle.
    hostkit::setStateProperties(*plugin, {{"Dark Mode", true}});
    hostkit::pumpUntil(
        [&]
        {
            pump(100);
            return shareOf(capture(*window), darkBackground) >= 0.2;
        },
        20000);
    pump(600);
    if (shareOf(shot("dark"), darkBackground) < 0.2)
        fail("the window did not switch to the dark palette");

    window.reset();
    editor.reset();
    pump(200);
    plugin->releaseResources();
    plugin.reset();
    std::cout << (failures == 0 ? "The window opened, played and closed\n" : "The window check failed\n");
    return failures == 0 ? 0 : 1;
}
