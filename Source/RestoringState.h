#pragma once

#include <atomic>

/** Marks a restore of a saved state for as long as it runs. Listeners that a restore reaches can so tell a
    restored value from a change made by the user or the host's automation: the rules that move the bounds
    when a switch is turned on are the user's, and a restore leaves exactly the bounds it saved. */
class RestoringState
{
public:
    RestoringState() noexcept
    {
        ++depthOnThisThread();
        running().fetch_add(1);
    }

    ~RestoringState()
    {
        running().fetch_sub(1);
        --depthOnThisThread();
    }

    RestoringState(const RestoringState&) = delete;
    RestoringState& operator=(const RestoringState&) = delete;

    /** A restore runs on the calling thread (a listener called synchronously from it). */
    static bool onThisThread() noexcept { return depthOnThisThread() > 0; }

    /** A restore runs on some thread of the process. */
    static bool anywhere() noexcept { return running().load() > 0; }

private:
    static int& depthOnThisThread() noexcept
    {
        thread_local int depth = 0;
        return depth;
    }

    static std::atomic<int>& running() noexcept
    {
        static std::atomic<int> count{0};
        return count;
    }
};
