// The bound simulated library and an empty "Pulsers" key for each test.
#pragma once

#include "libs/qvtg/TgParams.h"
#include "platform/win32/Module.h"
#include "platform/win32/Registry.h"
#include "timing/PulserSettings.h"
#include "timing/TimingGenerator.h"
#include "ui/RegistryHelpers.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace timingtest {

// Deletes the "Pulsers" key with every key below it (the registry deletes leaves only).
inline void ClearPulsersKey()
{
    const std::string root = PellamRegistryPath("Pulsers");
    for (;;) {
        win32::HKEY key = nullptr;
        // A root that cannot be opened, as when no test has written to it yet, leaves nothing to
        // delete.
        if (win32::RegOpenKeyEx(win32::HKEY_CURRENT_USER, root.c_str(), 0, win32::KEY_READ, &key) !=
            win32::ERROR_SUCCESS)
            return;
        char name[256];
        win32::DWORD size = sizeof name;
        // Index 0 is asked for on each pass, because deleting a subkey moves the next one to the
        // front. With two subkeys the loop deletes twice and leaves on the third pass.
        const bool child = win32::RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) ==
                           win32::ERROR_SUCCESS;
        win32::RegCloseKey(key);
        if (!child) break;
        win32::RegDeleteKey(win32::HKEY_CURRENT_USER, (root + "\\" + name).c_str());
    }
    win32::RegDeleteKey(win32::HKEY_CURRENT_USER, root.c_str());
}

class BoundLibraryBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadTimingGeneratorDll(m_module));
        ClearPulsersKey();
        // The log functions exist only in the simulated library and are looked up by name. Their
        // pointers hold only while the module is loaded.
        getLog =
            reinterpret_cast<int32_t (*)(char*, int32_t)>(win32::GetProcAddress(m_module, "QvtgSim_GetLog"));
        clearLog = reinterpret_cast<void (*)()>(win32::GetProcAddress(m_module, "QvtgSim_ClearLog"));
    }
    // Derived fixtures call this last, after destroying their generators.
    void TearDown() override
    {
        ClearPulsersKey();
        EXPECT_TRUE(UnloadTimingGeneratorDll(m_module));
    }
    QString Log() const
    {
        // The first call only asks for the length, and one byte is added for the closing zero: a
        // log of 3 characters gets a buffer of 4.
        QByteArray text(getLog(nullptr, 0) + 1, '\0');
        getLog(text.data(), int32_t(text.size()));
        return QString::fromLatin1(text.constData());
    }
    void* m_module = nullptr;
    int32_t (*getLog)(char*, int32_t) = nullptr;
    void (*clearLog)() = nullptr;
};

} // namespace timingtest
