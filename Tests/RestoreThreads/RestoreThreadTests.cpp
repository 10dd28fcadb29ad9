// A host that restores states on a thread of its own while the window is open and in use: the user pans,
// zooms and drags, the window closes and opens again, and another host thread prepares the processor for
// other block sizes. Nothing races, and once the last restore has been applied the saved state is the one
// restored, bounds and switches included.

#include "../Editor/EditorRig.h"

#include <atomic>
#include <random>
#include <thread>

namespace
{
int restoreRounds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable("TOVREL_RESTORE_ROUNDS", "60");
    return juce::jmax(2, text.getIntValue());
}

/** What the processor saves now. */
hostkit::StateBlock savedState(TovrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return hostkit::parseStateBlock(block);
}

/** The user at work on the message thread: ticks, wheel zooms and pans, a bound dragged, the window closed
    and opened again. */
void useTheWindow(EditorRig& rig, int step)
{
    rig.tick();
    auto& navigator = rig.editor->sampleNavigator;
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = step % 4 < 2 ? 0.3f : -0.3f;
    wheel.deltaX = step % 5 == 0 ? 0.2f : 0.0f;
    navigator.scrollView(wheel, 30000 + (step % 7) * 1000, step % 2 == 0);

    auto& overlay = rig.editor->sampleEditor.getOverlay();
    const float from = overlay.sampleToPosition((float)rig.processor->pluginState.sampleStart.load()) +
                       0.5f * overlay.getBoundsWidth();
    const float to = from + (step % 2 == 0 ? 12.0f : -12.0f);
    const auto at = [&](float x, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> position{x, 100.0f}, down{from, 100.0f};
        return juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(), position, mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &overlay, &overlay, now, down, now, 1, position != down);
    };
    const juce::ModifierKeys pressed(juce::ModifierKeys::leftButtonModifier);
    overlay.mouseDown(at(from, pressed));
    overlay.mouseDrag(at(to, pressed));
    overlay.mouseUp(at(to, pressed.withoutMouseButtons()));

    if (step % 15 == 14)
    {
        rig.editor.reset();
        rig.open();
        rig.editor->setSize(1000, 500);
    }
    testsupport::pumpMessages(2);
}
} // namespace

TEST(RestoresOnAHostThread, LeaveTheSavedStateWhileTheWindowIsInUse)
{
    EditorRig rig;
    rig.editor->setSize(1000, 500);
    ASSERT_TRUE(rig.loadTone()); // 72000 frames
    auto& processor = *rig.processor;

    // Two saved states to start from: the tone, and now and then another sample.
    const auto tone = savedState(processor);
    ASSERT_TRUE(tone.valid);
    hostkit::StateBlock other;
    {
        auto helper = testsupport::makeProcessor();
        const auto file = rig.temp.file("other.wav");
        ASSERT_TRUE(testsupport::writeAudioFile(file, testsupport::makeSignal(1, 96000, 48000.0), 48000.0,
                                                "WAV", 24));
        ASSERT_TRUE(testsupport::loadAndWait(*helper, file));
        other = savedState(*helper);
        ASSERT_TRUE(other.valid);
    }

    // The last restore turns on both loop portions and "Pin View" after a state with all of them off, with
    // the loop bounds at the ends of the sample and outside the view: the rules that bring bounds into view
    // when a switch is turned on would move them.
    const hostkit::SavedView allOff{false, false, false, false, 5000, 65000, 10000, 60000, 0, 71999};
    const hostkit::SavedView last{true, true, true, true, 10000, 60000, 20000, 50000, 0, 71999};
    juce::Random random(26);
    std::vector<juce::MemoryBlock> blocks;
    const int rounds = restoreRounds();
    for (int i = 0; i < rounds - 2; ++i)
        blocks.push_back(
            hostkit::withSavedView(i % 9 == 8 ? other : tone, hostkit::randomSavedView(random, 72000)));
    blocks.push_back(hostkit::withSavedView(tone, allOff));
    blocks.push_back(hostkit::withSavedView(tone, last));

    std::atomic<bool> restoring{true}, lastRestoresDue{false}, userActing{true};
    std::atomic<int> restoresDone{0};
    std::thread host(
        [&]
        {
            std::mt19937 pause(7);
            for (size_t i = 0; i < blocks.size(); ++i)
            {
                // The user leaves the window alone before the last two restores: a pan or drag after them
                // would rightly change what is saved.
                if (i + 2 == blocks.size())
                {
                    lastRestoresDue = true;
                    while (userActing)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                const auto& b = blocks[i];
                processor.setStateInformation(b.getData(), (int)b.getSize());
                ++restoresDone;
                std::this_thread::sleep_for(std::chrono::microseconds(pause() % 3000));
            }
            restoring = false;
        });
    std::thread preparer(
        [&]
        {
            // At most one preparation per restore, at whatever pace the machine gives each thread: every
            // preparation makes a new set of voices, and an unbounded number of them would only measure the
            // allocator (a thread-sanitized run runs out of memory mappings).
            const int sizes[] = {256, 480, 1024, 64};
            int seen = 0;
            for (int i = 0; restoring; ++i)
            {
                processor.prepareToPlay(48000.0, sizes[i % 4]);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                while (restoring && restoresDone == seen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                seen = restoresDone;
            }
        });

    for (int step = 0; !lastRestoresDue; ++step)
        useTheWindow(rig, step);
    testsupport::pumpMessages(20); // what the user's last steps posted runs before the last restores
    userActing = false;
    while (restoring)
    {
        rig.tick();
        testsupport::pumpMessages(5);
    }
    host.join();
    preparer.join();

    // The last state's sample is installed (it may have followed the other sample), then whatever the
    // restores posted has run.
    EXPECT_TRUE(testsupport::pumpUntil(
        [&]
        {
            rig.tick();
            return processor.pluginState.sampleHash.load() == tone.tree["Sample Hash"].toString();
        }));
    for (int i = 0; i < 10; ++i)
    {
        rig.tick();
        testsupport::pumpMessages(20);
    }
    const auto saved = savedState(processor);
    EXPECT_EQ(saved.tree["Sample Hash"], tone.tree["Sample Hash"]);
    EXPECT_EQ(hostkit::savedViewOf(saved).toString(), last.toString());
}
