// DataMutexTry: holds a document's data mutex for one scope once a zero wait got it
// (WAIT_OBJECT_0 or WAIT_ABANDONED) and releases nothing otherwise. The painting views
// never wait for the run thread. User-interface thread.
#pragma once

#include "platform/win32/Kernel.h"

class DataMutexTry
{
public:
    explicit DataMutexTry(win32::HANDLE mutex)
        : m_mutex(mutex), m_wait(mutex ? win32::WaitForSingleObject(mutex, 0) : win32::WAIT_FAILED)
    {
    }
    ~DataMutexTry()
    {
        if (Held()) win32::ReleaseMutex(m_mutex);
    }
    DataMutexTry(const DataMutexTry&) = delete;
    DataMutexTry& operator=(const DataMutexTry&) = delete;
    bool Held() const { return m_wait == win32::WAIT_OBJECT_0 || m_wait == win32::WAIT_ABANDONED; }

private:
    win32::HANDLE m_mutex;
    win32::DWORD m_wait;
};
