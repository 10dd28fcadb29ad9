// Building the processor on a thread other than the message thread, as hosts that build on a worker do.

#include "MessageThreadHold.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <future>
#include <thread>

namespace constructiontests
{
using namespace std::chrono_literals;

bool isReady(const std::future<void>& future)
{
    return future.wait_for(0ms) == std::future_status::ready;
}

// A host that waits for the worker on its message thread, handling no message meanwhile: the construction
// must not wait for that thread for good.
TEST(ProcessorConstruction, FinishesOnAWorkerWhileTheMessageThreadWaitsWithoutDispatching)
{
    std::unique_ptr<TovrelAudioProcessor> built;
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker(
        [&]
        {
            built = std::make_unique<TovrelAudioProcessor>();
            done.set_value();
        });
    const bool finishedWithoutMessages = finished.wait_for(30s) == std::future_status::ready;
    if (!finishedWithoutMessages) // let it through, so that the test ends
        testsupport::pumpUntil([&] { return isReady(finished); }, 60000);
    worker.join();
    EXPECT_TRUE(finishedWithoutMessages)
        << "the worker waited for the message thread while it did not dispatch";
    EXPECT_NE(built, nullptr);
    built.reset();
}

// Where the message thread answers, it waits while the object is built, and goes on when it is released.
TEST(ProcessorConstruction, TheMessageThreadThatAnswersWaitsUntilTheHoldIsReleased)
{
    std::atomic<bool> held{false}, released{false};
    std::atomic<bool> ranWhileHeld{false};
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker(
        [&]
        {
            MessageThreadHold hold(500ms);
            held = hold.holds();
            // Posted while held: runs only once the hold is released.
            juce::MessageManager::callAsync([&] { ranWhileHeld = !released.load(); });
            std::this_thread::sleep_for(50ms);
            released = true;
            hold.release();
            done.set_value();
        });
    EXPECT_TRUE(testsupport::pumpUntil([&] { return isReady(finished); }, 60000));
    worker.join();
    testsupport::pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(held.load());
    EXPECT_FALSE(ranWhileHeld.load());
}

TEST(ProcessorConstruction, NothingIsHeldOnTheMessageThreadItself)
{
    MessageThreadHold hold(500ms);
    EXPECT_FALSE(hold.holds());
}
} // namespace constructiontests
