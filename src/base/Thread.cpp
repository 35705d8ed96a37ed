/*
 * Wraps a pthread whose routine receives its Thread object, polls a mutex-guarded quit flag and is
 * joined before the object is reused or destroyed. Start stores the routine and data, then Entry
 * runs them on the new thread.
 */
#include "base/Thread.h"

#include <cerrno>
#include <cstring>
#include <ctime>

Mutex::Mutex(const char* name)
{
    // strncpy adds no terminator when the name fills its limit, so the last byte is set by hand;
    // names are cut at 63 characters.
    std::strncpy(m_Name, name != nullptr ? name : "", sizeof(m_Name) - 1);
    m_Name[sizeof(m_Name) - 1] = '\0';
}

bool Mutex::Lock()
{
    m_Lock.lock();
    return true;
}

void Mutex::Unlock()
{
    m_Lock.unlock();
}

Thread::Thread() : m_pMutex(new Mutex("TermMutex")) {}

Thread::~Thread()
{
    // The join comes before the delete because the routine may still lock the mutex through
    // ShouldQuit. No quit is requested here, so this lasts as long as the routine does.
    WaitForExit();
    delete m_pMutex;
}

void* Thread::Entry(void* self)
{
    auto* thread = static_cast<Thread*>(self);
    int result = thread->m_Routine(thread);
    thread->m_Running.store(false);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

bool Thread::Start(ThreadRoutine routine, void* data)
{
    WaitForExit();
    m_pUserData = data;
    m_Routine = routine;
    // Set before the thread exists; set afterwards, it could overwrite the false that a very short
    // routine has already stored.
    m_Running.store(true);
    int error = pthread_create(&m_Handle, nullptr, Entry, this);
    if (error != 0)
    {
        m_LastError = static_cast<uint32_t>(error);
        m_Running.store(false);
        return false;
    }
    m_Joinable = true;
    return true;
}

void Thread::RequestQuit()
{
    m_pMutex->Lock();
    m_Quit = true;
    m_pMutex->Unlock();
}

bool Thread::ShouldQuit()
{
    m_pMutex->Lock();
    bool quit = m_Quit;
    m_pMutex->Unlock();
    return quit;
}

void Thread::WaitForExit()
{
    if (!m_Joinable) return;
    pthread_join(m_Handle, nullptr);
    m_Joinable = false;
}

void Thread_Sleep(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec delay{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the unslept time back into delay, so the loop sleeps only
    // the remainder. 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR)
    {
    }
}
