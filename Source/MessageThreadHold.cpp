#include "MessageThreadHold.h"

#include <thread>

MessageThreadHold::MessageThreadHold(std::chrono::milliseconds patience)
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    // The lock posts a message and waits for the message thread to take it up; a thread of its own gives up
    // the wait when the patience runs out first. A message thread that comes to the message later finds it
    // abandoned and goes on.
    juce::WaitableEvent settled;
    std::thread giveUp(
        [this, &settled, patience]
        {
            if (!settled.wait((int)patience.count()))
                lock.abort();
        });
    held = lock.tryEnter();
    settled.signal();
    giveUp.join();
}

void MessageThreadHold::release()
{
    if (held)
        lock.exit();
    held = false;
}
