/*
 * Runs real threads to check passing of user data, the running flag, the quit request and the
 * mutex. A routine reaches the test only through GetUserData, so the data has to outlive the
 * thread, and each test waits for exit before it reads the results. Stopping is cooperative:
 * RequestQuit only has an effect because the routine polls ShouldQuit.
 */
#include "base/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(Thread, RoutineSeesItsDataAndRunningClearsWhenItReturns)
{
    std::atomic<int> seen{0};
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [](Thread* self)
        {
            *static_cast<std::atomic<int>*>(self->GetUserData()) = 42;
            return 0;
        },
        &seen));
    thread.WaitForExit();
    EXPECT_EQ(seen.load(), 42);
    EXPECT_FALSE(thread.IsRunning());
    thread.WaitForExit(); // returns at once
}

TEST(Thread, QuitRequestReachesAPollingRoutine)
{
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [](Thread* self)
        {
            // The sleep yields between polls, so the wait does not keep a core busy.
            while (!self->ShouldQuit())
                Thread_Sleep(1);
            return 7;
        },
        nullptr));
    // Holds without a race, since the routine cannot return before RequestQuit below.
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_STREQ(thread.GetMutex()->Name(), "TermMutex");
    thread.RequestQuit();
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, MutexExcludesOtherThreads)
{
    struct Shared
    {
        Mutex lock{"OggMutex"};
        // A plain long on purpose: only the lock keeps the two increments apart.
        long counter = 0;
    } shared;
    auto work = [](Thread* self)
    {
        auto* data = static_cast<Shared*>(self->GetUserData());
        for (int i = 0; i < 20000; ++i)
        {
            data->lock.Lock();
            ++data->counter;
            data->lock.Unlock();
        }
        return 0;
    };
    Thread first, second;
    ASSERT_TRUE(first.Start(work, &shared));
    ASSERT_TRUE(second.Start(work, &shared));
    first.WaitForExit();
    second.WaitForExit();
    // 2 * 20000. An update lost between the threads would leave the sum lower.
    EXPECT_EQ(shared.counter, 40000);
}
