// Registry helpers under the program's key, with their diagnostic lines.
#include "ui/RegistryHelpers.h"

#include "platform/win32/ErrorText.h"
#include "platform/win32/RegKey.h"
#include "ui/AppStrings.h"

#include <QLoggingCategory>
#include <vector>

// The QtWarningMsg threshold keeps debug lines off by default, so the lines FormatRegistryError
// traces appear only when logging rules enable this category.
Q_LOGGING_CATEGORY(lcRegistry, "lumetra.registry", QtWarningMsg)

namespace {

// Lets callers pass their report flag straight through; the formatted line that comes back is
// dropped here, as the trace is all that is wanted.
void Report(bool report, const QString& what, std::int32_t code)
{
    if (report) FormatRegistryError(what, code);
}

// Decodes UTF-8 and turns null into an empty text, so value and type names can go into a
// diagnostic line unchecked.
QString Latin(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

std::string LastActivePageKey()
{
    return app::LoadAppString(app::IDS_LAST_ACTIVE_PAGE).toStdString();
}

} // namespace

// Joins the parts with the separator from the string table. Prefix "A" and name "B" end the path
// in A, separator, B; a null prefix drops its level together with its separator, and a null name
// leaves the path ending in a separator.
std::string PellamRegistryPath(const char* name, const char* prefix)
{
    const std::string sep = app::LoadAppString(app::IDS_REG_SEPARATOR).toStdString();
    std::string path = app::LoadAppString(app::IDS_REG_SOFTWARE).toStdString() + sep +
                       app::LoadAppString(app::IDS_COMPANY_KEY).toStdString() + sep +
                       app::LoadAppString(app::IDS_APP_TITLE).toStdString() + sep;
    if (prefix) path += std::string(prefix) + sep;
    return path + (name ? name : "");
}

// On success the caller owns the open handle. On failure *out is null and the failure is traced
// unconditionally, so a caller for whom a missing key is normal should go another way, as
// HasLastActivePage does.
bool OpenPellamRegistryKey(win32::HKEY* out, const char* name, const char* prefix)
{
    const std::string path = PellamRegistryPath(name, prefix);
    const win32::LONG rc =
        win32::RegOpenKeyEx(win32::HKEY_CURRENT_USER, path.c_str(), 0, win32::KEY_ALL_ACCESS, out);
    if (rc != win32::ERROR_SUCCESS) {
        *out = nullptr;
        Report(true, QStringLiteral("OpenPellamRegistryKey: %1").arg(QString::fromStdString(path)), rc);
        return false;
    }
    return true;
}

// Opens the key when it exists and makes it otherwise; disposition would tell the two apart but is
// not passed on. The handle follows the same rule as in OpenPellamRegistryKey: the caller's on
// success, null on failure.
bool CreatePellamRegistryKey(win32::HKEY* out, const char* name, const char* prefix)
{
    const std::string path = PellamRegistryPath(name, prefix);
    win32::DWORD disposition = 0;
    // The name also serves as the key's class string, the argument after the reserved zero.
    const win32::LONG rc =
        win32::RegCreateKeyEx(win32::HKEY_CURRENT_USER, path.c_str(), 0, name, win32::REG_OPTION_NON_VOLATILE,
                              win32::KEY_ALL_ACCESS, nullptr, out, &disposition);
    if (rc != win32::ERROR_SUCCESS) {
        *out = nullptr;
        Report(
            true,
            QStringLiteral("CreatePellamRegistryKey: %1 %2").arg(QString::fromStdString(path), Latin(name)),
            rc);
        return false;
    }
    return true;
}

bool DeletePellamRegistryKey(const char* name, const char* prefix)
{
    const std::string path = PellamRegistryPath(name, prefix);
    const win32::LONG rc = win32::RegDeleteKey(win32::HKEY_CURRENT_USER, path.c_str());
    if (rc != win32::ERROR_SUCCESS) {
        Report(true, QStringLiteral("DeletePellamRegistryKey: %1").arg(QString::fromStdString(path)), rc);
        return false;
    }
    return true;
}

bool WriteRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, const void* data,
                       bool report)
{
    // The type text carries its own asterisk here, while the read form passes plain "void" because
    // the read worker's message adds one. Both lines therefore show "void*".
    return WriteRegistryData(key, valueName, size, data, report, "void*");
}

bool ReadRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, void* data, bool report)
{
    return ReadRegistryData(key, valueName, size, data, report, "void");
}

bool WriteRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, const void* data,
                       bool report, const char* typeName)
{
    const win32::LONG rc = win32::RegSetValueEx(key, valueName, 0, win32::REG_BINARY,
                                                static_cast<const win32::BYTE*>(data), size);
    if (rc != win32::ERROR_SUCCESS) {
        Report(report, QStringLiteral("WriteRegistryData (%1): %2").arg(Latin(typeName), Latin(valueName)),
               rc);
        return false;
    }
    return true;
}

// Succeeds only for a REG_BINARY value of at most size bytes. The number of bytes received is not
// returned, so a shorter value fills just the front of data and the rest keeps what the caller put
// there; initialise the target before the call.
bool ReadRegistryData(win32::HKEY key, const char* valueName, std::uint32_t size, void* data, bool report,
                      const char* typeName)
{
    win32::DWORD type = 0;
    // Goes in as the capacity of data and comes back as the stored length.
    win32::DWORD got = size;
    win32::LONG rc =
        win32::RegQueryValueEx(key, valueName, nullptr, &type, static_cast<win32::BYTE*>(data), &got);
    // The type is known only after the query has copied the bytes, so data may already be
    // overwritten when a value of another type is refused. Callers must not use it after a false
    // result.
    if (rc == win32::ERROR_SUCCESS && type != win32::REG_BINARY) rc = win32::ERROR_INVALID_DATA;
    if (rc != win32::ERROR_SUCCESS) {
        Report(report, QStringLiteral("ReadRegistryData (%1*): %2").arg(Latin(typeName), Latin(valueName)),
               rc);
        return false;
    }
    return true;
}

bool WriteRegistryString(win32::HKEY key, const char* valueName, const char* text, bool report)
{
    const std::string s = text ? text : "";
    // The length includes the terminating zero, so "abc" is stored as 4 bytes. A null text is
    // stored as an empty string, not deleted.
    const win32::LONG rc = win32::RegSetValueEx(key, valueName, 0, win32::REG_SZ,
                                                reinterpret_cast<const win32::BYTE*>(s.c_str()),
                                                static_cast<win32::DWORD>(s.size() + 1));
    if (rc != win32::ERROR_SUCCESS) {
        Report(report, QStringLiteral("WriteRegistryString (CHAR*): %1").arg(Latin(valueName)), rc);
        return false;
    }
    return true;
}

bool WriteRegistryBinary(win32::HKEY key, const char* valueName, const void* data, std::uint32_t length,
                         bool report)
{
    const win32::LONG rc = win32::RegSetValueEx(key, valueName, 0, win32::REG_BINARY,
                                                static_cast<const win32::BYTE*>(data), length);
    if (rc != win32::ERROR_SUCCESS) {
        Report(report, QStringLiteral("WriteRegistryBinary (CHAR*): %1").arg(Latin(valueName)), rc);
        return false;
    }
    return true;
}

bool ReadRegistryString(win32::HKEY key, const char* valueName, char* buffer, std::uint32_t bufferSize,
                        bool report)
{
    win32::DWORD type = 0;
    win32::DWORD got = bufferSize;
    // A null buffer is turned into an error here because RegQueryValueEx would take it as a
    // request for the size and report success.
    win32::LONG rc = buffer ? win32::RegQueryValueEx(key, valueName, nullptr, &type,
                                                     reinterpret_cast<win32::BYTE*>(buffer), &got)
                            : win32::ERROR_INVALID_PARAMETER;
    if (rc == win32::ERROR_SUCCESS && type != win32::REG_SZ) rc = win32::ERROR_INVALID_DATA;
    if (rc != win32::ERROR_SUCCESS) {
        Report(report, QStringLiteral("ReadRegistryString (CHAR*): %1").arg(Latin(valueName)), rc);
        return false;
    }
    // With an 8-byte buffer and 5 bytes read, the zero goes to index 5; with all 8 filled it goes
    // to index 7, the last one. A zero-sized buffer has no room for it and is left alone.
    if (bufferSize > 0)
        buffer[std::min<std::uint32_t>(got, bufferSize - 1)] = '\0'; // a stored text may lack its terminator
    return true;
}

// Asks for the size first, then reads into a buffer made to fit. out is assigned only after both
// queries and the type check have passed, so a failed read leaves the caller's text as it was.
bool ReadRegistryString(win32::HKEY key, const char* valueName, QString& out, bool report)
{
    win32::DWORD type = 0;
    win32::DWORD size = 0;
    const win32::LONG rc = win32::RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size);
    if (rc != win32::ERROR_SUCCESS) {
        Report(report, QStringLiteral("ReadRegistryString (CString&): %1").arg(Latin(valueName)), rc);
        return false;
    }
    // One zero byte more than the stored size ends the text even when the value has no terminator:
    // 3 stored bytes get a 4-byte buffer, and fromUtf8 stops at the fourth.
    std::vector<char> buffer(std::max<win32::DWORD>(size + 1, 1), '\0');
    win32::DWORD got = size;
    if (win32::RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<win32::BYTE*>(buffer.data()),
                               &got) != win32::ERROR_SUCCESS ||
        type != win32::REG_SZ)
        return false;
    out = QString::fromUtf8(buffer.data());
    return true;
}

std::int16_t LoadLastActivePage(unsigned sheetStringId)
{
    return LoadLastActivePage(app::LoadAppString(sheetStringId));
}

std::int16_t LoadLastActivePage(const QString& valueName)
{
    win32::HKEY key = nullptr;
    if (!OpenPellamRegistryKey(&key, LastActivePageKey().c_str())) return 0;
    // OpenPellamRegistryKey leaves closing to its caller, so the raw handle is handed to a RegKey
    // while the reads go on using it.
    win32::RegKey owner(key);
    std::int16_t page = 0;
    // The reset matters because a refused read may already have written into page.
    if (!ReadRegistryData(key, valueName.toUtf8().constData(), &page, true)) page = 0;
    return page;
}

// Tells a stored page 0 from no stored page, which LoadLastActivePage both answers with 0. It
// opens the key through RegKey rather than OpenPellamRegistryKey, so asking before anything was
// saved traces no error.
bool HasLastActivePage(const QString& valueName)
{
    win32::RegKey key;
    if (key.Open(win32::HKEY_CURRENT_USER, PellamRegistryPath(LastActivePageKey().c_str())) !=
        win32::ERROR_SUCCESS)
        return false;
    win32::DWORD type = 0;
    return key.QueryInfo(valueName.toStdString(), &type, nullptr) == win32::ERROR_SUCCESS &&
           type == win32::REG_BINARY;
}

void SaveLastActivePage(unsigned sheetStringId, std::int16_t page)
{
    SaveLastActivePage(app::LoadAppString(sheetStringId), page);
}

void SaveLastActivePage(const QString& valueName, std::int16_t page)
{
    win32::HKEY key = nullptr;
    // Creates rather than opens, so the first save works before the key exists. If that fails the
    // page is not saved and the caller is not told.
    if (!CreatePellamRegistryKey(&key, LastActivePageKey().c_str())) return;
    win32::RegKey owner(key);
    WriteRegistryData(key, valueName.toUtf8().constData(), page, true);
}

QString FormatRegistryError(const QString& text, std::int32_t code)
{
    // The system's text is cut to 300 characters to keep the line bounded.
    const QString system =
        QString::fromStdString(win32::SystemErrorText(static_cast<win32::DWORD>(code))).left(300);
    const QString line = QStringLiteral("%1 returned ERROR #%2: %3\n").arg(text).arg(code).arg(system);
    // Only the traced copy is trimmed; the returned line keeps its final newline.
    qCDebug(lcRegistry).noquote() << line.trimmed();
    return line;
}
