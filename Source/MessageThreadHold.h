#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

/** Keeps the message thread waiting while an object is built on another thread: a host may build the
    processor on a thread of its own while the module's message thread runs, and a timer that the parameter
    tree starts before it adds its parameters must not read them half added there.

    The message thread is asked for a while only: a host that waits for the construction on its message
    thread without dispatching (it builds on a worker and joins it) never answers, and the construction then
    goes on without the hold, as it would without it. Nothing is held on the message thread itself, nor where
    no message manager exists. */
class MessageThreadHold
{
public:
    explicit MessageThreadHold(std::chrono::milliseconds patience);
    ~MessageThreadHold() { release(); }

    /** Lets the message thread go on; does nothing when it is not held. */
    void release();

    /** Whether the message thread waits for this object now. */
    bool holds() const noexcept { return held; }

private:
    juce::MessageManager::Lock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE(MessageThreadHold)
};
