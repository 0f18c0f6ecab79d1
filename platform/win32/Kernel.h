// Win32-style kernel objects for the program and the outside libraries that run
// in its process: events, mutexes, semaphores, threads, waits and the tick count.
// Handles are small integers that fit a 32-bit parameter; every call is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace win32 {

using HANDLE = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = int;

constexpr HANDLE NULL_HANDLE = 0;
constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;

// Error codes (GetLastError is per thread).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_TIMEOUT = 1460;

DWORD GetLastError();
void SetLastError(DWORD code);

// Events. A name makes the event shared by every opener in the process;
// creating an existing name opens it and sets ERROR_ALREADY_EXISTS.
HANDLE CreateEvent(BOOL manualReset, BOOL initialState, const char* name = nullptr);
HANDLE OpenEvent(const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutex: recursive for its owner thread; when the owner thread ends while
// holding it, the next waiter gets it with WAIT_ABANDONED.
HANDLE CreateMutex(BOOL initialOwner, const char* name = nullptr);
HANDLE OpenMutex(const char* name);
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateSemaphore(long initialCount, long maximumCount, const char* name = nullptr);
HANDLE OpenSemaphore(const char* name);
BOOL ReleaseSemaphore(HANDLE semaphore, long releaseCount, long* previousCount = nullptr);

// Threads. The handle is signalled when the thread ends.
using ThreadProc = DWORD (*)(void* parameter);
constexpr DWORD CREATE_SUSPENDED = 0x4;
HANDLE CreateThread(ThreadProc proc, void* parameter, DWORD creationFlags = 0, DWORD* threadId = nullptr);
HANDLE CreateThread(std::function<DWORD()> body, DWORD creationFlags = 0, DWORD* threadId = nullptr);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();
// A pseudo handle meaning "the calling thread", for the priority calls; it is
// never closed and cannot be waited on.
HANDLE GetCurrentThread();
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
// The priority is applied to the thread's nice value where the system allows
// (raising it needs privileges); the requested level is what Get answers.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Waits. WaitForMultipleObjects with waitAll false returns WAIT_OBJECT_0 + the
// lowest signalled index and consumes only that object.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

BOOL CloseHandle(HANDLE object);
BOOL DuplicateHandle(HANDLE source, HANDLE* target);

// Milliseconds since an arbitrary start; tests may inject their own source.
DWORD GetTickCount();
void SetTickSource(std::function<DWORD()> source); // empty restores the real clock
void Sleep(DWORD milliseconds);

} // namespace win32
