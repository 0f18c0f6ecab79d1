/*
 * Gives a test process one private temporary root and points its environment at folders below it.
 * InitTestEnvironment makes the root and adds a listener that empties those folders between tests;
 * a static object removes the root at exit. All of it shares g_root, so MakeTempDir needs
 * InitTestEnvironment to have run first.
 */
#include "tests/common/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Linked only into the programs that use the registry.
namespace win32 {
// Weak, so programs without the registry still link; its address is then null and is tested before
// the call.
void RegUnloadHives() __attribute__((weak));
}

namespace lumetra::test {
namespace {
// Must stay above g_cleanup: statics are destroyed in reverse order, and ~Cleanup still reads this
// string.
std::string g_root;

struct Cleanup {
    ~Cleanup()
    {
        if (!g_root.empty() && !std::getenv("LUMETRA_KEEP_TEST_ROOT")) {
            std::error_code ec;
            fs::remove_all(g_root, ec);
        }
    }
} g_cleanup;

// Several tests share a process (scripts/run-tests.py): each still starts on
// empty folders and a registry read afresh from them, as it would alone.
class FreshFolders : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        // What the program put in the folders before its first test is kept for that test.
        if (m_first) {
            m_first = false;
            return;
        }
        if (win32::RegUnloadHives)
            win32::RegUnloadHives();
        // Only the contents go, since the environment variables still name the folders. Folders
        // from MakeTempDir lie beside these four and stay until exit.
        for (const char* sub : {"config", "data", "runtime", "tmp"}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(fs::path(g_root) / sub, ec))
                fs::remove_all(entry.path(), ec);
        }
    }
    bool m_first = true;
};
} // namespace

void InitTestEnvironment()
{
    if (!g_root.empty())
        return;
    std::string pattern = (fs::temp_directory_path() / "lumetra-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_root = pattern;
    for (const char* sub : {"config", "data", "runtime", "tmp"}) {
        fs::create_directories(fs::path(g_root) / sub);
    }
    chmod((fs::path(g_root) / "runtime").c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (fs::path(g_root) / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(g_root) / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (fs::path(g_root) / "runtime").c_str(), 1);
    setenv("TMPDIR", (fs::path(g_root) / "tmp").c_str(), 1);
    setenv("LUMETRA_TESTING", "1", 1);
    // The listener list takes ownership of the object.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders);
}

const std::string& TestRoot() { return g_root; }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string MakeTempDir(const char* prefix)
{
    std::string pattern = (fs::path(g_root) / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

} // namespace lumetra::test
