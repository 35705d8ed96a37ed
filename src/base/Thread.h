// Worker threads and the named lock they share with the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

// A real mutual-exclusion lock; the name only labels it.
class Mutex
{
  public:
    explicit Mutex(const char* name);
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks until the calling thread holds the lock; always true.
    bool Lock();
    void Unlock();
    const char* Name() const { return m_Name; }

  private:
    std::mutex m_Lock;
    char m_Name[64];
};

class Thread;
// The thread's work; its result is the thread's exit value.
using ThreadRoutine = int (*)(Thread* thread);

// One worker thread. Routines poll ShouldQuit and return when it is set.
class Thread
{
  public:
    Thread();
    // Waits for a thread that is still running: the routine holds a pointer to this.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread at once with a default stack. False when the system refuses,
    // with lastError holding its error code.
    bool Start(ThreadRoutine routine, void* data);
    void RequestQuit();
    bool ShouldQuit();
    // Blocks until the thread has ended; at once when it has or was never started.
    void WaitForExit();

    bool IsRunning() const { return m_Running.load(); }
    void* GetUserData() const { return m_pUserData; }
    uint32_t GetLastError() const { return m_LastError; }
    Mutex* GetMutex() const { return m_pMutex; }

  private:
    static void* Entry(void* self);

    pthread_t m_Handle{};
    bool m_Joinable = false;
    uint32_t m_LastError = 0;
    bool m_Quit = false; // guarded by m_pMutex
    std::atomic<bool> m_Running{false};
    void* m_pUserData = nullptr;
    ThreadRoutine m_Routine = nullptr;
    Mutex* m_pMutex; // "TermMutex"
};

// Sleeps the calling thread.
void Thread_Sleep(int milliseconds);
