// The "already running" lock between processes: a holder blocks a second
// start, and a holder that dies, however it dies, blocks nobody.
#include "platform/win32/SingleInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using win32::SingleInstanceLock;

extern char** environ;

namespace {

constexpr const char* kName = "PELLAM32AlreadyRunning";

// A child process that takes the lock and then sleeps until it is killed; it
// reports through a pipe whether it got the lock.
class LockHolderProcess
{
public:
    explicit LockHolderProcess(const char* name)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            SingleInstanceLock lock(name);
            const char got = lock.TryAcquire() ? '1' : '0';
            if (write(fds[1], &got, 1) != 1)
                _exit(2);
            for (;;)
                pause();
        }
        close(fds[1]);
        char got = 0;
        if (m_pid > 0 && read(fds[0], &got, 1) == 1)
            m_acquired = got == '1';
        close(fds[0]);
    }
    ~LockHolderProcess() { Kill(); }

    bool Acquired() const { return m_acquired; }

    // Ends the child the hard way and reaps it; true when SIGKILL ended it.
    bool Kill()
    {
        if (m_pid <= 0)
            return false;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t m_pid = -1;
    bool m_acquired = false;
};

} // namespace

TEST(SingleInstance, TheFirstTakesTheLockAndASecondInTheSameProcessIsRefused)
{
    SingleInstanceLock first(kName);
    ASSERT_TRUE(first.TryAcquire());
    EXPECT_TRUE(first.IsHeld());
    EXPECT_TRUE(first.ErrorText().empty()) << first.ErrorText();
    EXPECT_TRUE(first.TryAcquire()) << "asking again while holding it";

    SingleInstanceLock second(kName);
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_FALSE(second.IsHeld());
    SingleInstanceLock other("SomeOtherProgramRunning");
    EXPECT_TRUE(other.TryAcquire()) << "names are independent";

    first.Release();
    EXPECT_TRUE(second.TryAcquire());
}

TEST(SingleInstance, TheLockFileLivesInTheRuntimeFolder)
{
    SingleInstanceLock lock(kName);
    ASSERT_TRUE(lock.TryAcquire());
    const std::filesystem::path path(lock.LockPath());
    EXPECT_EQ(path.parent_path(), std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")));
    EXPECT_EQ(path.filename(), "PELLAM32AlreadyRunning.lock");
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(SingleInstance, AnotherProcessHoldingTheLockRefusesUsUntilItIsKilled)
{
    LockHolderProcess holder(kName);
    ASSERT_TRUE(holder.Acquired());
    SingleInstanceLock lock(kName);
    EXPECT_FALSE(lock.TryAcquire());
    ASSERT_TRUE(holder.Kill());
    EXPECT_TRUE(lock.TryAcquire()) << "a killed instance must not block the next start";
}

TEST(SingleInstance, AProcessStartedByTheHolderDoesNotKeepTheLock)
{
    // A program the workstation starts (a viewer, a script) may outlive it.
    SingleInstanceLock lock(kName);
    ASSERT_TRUE(lock.TryAcquire());
    pid_t child = -1;
    char sleepArg[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleepArg, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    lock.Release();
    SingleInstanceLock next(kName);
    EXPECT_TRUE(next.TryAcquire());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(SingleInstance, WithoutARuntimeFolderAPrivateFolderOfTheUserServes)
{
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = SingleInstanceLock::RuntimeFolder();
    std::string lockPath;
    {
        // Per process: the folder is shared with any other test run of this user.
        SingleInstanceLock lock("LumetraRuntimeFallbackTest-" + std::to_string(getpid()));
        EXPECT_TRUE(lock.TryAcquire());
        EXPECT_TRUE(lock.IsHeld());
        lockPath = lock.LockPath();
    }
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);

    EXPECT_EQ(folder, "/tmp/lumetra-" + std::to_string(geteuid()));
    struct stat st = {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u) << "nobody else may reach the user's locks";
    EXPECT_EQ(lockPath, folder + "/LumetraRuntimeFallbackTest-" + std::to_string(getpid()) + ".lock");
    // The folder stays: it is the user's, and another test run may be using it.
    unlink(lockPath.c_str());
}
