// Feeds arbitrary bytes as the current user's hive file to the registry: the
// hive is loaded on first use, every key and value is enumerated and read as
// the profile store and the setup pages read them, and a value is written and
// flushed (which merges with the file again). A damaged file is set aside, never
// a crash.
#include "platform/win32/Paths.h"
#include "platform/win32/Registry.h"
#include "tests/fuzz/FuzzEnv.h"

#include <QDir>
#include <cstdint>
#include <vector>

using namespace win32;

namespace {

void Walk(HKEY key, int depth)
{
    DWORD subKeys = 0, maxSubKey = 0, maxClass = 0, values = 0, maxValueName = 0, maxValue = 0;
    if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                        &maxValueName, &maxValue, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<char> name(std::max(maxSubKey, maxValueName) + 1);
    std::vector<char> keyClass(maxClass + 1);
    std::vector<BYTE> data(maxValue + 1);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameSize = DWORD(name.size()), type = 0, dataSize = DWORD(data.size());
        if (RegEnumValue(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            continue;
        // The readers ask by name with a buffer of their own size first.
        DWORD small = 4;
        BYTE four[4];
        RegQueryValueEx(key, name.data(), nullptr, &type, four, &small);
        dataSize = DWORD(data.size());
        RegQueryValueEx(key, name.data(), nullptr, &type, data.data(), &dataSize);
    }
    for (DWORD i = 0; i < subKeys && depth < 32; ++i) {
        DWORD nameSize = DWORD(name.size()), classSize = DWORD(keyClass.size());
        if (RegEnumKeyEx(key, i, name.data(), &nameSize, nullptr, keyClass.data(), &classSize, nullptr) !=
            ERROR_SUCCESS)
            continue;
        HKEY child = nullptr;
        if (RegOpenKeyEx(key, name.data(), 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Walk(child, depth + 1);
            RegCloseKey(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    lumetra::fuzz::Init();
    const std::string folder = ConfigFolder();
    QDir config(QString::fromStdString(folder));
    for (const QString& f : config.entryList(QDir::Files))
        config.remove(f);
    lumetra::fuzz::WriteFile(QString::fromStdString(folder + "HKEY_CURRENT_USER.hive"), data, size);
    RegUnloadHives();
    Walk(HKEY_CURRENT_USER, 0);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quillan\\Lumetra/32\\Fuzz", 0, nullptr, 0,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const DWORD one = 1;
        RegSetValueEx(key, "Seen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegFlushKey(key);
        RegCloseKey(key);
    }
    (void)RegDamagedHiveReport();
    RegUnloadHives();
    return 0;
}
