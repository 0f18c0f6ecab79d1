/*
 * Checks the Windows-style module calls on a platform whose modules are .so files, from turning a
 * DLL name into a file name to loading, binding a symbol and freeing. Failures show up as null or
 * 0 plus a last-error code. The search order tests change process-wide state, so their steps
 * depend on order.
 */
#include "platform/win32/Module.h"
#include "platform/win32/ErrorText.h"
#include "tests/common/TestEnv.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace win32;

namespace {

using AnswerFn = int (*)(int);

TEST(Module, WindowsNamesMapToPlatformFiles)
{
    struct Case
    {
        const char* windowsName;
        const char* fileName;
    };
    // Names are lowered in case, lose ".dll" and gain "lib" and ".so", so "QVTG.DLL" becomes
    // "libqvtg.so". A name already in that form passes through unchanged.
    const Case cases[] = {
        {"ostrel.dll", "libostrel.so"}, {"QVTG.DLL", "libqvtg.so"},     {"zenlux32.dll", "libzenlux32.so"},
        {"qvscc32", "libqvscc32.so"},   {"libnvram.so", "libnvram.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleFileName(c.windowsName), c.fileName) << c.windowsName;
}

TEST(Module, LoadsBesideTheExecutableAndBindsSymbols)
{
    HMODULE module = LoadLibrary("W32TESTMOD.DLL");
    ASSERT_NE(module, nullptr) << GetLastError();
    auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(module, "TestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(21), 42);

    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(FreeLibrary(module), 1);
}

TEST(Module, MissingModuleIsACleanFailure)
{
    // Clearing the code first proves that ERROR_MOD_NOT_FOUND comes from this load and not from an
    // earlier test.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibrary("nosuchlib.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_EQ(FreeLibrary(nullptr), 0);
}

TEST(Module, SearchesAddedFoldersAndTheEnvironmentPath)
{
    EXPECT_EQ(LoadLibrary("w32testalt.dll"), nullptr) << "not beside the executable";

    const std::string altDir = lumetra::test::BinaryDir() + "/bin/w32testalt";
    // The first folder does not exist, so the search has to carry on to the second entry.
    setenv("LUMETRA_MODULE_PATH", ("/nonexistent:" + altDir).c_str(), 1);
    HMODULE viaEnv = LoadLibrary("W32TestAlt.dll");
    unsetenv("LUMETRA_MODULE_PATH");
    ASSERT_NE(viaEnv, nullptr);
    auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(viaEnv, "TestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(1), 1002);
    FreeLibrary(viaEnv);

    AddModuleSearchPath(altDir);
    HMODULE viaAdded = LoadLibrary("w32testalt.dll");
    EXPECT_NE(viaAdded, nullptr);
    FreeLibrary(viaAdded);
}

} // namespace
