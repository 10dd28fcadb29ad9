#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"

#if JUCE_LINUX
#include <dirent.h>
#endif

namespace
{
#if JUCE_LINUX
int countThreadsOfThisProcess()
{
    int count = 0;

    if (auto* tasks = opendir("/proc/self/task"))
    {
        while (auto* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;

        closedir(tasks);
    }

    return count;
}
#endif

// JUCE's threads are detached: stopping one returns once its run() has ended, while the system thread may
// still be tearing itself down. The leak check that runs at exit stops and walks every thread, and one caught
// half way through its exit can crash it, so wait (a few seconds at most) until this thread is the only one
// left.
void waitForOtherThreadsToExit()
{
#if JUCE_LINUX
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(5);

    while (countThreadsOfThisProcess() > 1 && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    waitForOtherThreadsToExit();
    return result;
}
