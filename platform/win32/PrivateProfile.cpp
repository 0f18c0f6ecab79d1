// Private-profile calls over IniFile. Each call reads the file afresh, so a
// change made by another process or by hand is seen at once.
#include "platform/win32/PrivateProfile.h"

#include "platform/win32/ErrorText.h"
#include "platform/win32/IniFile.h"
#include "platform/win32/Paths.h"
#include "platform/win32/SafeFileWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace win32 {
namespace {

// Reads and updates INI files through an IniFile built anew for each call. A reading call turns
// the file name into a path with PrivateProfilePath, parses the file, and hands the result back
// through CopyValue or CopyList, or as C++ strings. A file that cannot be read gives an empty
// IniFile, so readers fall back to defaults and empty lists. A write holds this mutex while it
// loads, changes and replaces the file; two threads writing at once could otherwise each save a
// copy lacking the other's change.
std::mutex g_writeMutex;

bool ReadIni(const std::string& path, IniFile& ini)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    ini.SetText(text.str());
    return true;
}

IniFile LoadForReading(const char* fileName)
{
    IniFile ini;
    if (fileName && *fileName) ReadIni(PrivateProfilePath(fileName, false), ini);
    return ini;
}

// One pair of matching quotes around a value is not part of it.
std::string Unquote(const std::string& value)
{
    // The length test keeps a lone quote character from matching itself as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

DWORD CopyValue(const std::string& value, char* buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    // One place is kept for the zero: "Hello" with size 4 gives "Hel" and the result 3. Size 0 has
    // to be ruled out first, or size - 1 would wrap around.
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(value.size(), size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
}

DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    std::string list;
    for (const std::string& item : items) {
        list += item;
        list += '\0';
    }
    // Each item already carries its zero, so one more ends the list: "ab" and "c" make 5
    // characters, need a size of 6 and return 5.
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    // With size 4 the list "ab", "c" is cut to "ab" and two zeros and returns 2; the cut may fall
    // inside an item.
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

std::string PrivateProfilePath(const std::string& fileName, bool forWriting)
{
    if (fileName.find('/') != std::string::npos) return ResolvePathNoCase(fileName);
    if (forWriting) {
        // An existing file that differs only in case is reused, so that a write does not leave a
        // second file beside it.
        std::string found = FindFileNoCase(DataFolder(), fileName);
        return found.empty() ? DataFolder() + fileName : found;
    }
    std::string found = FindDataFile(fileName);
    return found.empty() ? DataFolder() + fileName : found;
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* fileName)
{
    IniFile ini = LoadForReading(fileName);
    if (!section) return CopyList(ini.SectionNames(), buffer, size);
    if (!key) return CopyList(ini.KeyNames(section), buffer, size);
    std::optional<std::string> value = ini.Get(section, key);
    if (value) return CopyValue(Unquote(*value), buffer, size);
    std::string fallback = defaultValue ? defaultValue : "";
    // Trailing spaces are dropped from the default but not from a stored value; the std::string
    // form below returns its default unchanged.
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.pop_back();
    return CopyValue(fallback, buffer, size);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName)
{
    IniFile ini = LoadForReading(fileName.c_str());
    std::optional<std::string> value = ini.Get(section, key);
    return value ? Unquote(*value) : defaultValue;
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName)
{
    if (!section || !key) return static_cast<UINT>(defaultValue);
    IniFile ini = LoadForReading(fileName);
    std::optional<std::string> value = ini.Get(section, key);
    if (!value || Unquote(*value).empty()) return static_cast<UINT>(defaultValue);
    std::string text = Unquote(*value);
    size_t i = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    // Digits add up in 64 bits and the low 32 are kept. Parsing stops at the first other
    // character, so "12abc" gives 12 and a text without leading digits gives 0.
    unsigned long long result = 0;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            char c = text[i];
            result = result * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
    } else {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            result = result * 10 + static_cast<unsigned>(text[i] - '0');
    }
    UINT truncated = static_cast<UINT>(result);
    // The negative is taken in unsigned arithmetic: "-5" gives 4294967291, which is -5 again when
    // cast to int.
    return negative ? 0u - truncated : truncated;
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName)
{
    if (!fileName || !*fileName || !section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(g_writeMutex);
    const std::string path = PrivateProfilePath(fileName, true);
    IniFile ini;
    if (!ReadIni(path, ini)) {
        // A file that exists but cannot be read ends the call here; going on would replace its
        // content with just the new key.
        if (FileExists(path)) {
            SetLastErrorFromErrno();
            return 0;
        }
        // The first change to an installed file starts from the installed content,
        // so that the user's copy does not hide the keys it did not change.
        if (fileName[0] && std::strchr(fileName, '/') == nullptr) {
            std::string installed = PrivateProfilePath(fileName, false);
            // PrivateProfilePath falls back to the data folder when it finds nothing, so equal
            // paths mean there is no installed file and the new one starts empty.
            if (installed != path) ReadIni(installed, ini);
        }
    }
    if (!key) {
        // Deleting what is not there counts as success and leaves the file unwritten.
        if (!ini.DeleteSection(section)) return 1;
    } else if (!value) {
        if (!ini.DeleteKey(section, key)) return 1;
    } else {
        ini.Set(section, key, value);
    }
    CreateFolders(SplitPath(path).folder);
    SafeFileWriter writer;
    std::string text = ini.Text();
    if (!writer.Open(path) || !writer.Write(text.data(), text.size()) || !writer.Commit()) return 0;
    return 1;
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* fileName)
{
    if (!section) return CopyList({}, buffer, size);
    return CopyList(LoadForReading(fileName).SectionLines(section), buffer, size);
}

DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* fileName)
{
    return CopyList(LoadForReading(fileName).SectionNames(), buffer, size);
}

std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& fileName)
{
    return LoadForReading(fileName.c_str()).SectionLines(section);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& fileName)
{
    return LoadForReading(fileName.c_str()).SectionNames();
}

} // namespace win32
