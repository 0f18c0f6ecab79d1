// The cross-process "already running" check of the program: an advisory lock
// on a file in the user's runtime folder, held for the life of the process and
// dropped by the system when the process ends, even by a crash or kill -9.
// Used by the user-interface thread at start-up; not shared between threads.
#pragma once

#include <string>

namespace win32 {

class SingleInstanceLock
{
public:
    // name: "PELLAM32AlreadyRunning"; it names the lock file "<name>.lock".
    explicit SingleInstanceLock(std::string name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when no other process holds the lock: this one is the first
    // instance and now holds it. False when another instance holds it. When the
    // lock file cannot be made at all, the answer is true (the program must
    // still start) and the reason is left in ErrorText().
    bool TryAcquire();
    void Release();

    // A line the holder leaves in the lock file for the programs it keeps from starting
    // (where they could reach it): written by the holder, read by the others after their
    // TryAcquire. Empty until the holder wrote one.
    bool WriteNote(const std::string& note);
    std::string ReadNote() const;

    bool IsHeld() const { return m_fd >= 0; }
    const std::string& LockPath() const { return m_path; }
    const std::string& ErrorText() const { return m_error; }

    // $XDG_RUNTIME_DIR, else /tmp/lumetra-<uid> (created private to the user);
    // "" when neither can be used.
    static std::string RuntimeFolder();

private:
    std::string m_name;
    std::string m_path;
    std::string m_error;
    int m_fd = -1;
};

} // namespace win32
